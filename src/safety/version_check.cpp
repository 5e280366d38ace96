#include "safety/version_check.h"

#include "shell/colours.h"
#include "shell/log.h"

#include <QByteArray>
#include <QStringDecoder>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

const char *const kVersionUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                      "Gecko) Chrome/74.0 Safari/537.36";

namespace {

const QString kAccent = QLatin1String(colours::kAccent);
const QString kRed = QLatin1String(colours::kError);

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Outside text as it may stand in a log line: one line, not too long.
QString forLog(const QString &text, qsizetype shownLength = 40)
{
    QString shown;
    for (const QChar c : text.left(shownLength)) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    if (text.size() > shownLength) {
        shown += QStringLiteral("...");
    }
    return shown;
}

// How one attempt ended.
struct Answer {
    enum Kind { Version, Status, Failure } kind = Failure;
    QString text; // Version: the version text; Failure: what went wrong
    long status = 0;
};

// State shared with libcurl's write callback during one transfer.
struct Transfer {
    CURL *curl = nullptr;
    QByteArray body;
    bool tooLong = false;
    bool notOk = false; // the answer is not a 200, so its body is of no use
};

size_t onData(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        // Only the status matters then: end the transfer rather than read a body nobody looks at.
        t->notOk = true;
        return bytes == 0 ? 1 : 0;
    }
    if (t->body.size() + qsizetype(bytes) > kMaxVersionAnswer) {
        t->tooLong = true;
        return bytes == 0 ? 1 : 0;
    }
    t->body.append(data, qsizetype(bytes));
    return bytes;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Answer failure(const QString &why)
{
    return {Answer::Failure, why, 0};
}

// One GET on the endpoint, with only the User-Agent set by us.
Answer ask(const std::optional<QString> &urlver, const VersionCheckTimeouts &timeouts)
{
    if (!urlver || urlver->isEmpty()) {
        return failure(QStringLiteral("no version address"));
    }
    if (urlver->contains(QChar(0))) {
        return failure(QStringLiteral("malformed version address"));
    }
    initCurlOnce();

    // The address must name its scheme itself: nothing is guessed from a bare host name.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url) {
        return failure(QStringLiteral("out of memory"));
    }
    const QByteArray address = urlver->toUtf8();
    if (const CURLUcode uc = curl_url_set(url.get(), CURLUPART_URL, address.constData(), 0); uc != CURLUE_OK) {
        return failure(QStringLiteral("malformed version address '%1': %2")
                           .arg(forLog(*urlver, 200), QString::fromUtf8(curl_url_strerror(uc))));
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return failure(QStringLiteral("cannot start a transfer"));
    }
    CURL *h = curl.get();
    Transfer transfer;
    transfer.curl = h;
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 30L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kVersionUserAgent);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(timeouts.connect.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(timeouts.stall.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, long(timeouts.overall.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode res = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

    if (res != CURLE_OK && !(res == CURLE_WRITE_ERROR && transfer.notOk)) {
        if (transfer.tooLong) {
            return failure(QStringLiteral("the version answer is longer than %1 bytes").arg(kMaxVersionAnswer));
        }
        const QString detail =
            errbuf[0] ? QString::fromUtf8(errbuf).trimmed() : QString::fromUtf8(curl_easy_strerror(res));
        return failure(forLog(detail, CURL_ERROR_SIZE));
    }
    if (status >= 300 || status < 200) {
        return failure(QStringLiteral("HTTP status %1").arg(status));
    }
    if (status != 200) {
        return {Answer::Status, QString(), status};
    }

    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decoder.decode(transfer.body);
    if (decoder.hasError()) {
        return failure(QStringLiteral("the version answer is not UTF-8"));
    }
    return {Answer::Version, decoded.trimmed(), status};
}

} // namespace

VersionTuple versio_a_tupla(const QString &versio_str)
{
    VersionTuple numbers;
    const QStringList pieces = versio_str.split(QLatin1Char('.'));
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || !std::all_of(piece.begin(), piece.end(), isAsciiDigit)) {
            throw VersionError(QStringLiteral("'%1' is not a version: '%2' is not a whole number")
                                   .arg(forLog(versio_str), forLog(piece))
                                   .toStdString());
        }
        qsizetype first = 0;
        while (first + 1 < piece.size() && piece.at(first) == QLatin1Char('0')) {
            ++first;
        }
        numbers.append(piece.mid(first));
    }
    return numbers;
}

