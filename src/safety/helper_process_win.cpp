// The helper on Windows: CreateProcess with two pipes, the helper put in a job object that kills it when the
// program ends (the job's last handle closes with the program, however it ends).

#include "safety/helper_process.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

// Owns one Win32 handle, so that each early return in run_helper closes what was opened up to
// then. It cannot be copied, as two owners would close the same handle twice.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE x)
        : h(x)
    {
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { reset(); }
    void reset()
    {
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null; neither may go
        // to CloseHandle.
        if (h && h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
        h = nullptr;
    }
};

std::string last_error_text(const std::string &what)
{
    // Read before anything else here, because later system calls may overwrite the thread's last
    // error.
    const DWORD code = GetLastError();
    char *text = nullptr;
    // The system allocates the text, which is freed with LocalFree once copied. When it has no
    // message for the code, `text` stays null and the number is given instead.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = what + ": " + (text ? text : ("error " + std::to_string(code)));
    if (text) {
        LocalFree(text);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

// One job for every helper of this run, kept open until the program ends: its end closes the handle, and the
// system then kills whatever is still in the job.
HANDLE helper_job()
{
    static HANDLE job = nullptr;
    static std::once_flag once;
    // Threads that start helpers at the same moment share one job. A failure is kept too: later
    // calls also get null, and run_helper then refuses to run a helper.
    std::call_once(once, [] {
        job = CreateJobObjectW(nullptr, nullptr);
        if (job) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
                CloseHandle(job);
                job = nullptr;
            }
        }
    });
    return job;
}

} // namespace

HelperRun run_helper(const std::filesystem::path &program, const std::string &input, std::chrono::milliseconds limit,
                     std::size_t maxOutput)
{
    HelperRun run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Makes both ends of each pipe inheritable; the program's ends are taken back below. A helper
    // holding a copy of its own input's write end would never see that input end.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle in_read, in_write, out_read, out_write;
    if (!CreatePipe(&in_read.h, &in_write.h, &inherit, 0) || !CreatePipe(&out_read.h, &out_write.h, &inherit, 0)) {
        run.error = last_error_text("cannot make a pipe");
        return run;
    }
    // Only the helper's own ends are inherited.
    SetHandleInformation(in_write.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read.h, HANDLE_FLAG_INHERIT, 0);
    Handle null_out(
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read.h;
    startup.hStdOutput = out_write.h;
    startup.hStdError = null_out.h != INVALID_HANDLE_VALUE ? null_out.h : out_write.h;
    // The quotes keep a path with spaces together as one argument. CreateProcessW may write into
    // this buffer, so it must be a modifiable string.
    std::wstring command = L"\"" + program.wstring() + L"\"";
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so that not even its first instruction runs outside it.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &info)) {
        run.error = last_error_text("cannot start " + program.string());
        return run;
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // The helper is still suspended here, so one that cannot be tied to the job is ended before it
    // has run anything.
    if (HANDLE job = helper_job(); !job || !AssignProcessToJobObject(job, process.h)) {
        run.error = last_error_text("cannot tie the helper to the program");
        TerminateProcess(process.h, 1);
        WaitForSingleObject(process.h, INFINITE);
        return run;
    }
    ResumeThread(thread.h);
    // The program must drop its copies of the helper's ends: with `out_write` still open here, the
    // pipe would never break, and the loop below would wait until the deadline.
    in_read.reset();
    out_write.reset();
    null_out.reset();

    DWORD written = 0;
    std::size_t sent = 0;
    // A failed write is not an error by itself: the helper may have stopped reading, and its
    // answer and exit code still decide the result.
    while (sent < input.size() &&
           WriteFile(in_write.h, input.data() + sent, DWORD(input.size() - sent), &written, nullptr)) {
        sent += written;
    }
    // Marks the end of the request for a helper that reads to the end of its input. Here the job,
    // not an open input, ties the helper to the program.
    in_write.reset();

    // TerminateProcess only begins the end, so the wait makes sure that the process is gone on
    // return. `exitCode` stays -1, and the output read so far is kept.
    const auto kill = [&](HelperRun::End end) {
        TerminateProcess(process.h, 1);
        WaitForSingleObject(process.h, INFINITE);
        run.end = end;
        return run;
    };
    char buffer[4096];
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return kill(HelperRun::End::TimedOut);
        }
        DWORD available = 0;
        // ReadFile on an empty pipe would block past the deadline, so the loop peeks first and
        // reads only bytes already there.
        if (!PeekNamedPipe(out_read.h, nullptr, 0, nullptr, &available, nullptr)) {
            break; // the helper closed its output
        }
        if (available == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(out_read.h, buffer, DWORD(std::min<std::size_t>(available, sizeof buffer)), &got, nullptr) ||
            got == 0) {
            break;
        }
        // Exactly `maxOutput` bytes are accepted. With a limit of 10000 and 8192 read, 1808 more
        // still fit, while 1809 end the helper and are not appended.
        if (run.output.size() + got > maxOutput) {
            return kill(HelperRun::End::TooLong);
        }
        run.output.append(buffer, got);
    }

    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Past the deadline `left` is negative and must become 0: -1 converted to DWORD would be
    // INFINITE.
    if (WaitForSingleObject(process.h, DWORD(std::max<long long>(left.count(), 0))) != WAIT_OBJECT_0) {
        return kill(HelperRun::End::TimedOut);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.h, &code);
    // Windows reports an abnormal end through the exit code as well: 0xC0000005 arrives here as
    // Exited with -1073741819.
    run.end = HelperRun::End::Exited;
    run.exitCode = int(code);
    return run;
}
