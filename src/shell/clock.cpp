/*
 * Answers with the system's local time unless a fixed moment is stored; g_mutex guards that moment
 * in every function.
 */
#include "shell/clock.h"

#include <mutex>
#include <optional>

namespace {
std::mutex g_mutex;
std::optional<QDateTime> g_fixed;
} // namespace

QDateTime Clock::now()
{
    std::lock_guard lock(g_mutex);
    return g_fixed ? *g_fixed : QDateTime::currentDateTime();
}

void Clock::setNow(const QDateTime &moment)
{
    std::lock_guard lock(g_mutex);
    g_fixed = moment;
}

void Clock::advance(qint64 seconds)
{
    std::lock_guard lock(g_mutex);
    // Without a fixed moment, advancing does nothing.
    if (g_fixed) {
        g_fixed = g_fixed->addSecs(seconds);
    }
}

void Clock::reset()
{
    std::lock_guard lock(g_mutex);
    g_fixed.reset();
}
