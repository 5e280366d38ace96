#pragma once
// The system's own idle time: how long ago the last keyboard or pointer input reached the desktop, whichever
// program it went to. Each platform has a small file of its own: the X screensaver extension on X11 (libXss, loaded
// at the first call, so that a program that never asks does not load it), GetLastInputInfo on Windows, nothing
// elsewhere.

#include <QtGlobal>

#include <optional>

// Milliseconds since the last input; none where the system does not tell it (Wayland, the offscreen platform, an X
// server without the extension, libXss missing). Call on the UI thread. Never throws.
std::optional<qint64> system_idle_milliseconds();
