#include "shell/window_front.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

void set_stays_on_top(QWidget &window, bool on)
{
    // The flag goes on the native window as it is: a widget's own flag change would make a new native window (a
    // flicker, a new task-bar entry, the keyboard focus lost).
    if (QWindow *native = window.windowHandle()) {
        native->setFlag(Qt::WindowStaysOnTopHint, on);
        // Raised again once the flag is off: a window manager may put a window that leaves the stay-on-top layer
        // back below the active window, and the stopped window is to stay in front until the user comes back.
        window.raise();
    }
}

void come_forward(QWidget &window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
    // A modal window (an hours window) stays above the window it belongs to, with the keyboard.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &window) {
        modal->raise();
        modal->activateWindow();
    }
}
