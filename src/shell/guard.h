#pragma once
// The failure boundary around everything the event loop calls: a slot, a menu command, a timer, a posted call, and
// around each step of an operation that may fail alone. A failure inside it is logged as the given line start
// followed by the failure's text, and ends only that step; nothing reaches the event loop.

#include <QString>

#include <exception>
#include <utility>

// Writes "<line_start><what>" to the log as an error; never throws.
void log_guard_failure(const QString &line_start, const char *what) noexcept;

// Runs `step`; true when it ended normally, false when it failed (logged).
template <typename F>
bool guarded(const QString &line_start, F &&step) noexcept
{
    try {
        std::forward<F>(step)();
        return true;
    } catch (const std::exception &e) {
        log_guard_failure(line_start, e.what());
    } catch (...) {
        log_guard_failure(line_start, "unknown failure");
    }
    return false;
}

// The same boundary as a callable without arguments, to connect to a signal or hand to a timer.
template <typename F>
auto guard(QString line_start, F step)
{
    return [line_start = std::move(line_start), step = std::move(step)]() mutable { guarded(line_start, step); };
}
