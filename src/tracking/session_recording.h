#pragma once
// What a Stop and the exit write, without widgets: today's total (replacing the stored one) and the session. Each
// failure is logged with its own line and reported to the caller, which tells the user.

#include "db/db_manager.h"

#include <QString>

#include <optional>

struct SessionRecord {
    QString day;                       // the day text of the day the time is recorded under
    QString project;                   // "No" records no session row
    QString session_text;              // duration text of the session
    std::optional<QString> daily_text; // duration text of today's total; none when it must not be written
};

// What a recording wrote.
struct RecordResult {
    // Both today's total and the session were written (a total that must not be written counts as not written).
    bool saved = false;
    // The session's own time is in the database: its `temps` row, or for the project "No", which gets none, the
    // day's total that counts it. Until then the session's checkpoint is all that is left of it.
    bool session_stored = false;
};

// Stores today's total: every row of the day gets it, or one row is added. False when that failed (logged as
// `line_start` followed by the error).
bool try_store_daily_total(const Connexio &db, const QString &day, const QString &daily_text,
                           const QString &line_start);

// Stores today's total and the session, in one transaction when there are both.
RecordResult record_session_rows(const Connexio &db, const SessionRecord &record);

// Whether a project name is the no-project "No", which is timed but gets no session row. Exactly "No": "no" and
// "NO" are projects of their own.
bool is_no_project(const QString &project);
