/*
 * Whichever comes first of an Expose event caught by an application-wide filter, a zero-delay
 * check that finds no visible window, or the time limit leads to fireSoon, which ignores the later
 * ones. The watcher lives on the heap and deletes itself once the work has run.
 */
#include "shell/when_shown.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

class WhenWindowShown : public QObject
{
  public:
    explicit WhenWindowShown(std::function<void()> fire)
        : m_fire(std::move(fire))
    {
    }

    void arm(std::chrono::milliseconds limit)
    {
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        if (std::any_of(windows.begin(), windows.end(), [](const QWindow *w) { return w->isExposed(); })) {
            fireSoon();
            return;
        }
        // On the application object the filter also sees the events of windows created after this
        // call.
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            const QList<QWindow *> shown = QGuiApplication::topLevelWindows();
            if (std::none_of(shown.begin(), shown.end(), [](const QWindow *w) { return w->isVisible(); })) {
                fireSoon();
            }
        });
        QTimer::singleShot(limit, this, [this] { fireSoon(); });
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            if (auto *window = qobject_cast<QWindow *>(watched); window && window->isExposed()) {
                fireSoon();
            }
        }
        // Returning false passes the event on, so the window still gets its expose and paints.
        return false;
    }

  private:
    void fireSoon()
    {
        if (m_armed) {
            return;
        }
        // Set before the call is queued, so a second expose or the limit arriving in between
        // cannot run the work twice.
        m_armed = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // The expose is handled (the window painted) before the next turn of the event loop.
        QTimer::singleShot(0, this, [this] {
            try {
                m_fire();
            } catch (...) {
                // The work guards its own steps; nothing of it may reach the event loop.
            }
            // Destroying the watcher also drops a limit timer still pending, because the watcher
            // is that timer's context object.
            deleteLater();
        });
    }

    std::function<void()> m_fire;
    bool m_armed = false;
};

} // namespace

void when_window_shown(std::function<void()> fire, std::chrono::milliseconds limit)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) {
        fire();
        return;
    }
    auto *watcher = new WhenWindowShown(std::move(fire));
    watcher->moveToThread(app->thread());
    watcher->arm(limit);
}
