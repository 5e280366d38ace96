// The helper on POSIX systems: posix_spawn with two pipes. The helper's input stays open for as long as it runs;
// its end (the program ended, however it ended) tells the helper to stop, so no helper outlives the program.

#include "safety/helper_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f)
        : fd(f)
    {
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

bool make_pipe(Fd &read_end, Fd &write_end)
{
    int fds[2];
#ifdef __linux__
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
#else
    if (::pipe(fds) != 0) {
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    return true;
}

std::string errno_text(const std::string &what, int code)
{
    return what + ": " + std::strerror(code);
}

// Waits for the child without a time limit of its own (it has been killed or has closed its output).
int reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

namespace {

// Keeps SIGPIPE and SIGCHLD off the calling thread for as long as it lives. A helper that ends before reading its
// request must not end the program with SIGPIPE; the helper's SIGCHLD goes to a thread that expects signals (Qt's
// own handler for its processes runs there), not to this one, which waits for its helper by itself. A SIGPIPE
// raised meanwhile is taken before the mask is put back.
class QuietSignals
{
  public:
    QuietSignals()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigaddset(&m_set, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~QuietSignals()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        const timespec zero{0, 0};
        while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    QuietSignals(const QuietSignals &) = delete;
    QuietSignals &operator=(const QuietSignals &) = delete;

  private:
    sigset_t m_set;
    sigset_t m_old;
};

} // namespace

HelperRun run_helper(const std::filesystem::path &program, const std::string &input, std::chrono::milliseconds limit,
                     std::size_t maxOutput)
{
    const QuietSignals quiet;
    HelperRun run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Fd in_read, in_write, out_read, out_write;
    if (!make_pipe(in_read, in_write) || !make_pipe(out_read, out_write)) {
        run.error = errno_text("cannot make a pipe", errno);
        return run;
    }
    const std::string path = program.string();

    // posix_spawn rather than fork: nothing of this program's memory is copied for a child that only execs.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, in_read.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The helper starts with no signal blocked and SIGPIPE at its default, whatever this thread has.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char *const argv[] = {const_cast<char *>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        run.error = errno_text("cannot start " + path, spawned);
        return run;
    }
    in_read.reset();
    out_write.reset();

    // The request is written within the helper's time as well: a helper that reads none of a request longer than
    // a pipe holds, and does not end, is killed at the limit instead of holding this thread on a full pipe.
    ::fcntl(in_write.fd, F_SETFL, ::fcntl(in_write.fd, F_GETFL) | O_NONBLOCK);
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = ::write(in_write.fd, input.data() + written, input.size() - written);
        if (n >= 0) {
            written += std::size_t(n);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            break; // it will not read the rest: its answer, or its end, tells the rest
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            reap(pid);
            run.end = HelperRun::End::TimedOut;
            return run;
        }
        pollfd p{in_write.fd, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
    }
    // Its input stays open while it runs: when this program ends, however it ends, the system closes it, and the
    // helper takes that end of its input as the sign to stop.

    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            reap(pid);
            run.end = HelperRun::End::TimedOut;
            return run;
        }
        pollfd p{out_read.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            ::kill(pid, SIGKILL);
            reap(pid);
            run.end = HelperRun::End::Crashed;
            run.error = errno_text("cannot read the helper's answer", errno);
            return run;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(out_read.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            break;
        }
        if (n == 0) {
            break;
        }
        if (run.output.size() + std::size_t(n) > maxOutput) {
            ::kill(pid, SIGKILL);
            reap(pid);
            run.end = HelperRun::End::TooLong;
            return run;
        }
        run.output.append(buffer, std::size_t(n));
    }

    // Its output is closed: it is ending. It still gets the rest of its time to do so.
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            run.end = HelperRun::End::Crashed;
            run.error = errno_text("cannot wait for the helper", errno);
            return run;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            reap(pid);
            run.end = HelperRun::End::TimedOut;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) {
        run.end = HelperRun::End::Exited;
        run.exitCode = WEXITSTATUS(status);
    } else {
        run.end = HelperRun::End::Crashed;
        run.error = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "ended abnormally";
    }
    return run;
}
