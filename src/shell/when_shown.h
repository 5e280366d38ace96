#pragma once
// Work that must wait until the program's window is on the screen: the start-up steps that read the database and
// the new-version request, so that neither takes anything from the window's first frame.

#include <chrono>
#include <functional>

// Runs `fire` once, on the UI thread, when a window of the application is on the screen and the event loop has
// come round once more (its first paint done): soon when one already is, at the event loop's first turn when no
// window is shown by then (nothing is coming to wait for), and after `limit` when a window is shown but never
// comes on the screen (a start minimised). Without a GUI application it runs `fire` at once. A failure inside
// `fire` stays there.
void when_window_shown(std::function<void()> fire, std::chrono::milliseconds limit = std::chrono::seconds(2));
