#pragma once
// Correcting recorded time: the sessions of one day beside the day's stored total, and the changes a user makes to
// them. Each change is written in one transaction with the stored totals of every day it touches, which move by
// the same amount as the sessions; a history of the changes made undoes and redoes them. Failures reach the caller
// as DbError (the engine, a lock held too long) or CorrectionError (a stored value that cannot be moved).

#include "db/db_manager.h"

#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

class CorrectionError : public std::runtime_error
{
  public:
    enum class Kind {
        Unreadable, // a stored duration of a day touched is not a duration text: its total cannot be moved
        Changed,    // the session is no longer stored as it was listed (changed or deleted meanwhile)
    };
    CorrectionError(Kind kind, const QString &value);
    Kind kind() const { return m_kind; }
    // The stored text that could not be read, or the listed session's day.
    const QString &value() const { return m_value; }

  private:
    Kind m_kind;
    QString m_value;
};

// One recorded session as stored; a NULL column reads as no value.
struct StoredSession {
    qint64 id = 0;
    QString dia;
    std::optional<QString> projecte;
    std::optional<QString> temps;
    std::optional<qint64> seconds; // `temps` read as seconds; none when it is not a duration text
};

// A day as the correction window shows it.
struct DaySessions {
    QString dia;
    std::vector<StoredSession> sessions; // in storage order
    qint64 sum = 0;                      // of the sessions whose duration reads
    bool unreadable = false;             // some session's duration does not read
    std::optional<QString> total;        // the day's stored total as the main window loads it (its first row)
};

// Reads the sessions and the stored total of a day text.
DaySessions read_day(const QString &dia);

// What a session holds, as a change writes it or expects to find it.
struct SessionValues {
    QString dia;
    std::optional<QString> projecte;
    std::optional<QString> temps;

    bool operator==(const SessionValues &) const = default;
};
SessionValues values_of(const StoredSession &session);

// One session changed: no `before` is a session added by hand, no `after` a session deleted. `id` is the row's;
// an added session gets its id when the change is applied.
struct SessionChange {
    qint64 id = 0;
    std::optional<SessionValues> before;
    std::optional<SessionValues> after;
};

// What one user action changes, written as a whole or not at all.
struct Correction {
    std::vector<SessionChange> changes;
};

// The same correction the other way round.
Correction inverse(const Correction &correction);

// The amount each touched day's stored total moved by, in seconds, by day text.
using DayDeltas = QMap<QString, qint64>;

// Writes the correction and the day totals it moves in one transaction: a touched day's stored total (the largest
// of its rows) moves by the day's amount, never below zero, and every row of the day takes it; a day with no stored
// total gets one when time is added to it.
// An edit or delete finds its row exactly as listed, or nothing is written. Sets the ids of added sessions.
DayDeltas apply_correction(Correction &correction);

// The corrections made while a window is open, to undo and redo. A failed step leaves the history as it was.
class CorrectionHistory
{
  public:
    DayDeltas perform(Correction correction);
    DayDeltas undo();
    DayDeltas redo();
    bool canUndo() const { return !m_done.empty(); }
    bool canRedo() const { return !m_undone.empty(); }

  private:
    std::vector<Correction> m_done;
    std::vector<Correction> m_undone;
};

// A duration as the user types it: whole hours (at most five digits), minutes and seconds below 60, joined by ':'
// ("1:30:00", "0:05:00"; blanks around it are ignored). Its seconds, or none for a typing mistake.
std::optional<qint64> typed_duration(const QString &text);
// A day as the user types it: day/month/four-digit year of a real date ("5/3/2024"; leading zeros allowed). The
// day text it is stored as, or none for a typing mistake.
std::optional<QString> typed_day(const QString &text);
