#pragma once
// The day's total as the main window keeps it, without widgets: which day it is, the total stored for that day
// (not read yet, none, read, or stored but unreadable), the daily counter (the stored total plus what this run
// counted), the seconds of sessions that could not be written, the text to store, and the change of day at local
// midnight with the split of a running session there. The window hands it every event and carries out what it says.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// A day's stored total as found in the database.
struct StoredDayTotal {
    enum Kind {
        Unknown,    // not read yet (or its read failed)
        Absent,     // the day has no total stored
        Read,       // a total the program reads: `seconds`, shown as `text`
        Unreadable, // a total stored as `text` that the program cannot read: it is never written over
    };
    Kind kind = Unknown;
    qint64 seconds = 0;
    QString text;

    bool operator==(const StoredDayTotal &) const = default;
};

// What the database holds for a day (its first `tempdia` row's text, or none) as a stored total, read by
// read_day_total_text (db/startup_loads.h).
StoredDayTotal stored_day_total(const std::optional<QString> &stored);

// A change of day: what the day that ended still needs recorded.
struct DayChange {
    QDate from;
    QDate to;
    // While a session runs: its whole seconds before the change (on the day that ended, and on any day before it not
    // recorded yet), recorded under `from`.
    std::optional<qint64> session_before;
    // The total to store for the day that ended; none when its stored total is unknown or unreadable.
    std::optional<QString> total;
    // The new day begins a new year.
    bool new_year = false;
};

class DayTotals
{
  public:
    explicit DayTotals(const QDate &day);

    QDate day() const { return m_day; }
    // The day text of the day ("5/3/2024").
    QString dia() const;

    const StoredDayTotal &stored() const { return m_stored; }
    bool known() const { return m_stored.kind != StoredDayTotal::Unknown; }

    // The day's stored total has been read. Only the first arrival for the day counts: false when one was already
    // taken (nothing changes then). Seconds counted before it arrived are added to it.
    bool take_stored(const StoredDayTotal &stored);
    // The records were replaced (an import, a rollover): the stored total is unknown again and the count restarts.
    // With `keep_counted`, the seconds this run counted for the day stay in the counter (they are not in the new
    // records either).
    void forget_stored(bool keep_counted = false);

    // The daily counter in seconds: the stored total, when it could be read, plus what this run counted.
    double counter() const { return m_stored_seconds + m_counted; }
    // One tick of a running session.
    void count(double seconds = 1.0);
    // A correction that committed moved the day's stored total by `delta` seconds.
    void correct(qint64 delta);
    // The counter's text: the stored text unchanged while this run has counted nothing on top of it.
    QString shown() const;

    // A session whose rows could not be written (its checkpoint keeps it): no total this run writes counts it.
    void not_stored(qint64 seconds) { m_unstored += seconds; }
    // The text to store as the day's total, or none: the stored total is not known yet, or it is stored but
    // unreadable and so must stay as it is.
    std::optional<QString> text_to_store() const;

    // The running session: its seconds already recorded under the days before this one. A new session starts at 0.
    void session_begins() { m_session_recorded = 0; }
    qint64 session_recorded() const { return m_session_recorded; }
    // The session's seconds that belong to this day, of `session_seconds` in all.
    double session_rest(double session_seconds) const;

    // Follows the clock: when `now` is on another day than this one, moves to that day and says what ended.
    // `session_seconds` is the running session's whole count, none when no session runs: the seconds of it since
    // local midnight of the new day (at most its rest) stay with the new day, the rest goes into the split.
    // After the change the stored total of the new day is unknown and its counter holds the seconds kept.
    std::optional<DayChange> follow(const QDateTime &now, std::optional<double> session_seconds);

  private:
    QDate m_day;
    StoredDayTotal m_stored;
    double m_stored_seconds = 0.0; // the stored total as counted (zero while unknown, absent or unreadable)
    double m_counted = 0.0;        // what this run counted on top of it
    qint64 m_unstored = 0;
    qint64 m_session_recorded = 0;
    bool m_as_stored = false; // shown as the stored text: read, and nothing counted or corrected since
};
