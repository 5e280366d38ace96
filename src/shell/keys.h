#pragma once
// Key handling shared by the windows.

#include <functional>

class QKeyEvent;

// Calls on_exit_callback when the key is Escape; any other key does nothing.
void keypress_handler(const QKeyEvent *event, const std::function<void()> &on_exit_callback);
