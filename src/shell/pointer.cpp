#include "shell/pointer.h"

#include <QCursor>

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<QPoint()> g_reader;
} // namespace

QPoint Pointer::position()
{
    std::function<QPoint()> reader;
    {
        std::lock_guard lock(g_mutex);
        reader = g_reader;
    }
    return reader ? reader() : QCursor::pos();
}

void Pointer::setReader(std::function<QPoint()> reader)
{
    std::lock_guard lock(g_mutex);
    g_reader = std::move(reader);
}
