#include "shell/ui_call.h"

#include "shell/guard.h"

#include <QHash>
#include <QMetaObject>

#include <mutex>

namespace {
// The receivers alive right now, with how many targets registered each. A post looks its receiver up and queues
// the call while holding the lock, so a receiver cannot finish unregistering (and go on to be destroyed) halfway
// through a post; what is queued before it goes is discarded with the receiver's pending events.
std::mutex g_mutex;
QHash<QObject *, int> g_receivers;
} // namespace

UiCallTarget::UiCallTarget(QObject *receiver)
    : m_receiver(receiver)
{
    if (m_receiver) {
        std::lock_guard lock(g_mutex);
        ++g_receivers[m_receiver];
    }
}

UiCallTarget::~UiCallTarget()
{
    if (m_receiver) {
        std::lock_guard lock(g_mutex);
        auto it = g_receivers.find(m_receiver);
        if (it != g_receivers.end() && --it.value() <= 0) {
            g_receivers.erase(it);
        }
    }
}

void ui_call(QObject *widget, std::function<void()> func)
{
    if (!widget || !func) {
        return;
    }
    auto call = [func = std::move(func)] {
        // Taking the lock once orders the call after its post (which held the lock) for every observer, thread
        // checkers included, and keeps the poster from still holding the call when it has run: the call, and what
        // it captured, are always destroyed on the receiver's thread, never while the lock is held.
        {
            std::lock_guard lock(g_mutex);
        }
        // A failing call ends here, logged: the poster has moved on and later posts still run.
        guarded(QStringLiteral("Error a ui_call: "), func);
    };
    std::lock_guard lock(g_mutex);
    if (g_receivers.contains(widget)) {
        QMetaObject::invokeMethod(widget, std::move(call), Qt::QueuedConnection);
    }
}
