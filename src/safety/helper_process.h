#pragma once
// Runs one of the program's own helper programs to its end: the request written to its standard input, its answer
// read from its standard output, both bounded. The helper ends with the program, however the program ends, and is
// killed when it runs past its time or answers more than it may. Plain C++, so that
// each platform's file stays small: helper_process_posix.cpp, helper_process_win.cpp.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

struct HelperRun {
    enum class End {
        Exited,     // ended by itself; `exitCode` and `output` hold what it gave
        NotStarted, // could not be started; `error` says why
        TimedOut,   // still running at the time limit: killed
        TooLong,    // answered more than the limit: killed
        Crashed,    // ended by a signal or an abnormal end; `error` says how
    };
    End end = End::NotStarted;
    int exitCode = -1;
    std::string output;
    std::string error;
};

// Starts `program` (no arguments, no shell), writes `input` to it, reads at most `maxOutput` bytes of its output,
// and waits for it at most `limit` in all. Its error output is discarded. Its input is left open until it has ended:
// a helper takes the end of its input as the end of the program that started it (POSIX), and stops; on Windows the
// system kills it with the program. Never throws.
HelperRun run_helper(const std::filesystem::path &program, const std::string &input, std::chrono::milliseconds limit,
                     std::size_t maxOutput);
