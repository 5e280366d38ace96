#pragma once
// Handing work to the UI thread. Posts run on the UI thread in the order posted; a post to a receiver that is gone
// is dropped; a failure inside the posted call stays there.

#include <QObject>

#include <functional>

// Receivers must be registered for as long as they live: a post to an unregistered receiver is dropped. The main
// window holds one of these as a member, so posts from worker threads never race its destruction.
class UiCallTarget
{
  public:
    explicit UiCallTarget(QObject *receiver);
    ~UiCallTarget();
    UiCallTarget(const UiCallTarget &) = delete;
    UiCallTarget &operator=(const UiCallTarget &) = delete;

  private:
    QObject *m_receiver;
};

// Posts `func` to run on `widget`'s thread once its event loop gets to it. Returns at once. Safe from any thread.
void ui_call(QObject *widget, std::function<void()> func);
