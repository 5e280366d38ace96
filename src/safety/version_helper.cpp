// veltrum-version-check: the new-version check's request, in a process of its own so that the program itself never
// loads the network and TLS libraries. The program starts it on its checking thread, writes the request to its
// standard input and reads one answer from its standard output; it is small, plain C++ and libcurl.
//
// Request (standard input): "<connect> <stall> <overall> <length>\n", the time-outs in whole seconds and the
// length of the address in bytes, then the address as UTF-8 bytes. The input stays open while the helper runs:
// its end means the program that started it is gone, and the helper stops at once (POSIX; on Windows the system
// kills the helper with the program).
// Answer (standard output), one of:
//   "status <n>\n" followed by the body of a 200 answer, at most kMaxBody bytes (nothing for other statuses)
//   "toolong\n"              the body of a 200 answer is longer than kMaxBody bytes
//   "malformed\n<reason>"    the address cannot be used
//   "failed\n<reason>"       the transfer failed: no name, no connection, a time-out, a refused scheme...
// The exit status is 0 whenever an answer was written, 2 for a request it cannot read.

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

// The program reads no longer answer (kMaxVersionAnswer there).
constexpr std::size_t kMaxBody = 1024;
constexpr const char *kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                   "Gecko) Chrome/74.0 Safari/537.36";

using Clock = std::chrono::steady_clock;

struct Transfer {
    CURL *curl = nullptr;
    std::string body;
    bool tooLong = false;
    bool notOk = false;         // the answer is not a 200, so its body is of no use
    Clock::time_point lastData; // the last byte received, or the moment a connection was made
    bool connected = false;     // before that, the connection's own time-out applies
    std::chrono::seconds stall{6};
    bool stalled = false;
    bool orphaned = false; // the program that asked is gone
};

// True once the program's end of the input is closed: the program has ended.
bool program_gone()
{
#ifdef _WIN32
    return false;
#else
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return false;
    }
    char byte;
    return (p.revents & (POLLHUP | POLLERR)) != 0 || ::read(0, &byte, 1) <= 0;
#endif
}

size_t onData(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    t->lastData = Clock::now();
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        // Only the status matters then: end the transfer rather than read a body nobody looks at.
        t->notOk = true;
        return bytes == 0 ? 1 : 0;
    }
    if (t->body.size() + bytes > kMaxBody) {
        t->tooLong = true;
        return bytes == 0 ? 1 : 0;
    }
    t->body.append(data, bytes);
    return bytes;
}

size_t onHeader(char *, size_t size, size_t count, void *user)
{
    static_cast<Transfer *>(user)->lastData = Clock::now();
    return size * count;
}

// Called once each connection (the first and every redirect's) is made: the wait for data starts from there.
int onConnected(void *user, char *, char *, int, int)
{
    auto *t = static_cast<Transfer *>(user);
    t->connected = true;
    t->lastData = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Called about once a second, and whenever data comes: the wait is for the next byte, not an average rate, so a
// slow but steady server is read to its end.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    if (program_gone()) {
        t->orphaned = true;
        return 1;
    }
    if (t->connected && Clock::now() - t->lastData >= t->stall) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

int answer(const std::string &kind, const std::string &text = std::string())
{
    std::string out = kind + "\n" + text;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return EXIT_SUCCESS;
}

std::string trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && blank(text.back())) {
        text.pop_back();
    }
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) {
        ++first;
    }
    return text.substr(first);
}

} // namespace

int main()
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Read straight from the descriptor, byte by byte for the first line: nothing may be read ahead of the request,
    // since what follows it on the input (its end) is the program's sign.
    const auto read_bytes = [](char *to, std::size_t count) {
        std::size_t got = 0;
        while (got < count) {
            const auto n = ::read(0, to + got, unsigned(count - got));
            if (n <= 0) {
                return false;
            }
            got += std::size_t(n);
        }
        return true;
    };
    std::string line;
    for (char c = 0; line.size() < 100;) {
        if (!read_bytes(&c, 1)) {
            return 2;
        }
        if (c == '\n') {
            break;
        }
        line += c;
    }
    long connect = 0, stall = 0, overall = 0;
    std::size_t length = 0;
    {
        std::istringstream fields(line);
        if (!(fields >> connect >> stall >> overall >> length) || connect <= 0 || stall <= 0 || overall <= 0 ||
            length > 65536) {
            return 2;
        }
    }
    std::string address(length, '\0');
    if (!read_bytes(address.data(), length)) {
        return 2;
    }

    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return answer("failed", "cannot start the network library");
    }
    // The address must name its scheme itself: nothing is guessed from a bare host name.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url) {
        return answer("failed", "out of memory");
    }
    if (const CURLUcode uc = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0); uc != CURLUE_OK) {
        return answer("malformed", curl_url_strerror(uc));
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return answer("failed", "cannot start a transfer");
    }
    CURL *h = curl.get();
    Transfer transfer;
    transfer.curl = h;
    transfer.stall = std::chrono::seconds(stall);
    transfer.lastData = Clock::now();
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connect);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, overall);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &onConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode res = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

    if (transfer.orphaned) {
        return 3; // nobody is left to read an answer
    }
    if (res != CURLE_OK && !(res == CURLE_WRITE_ERROR && transfer.notOk)) {
        if (transfer.tooLong) {
            return answer("toolong");
        }
        if (transfer.stalled) {
            return answer("failed",
                          "Operation too slow: no data received for the last " + std::to_string(stall) + " seconds");
        }
        return answer("failed", errbuf[0] ? trimmed(errbuf) : std::string(curl_easy_strerror(res)));
    }
    return answer("status " + std::to_string(status), status == 200 ? transfer.body : std::string());
}
