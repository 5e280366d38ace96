/*
 * Answers pointer position and idle time from a replaceable reader, or from the system when none
 * is set. One mutex guards both readers.
 */
#include "shell/pointer.h"

#include "shell/system_idle.h"

#include <QCursor>

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<QPoint()> g_reader;
std::function<std::optional<qint64>()> g_idleReader;
} // namespace

QPoint Pointer::position()
{
    // The reader is copied under the lock and called after its release, so a slow reader, or one
    // that sets a new reader, cannot block on the mutex.
    std::function<QPoint()> reader;
    {
        std::lock_guard lock(g_mutex);
        reader = g_reader;
    }
    return reader ? reader() : QCursor::pos();
}

std::optional<qint64> Pointer::idleMilliseconds()
{
    std::function<std::optional<qint64>()> reader;
    {
        std::lock_guard lock(g_mutex);
        reader = g_idleReader;
    }
    return reader ? reader() : system_idle_milliseconds();
}

void Pointer::setReader(std::function<QPoint()> reader)
{
    std::lock_guard lock(g_mutex);
    g_reader = std::move(reader);
}

void Pointer::setIdleReader(std::function<std::optional<qint64>()> reader)
{
    std::lock_guard lock(g_mutex);
    g_idleReader = std::move(reader);
}
