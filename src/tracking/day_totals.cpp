#include "tracking/day_totals.h"

#include "db/db_manager.h"
#include "db/startup_loads.h"

#include <QTime>

#include <algorithm>

StoredDayTotal stored_day_total(const std::optional<QString> &stored)
{
    if (!stored) {
        return {StoredDayTotal::Absent, 0, QString()};
    }
    if (const std::optional<qint64> seconds = read_day_total_text(*stored)) {
        return {StoredDayTotal::Read, *seconds, *stored};
    }
    return {StoredDayTotal::Unreadable, 0, *stored};
}

DayTotals::DayTotals(const QDate &day)
    : m_day(day)
{
}

QString DayTotals::dia() const
{
    return day_text(m_day);
}

bool DayTotals::take_stored(const StoredDayTotal &stored)
{
    if (known() || stored.kind == StoredDayTotal::Unknown) {
        return false;
    }
    m_stored = stored;
    m_stored_seconds = stored.kind == StoredDayTotal::Read ? double(stored.seconds) : 0.0;
    m_as_stored = stored.kind == StoredDayTotal::Read && m_counted == 0.0;
    return true;
}

void DayTotals::forget_stored(bool keep_counted)
{
    m_stored = {};
    m_stored_seconds = 0.0;
    m_as_stored = false;
    m_unstored = 0;
    if (!keep_counted) {
        m_counted = 0.0;
    }
}

void DayTotals::count(double seconds)
{
    if (seconds == 0.0) {
        return;
    }
    m_counted += seconds;
    m_as_stored = false;
}

void DayTotals::correct(qint64 delta)
{
    // The correction moved the stored total; the counter follows it, never below zero.
    m_stored_seconds = std::max(-m_counted, m_stored_seconds + double(delta));
    m_as_stored = false;
}

QString DayTotals::shown() const
{
    return m_as_stored ? m_stored.text : counter_text(counter());
}

std::optional<QString> DayTotals::text_to_store() const
{
    if (m_stored.kind == StoredDayTotal::Unknown || m_stored.kind == StoredDayTotal::Unreadable) {
        return std::nullopt;
    }
    if (m_unstored == 0) {
        return shown();
    }
    return counter_text(std::max(0.0, counter() - double(m_unstored)));
}

double DayTotals::session_rest(double session_seconds) const
{
    return std::max(0.0, session_seconds - double(m_session_recorded));
}

std::optional<DayChange> DayTotals::follow(const QDateTime &now, std::optional<double> session_seconds)
{
    const QDate today = now.date();
    if (!today.isValid() || today == m_day) {
        return std::nullopt;
    }
    DayChange change{m_day, today, std::nullopt, std::nullopt, today.year() != m_day.year()};
    // What the new day keeps of a running session: its time since local midnight, as much of it as there is. The
    // seconds are counted from the moment of midnight, so a summer-time change that night counts as it passed.
    double kept = 0.0;
    if (session_seconds) {
        const double rest = session_rest(*session_seconds);
        const double since = double(QDateTime(today, QTime(0, 0)).msecsTo(now)) / 1000.0;
        kept = std::clamp(since, 0.0, rest);
        const qint64 before = std::max<qint64>(0, qRound64(rest - kept));
        change.session_before = before;
        m_session_recorded += before;
    }
    // The day that ended keeps what was counted before the change; an unreadable or unknown total stays as it is.
    if (known() && m_stored.kind != StoredDayTotal::Unreadable) {
        const double counted = std::max(0.0, counter() - kept);
        change.total = counted == counter() && m_unstored == 0
                           ? shown()
                           : counter_text(std::max(0.0, counted - double(m_unstored)));
    }
    m_day = today;
    m_stored = {};
    m_stored_seconds = 0.0;
    m_counted = kept;
    m_unstored = 0;
    m_as_stored = false;
    return change;
}
