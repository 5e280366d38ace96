#pragma once
// The global mouse-pointer position.

#include <QPoint>

#include <functional>

namespace Pointer {
// Throws std::runtime_error when the position cannot be read.
QPoint position();

// Test hook: when set, positions come from the reader. An empty function restores the real pointer.
void setReader(std::function<QPoint()> reader);
} // namespace Pointer
