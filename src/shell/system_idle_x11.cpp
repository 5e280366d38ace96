// The idle time on X11: the MIT-SCREEN-SAVER extension's idle time of the display the application uses.

#include "shell/system_idle.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <dlfcn.h>

namespace {

// libXss's entry points, looked up once. libXss depends on libX11, which gives XFree and XDefaultRootWindow.
struct ScreenSaverLibrary {
    decltype(&XScreenSaverQueryExtension) queryExtension = nullptr;
    decltype(&XScreenSaverAllocInfo) allocInfo = nullptr;
    decltype(&XScreenSaverQueryInfo) queryInfo = nullptr;
    decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&XFree) free = nullptr;

    bool loaded() const { return queryExtension && allocInfo && queryInfo && defaultRootWindow && free; }
};

template <typename F>
void look_up(void *handle, const char *name, F &f)
{
    f = reinterpret_cast<F>(dlsym(handle, name));
}

const ScreenSaverLibrary &library()
{
    static const ScreenSaverLibrary lib = [] {
        ScreenSaverLibrary l;
        void *handle = dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            return l;
        }
        look_up(handle, "XScreenSaverQueryExtension", l.queryExtension);
        look_up(handle, "XScreenSaverAllocInfo", l.allocInfo);
        look_up(handle, "XScreenSaverQueryInfo", l.queryInfo);
        look_up(handle, "XDefaultRootWindow", l.defaultRootWindow);
        look_up(handle, "XFree", l.free);
        return l;
    }();
    return lib;
}

} // namespace

std::optional<qint64> system_idle_milliseconds()
{
    auto *app = qGuiApp;
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display) {
        return std::nullopt; // not on X11
    }
    const ScreenSaverLibrary &lib = library();
    if (!lib.loaded()) {
        return std::nullopt;
    }
    // Asked once per display: an X server may run without the extension.
    static Display *asked = nullptr;
    static bool present = false;
    if (asked != display) {
        int event_base = 0;
        int error_base = 0;
        present = lib.queryExtension(display, &event_base, &error_base) != 0;
        asked = display;
    }
    if (!present) {
        return std::nullopt;
    }
    XScreenSaverInfo *info = lib.allocInfo();
    if (!info) {
        return std::nullopt;
    }
    std::optional<qint64> idle;
    if (lib.queryInfo(display, lib.defaultRootWindow(display), info) != 0) {
        idle = qint64(info->idle);
    }
    lib.free(info);
    return idle;
}
