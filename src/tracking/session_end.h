#pragma once
// What the main window writes, without widgets, when a session ends and when the day changes under a running
// session: the rows through session_recording, the day's total from day_totals, and the running session's
// checkpoint kept for the next start when a row could not be written.

#include "db/db_manager.h"
#include "tracking/checkpoint.h"
#include "tracking/day_totals.h"
#include "tracking/session_recording.h"

#include <QString>

#include <optional>

// A session that has ended, as recorded.
struct EndedSession {
    RecordResult result;
    // When the session could not be recorded and its checkpoint holds less than the session (the disk took no
    // checkpoint either): the counter text of what the checkpoint keeps.
    std::optional<QString> unkept;
};

// Records the session of `project` that has just ended with `seconds` on its counter, under `day`'s day: its part
// since the days before were recorded, and the day's total when `total_known` (a stored total not read, or
// unreadable, is left alone). The checkpoint goes once the session is stored; otherwise it takes the session's last
// seconds and is kept for the next start, and the day no longer counts the session in what it stores.
EndedSession record_ended_session(const Connexio &db, DayTotals &day, SessionCheckpoint &checkpoint,
                                  const QString &project, double seconds, bool total_known);

// Records a change of day (`change`, from DayTotals::follow): the ended day gets the part of the running session of
// `project` before midnight with its total in one transaction, or only its total when no session runs. A part that
// could not be written is kept in its own checkpoint; the running session's checkpoint follows the new day with
// `session`, the session's seconds, less what the days before hold.
void record_day_change(const Connexio &db, const DayTotals &day, const DayChange &change, SessionCheckpoint &checkpoint,
                       const QString &project, std::optional<double> session);
