/*
 * Hands a URL to the installed opener, or to QDesktopServices when none is set.
 */
#include "shell/desktop.h"

#include <QDesktopServices>

#include <mutex>

namespace {
std::mutex g_mutex;
std::function<bool(const QUrl &)> g_opener;
} // namespace

bool Desktop::open(const QUrl &url)
{
    std::function<bool(const QUrl &)> opener;
    {
        // Copied so the opener runs without the lock and may itself call setOpener.
        std::lock_guard lock(g_mutex);
        opener = g_opener;
    }
    if (opener) {
        return opener(url);
    }
    return QDesktopServices::openUrl(url);
}

void Desktop::setOpener(std::function<bool(const QUrl &)> opener)
{
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}
