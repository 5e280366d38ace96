// The helper on POSIX systems: fork and exec with two pipes; on Linux the helper is asked to be killed when the
// thread that started it ends (the program's end included), so no helper outlives the program.

#include "safety/helper_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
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

HelperRun run_helper(const std::filesystem::path &program, const std::string &input,
                     std::chrono::milliseconds limit, std::size_t maxOutput)
{
    HelperRun run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Fd in_read, in_write, out_read, out_write;
    if (!make_pipe(in_read, in_write) || !make_pipe(out_read, out_write)) {
        run.error = errno_text("cannot make a pipe", errno);
        return run;
    }
    const std::string path = program.string();
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Fd null_fd(devnull);
#ifdef __linux__
    const pid_t parent = ::getpid();
#endif
    // A pipe to tell the parent that exec failed, and why (closed by a successful exec).
    Fd exec_read, exec_write;
    if (!make_pipe(exec_read, exec_write)) {
        run.error = errno_text("cannot make a pipe", errno);
        return run;
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        run.error = errno_text("cannot start " + path, errno);
        return run;
    }
    if (pid == 0) {
        // The child: only calls that are safe after a fork of a threaded program.
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
#endif
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(in_read.fd, 0) < 0 || ::dup2(out_write.fd, 1) < 0 || (devnull >= 0 && ::dup2(devnull, 2) < 0)) {
            const int code = errno;
            [[maybe_unused]] const ssize_t w = ::write(exec_write.fd, &code, sizeof code);
            ::_exit(127);
        }
        char *const argv[] = {const_cast<char *>(path.c_str()), nullptr};
        ::execv(path.c_str(), argv);
        const int code = errno;
        [[maybe_unused]] const ssize_t w = ::write(exec_write.fd, &code, sizeof code);
        ::_exit(127);
    }

    in_read.reset();
    out_write.reset();
    exec_write.reset();
    null_fd.reset();
    int exec_error = 0;
    ssize_t got;
    while ((got = ::read(exec_read.fd, &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    if (got == ssize_t(sizeof exec_error)) {
        reap(pid);
        run.error = errno_text("cannot start " + path, exec_error);
        return run;
    }

    // A helper that ends before reading its request must not end this program with SIGPIPE.
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    std::size_t written = 0;
    bool broken = false;
    while (written < input.size()) {
        const ssize_t n = ::write(in_write.fd, input.data() + written, input.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            broken = true;
            break;
        }
        written += std::size_t(n);
    }
    in_write.reset();
    if (broken) {
        const timespec zero{0, 0};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);

    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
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
