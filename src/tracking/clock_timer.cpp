#include "tracking/clock_timer.h"

#include "tracking/auto_stop.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
// While a session runs the clock's own timer waits this much longer than a second: the session's tick, once a
// second, brings the clock tick with it, and the timer only stands in for a tick that is late.
constexpr int kClockSlackMilliseconds = 250;
// A tick brings the clock along once this much of the clock's second has gone; sooner, the clock has just run.
constexpr int kClockRideAfterMilliseconds = 500;
} // namespace

ClockTimer::ClockTimer(QObject *owner, const std::function<void()> &on_timeout)
    : m_timer(new QTimer(owner))
{
    m_timer->setObjectName(QStringLiteral("rellotge_timer"));
    m_timer->setSingleShot(true);
    // To the millisecond: a coarse timer may move its deadline, and the session's tick could no longer tell how
    // much of the clock's second has gone.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(int(kTickMilliseconds));
    QObject::connect(m_timer, &QTimer::timeout, owner, on_timeout);
}

void ClockTimer::arm(bool session_runs)
{
    m_timer->start(int(kTickMilliseconds) + (session_runs ? kClockSlackMilliseconds : 0));
}

void ClockTimer::session_begins()
{
    // Left in its own second, it would wait a second and a quarter for a tick that came just after it had run, and
    // its label would skip a second.
    arm(true);
}

void ClockTimer::session_ends()
{
    if (m_timer->isActive() && m_timer->interval() > int(kTickMilliseconds)) {
        m_timer->start(std::max(0, m_timer->remainingTime() - (m_timer->interval() - int(kTickMilliseconds))));
    }
}

bool ClockTimer::hold(double seconds)
{
    const bool clockWaiting = m_timer->isActive() && !m_held && m_timer->interval() > 0;
    if (clockWaiting && m_timer->interval() - m_timer->remainingTime() >= kClockRideAfterMilliseconds) {
        m_held = seconds;
        m_timer->start(0);
        return true;
    }
    return false;
}

std::optional<double> ClockTimer::take_held()
{
    return std::exchange(m_held, std::nullopt);
}
