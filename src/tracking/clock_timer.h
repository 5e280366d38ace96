#pragma once
// The main window's clock timer: one tick a second, which a running session's own tick brings along so that the
// counters and the clock change in one pass of the event loop (one wake-up and one repaint a second).

#include <functional>
#include <optional>

class QObject;
class QTimer;

class ClockTimer
{
  public:
    // The timer "rellotge_timer", a child of `owner`; `on_timeout` runs at each of its ticks.
    ClockTimer(QObject *owner, const std::function<void()> &on_timeout);

    // Arms the next clock tick a second from now; while a session runs, a quarter of a second later, as the
    // session's tick brings it and the timer only stands in for a tick that is late.
    void arm(bool session_runs);
    // A session begins: the clock takes the session's second, its first tick a second from now.
    void session_begins();
    // No session tick brings the clock any more: its second is its own again.
    void session_ends();
    // A tick of the session timer: true when it is held back and the clock's tick, about to come, is fired now to
    // show it with the clock; false when it is to be shown at once (the clock has just run).
    bool hold(double seconds);
    // The session tick held back, if any, taken.
    std::optional<double> take_held();

    QTimer *timer() const { return m_timer; }

  private:
    QTimer *m_timer = nullptr;
    // A tick of the session timer waiting for the clock's timer, about to fire, to show it with the clock.
    std::optional<double> m_held;
};