std::strong_ordering compare_versions(const VersionTuple &a, const VersionTuple &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QString &x = a.at(i);
        const QString &y = b.at(i);
        // Without leading zeros, the longer number is the larger; of equal length, the digits decide.
        if (x.size() != y.size()) {
            return x.size() <=> y.size();
        }
        const int c = QString::compare(x, y);
        if (c != 0) {
            return c <=> 0;
        }
    }
    return a.size() <=> b.size();
}

NoticeTexts::NoticeTexts(const TextTable &texts)
    : m_nova_versio(texts.get(QStringLiteral("nova_versio"))),
      m_connectant(texts.get(QStringLiteral("connectant"))),
      m_nova_versio_link(texts.get(QStringLiteral("nova_versio_link"))),
      m_err_connexio(texts.get(QStringLiteral("err_connexio")))
{
    // Filling it once here means it cannot fail later on the worker thread.
    fill(m_nova_versio_link, {{QStringLiteral("verUltim"), QString()}});
}

NoticeState NoticeTexts::created() const
{
    return {NoticeKind::Created, m_nova_versio, kAccent, Qt::ArrowCursor, false, QString()};
}

NoticeState NoticeTexts::asking() const
{
    return {NoticeKind::Asking, m_connectant, kAccent, Qt::ArrowCursor, false, QString()};
}

NoticeState NoticeTexts::newer(const QString &verUltim) const
{
    return {NoticeKind::Newer, fill(m_nova_versio_link, {{QStringLiteral("verUltim"), verUltim}}), kAccent,
            Qt::PointingHandCursor, true, verUltim};
}

NoticeState NoticeTexts::upToDate() const
{
    return {NoticeKind::UpToDate, QString(), kAccent, Qt::ArrowCursor, false, QString()};
}

NoticeState NoticeTexts::failed() const
{
    return {NoticeKind::Failed, m_err_connexio, kRed, Qt::ArrowCursor, false, QString()};
}

void comversio(const VersionCheck &check, const NoticePost &post)
{
    const auto send = [&post](const NoticeState &state) {
        try {
            if (post) {
                post(state);
            }
        } catch (...) {
            // The window is gone or cannot take the post: nothing more to tell.
        }
    };
    try {
        send(check.texts.asking());
        const Answer answer = ask(check.urlver, check.timeouts);
        if (answer.kind == Answer::Status) {
            logger().error(QStringLiteral("Error en obtenir la versió actual: %1").arg(answer.status));
            send(check.texts.failed());
            return;
        }
        if (answer.kind == Answer::Failure) {
            logger().error(QStringLiteral("ERROR DE CONNEXIO: %1").arg(answer.text));
            send(check.texts.failed());
            return;
        }
        const QString &verUltim = answer.text;
        if (compare_versions(versio_a_tupla(check.versio), versio_a_tupla(verUltim)) < 0) {
            send(check.texts.newer(verUltim));
        } else {
            send(check.texts.upToDate());
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("ERROR DE CONNEXIO: %1").arg(QString::fromUtf8(e.what())));
        send(check.texts.failed());
    } catch (...) {
        logger().error(QStringLiteral("ERROR DE CONNEXIO: unknown failure"));
        send(check.texts.failed());
    }
}

namespace {
// A copy that shares no storage with the original, so the worker never touches the reference count of a string
// that the UI thread may replace (run-time settings, text tables) while the worker lives on.
QString own_text(const QString &text)
{
    return QString(text.constData(), text.size());
}
} // namespace

NoticeState owned(const NoticeState &state)
{
    NoticeState copy = state;
    copy.text = own_text(state.text);
    copy.colour = own_text(state.colour);
    copy.latest = own_text(state.latest);
    return copy;
}

NoticeTexts NoticeTexts::owned() const
{
    NoticeTexts copy = *this;
    for (QString *text : {&copy.m_nova_versio, &copy.m_connectant, &copy.m_nova_versio_link, &copy.m_err_connexio}) {
        *text = own_text(*text);
    }
    return copy;
}

void start_version_check(VersionCheck check, const NoticePost &post)
{
    check.versio = own_text(check.versio);
    if (check.urlver) {
        check.urlver = own_text(*check.urlver);
    }
    check.texts = check.texts.owned();
    const NoticeState failed = check.texts.failed();
    try {
        std::thread([check = std::move(check), post] { comversio(check, post); }).detach();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("ERROR DE CONNEXIO: %1").arg(QString::fromUtf8(e.what())));
        if (post) {
            post(failed);
        }
    }
}
