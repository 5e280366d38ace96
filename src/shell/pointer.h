#pragma once
// The global mouse-pointer position, and the system's idle time that counts keyboard input as well.

#include <QPoint>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace Pointer {
// Throws std::runtime_error when the position cannot be read.
QPoint position();

// Milliseconds since the last keyboard or pointer input anywhere on the desktop, as the system counts it; none
// where the system does not tell it (then only the pointer's movements show that someone is there).
std::optional<qint64> idleMilliseconds();

// Test hooks: when set, positions and idle times come from the readers. An empty function restores the real ones.
void setReader(std::function<QPoint()> reader);
void setIdleReader(std::function<std::optional<qint64>()> reader);
} // namespace Pointer
