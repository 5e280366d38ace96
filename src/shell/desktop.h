#pragma once
// Opening a web address in the browser or a file with its associated application.

#include <QUrl>

#include <functional>

namespace Desktop {
// Returns false when the request fails.
bool open(const QUrl &url);

// Test hook: when set, requests go to the opener instead of the desktop.
void setOpener(std::function<bool(const QUrl &)> opener);
} // namespace Desktop
