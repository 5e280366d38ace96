#include "tracking/session_recording.h"

#include "shell/guard.h"
#include "tracking/session_names.h"

bool try_store_daily_total(const Connexio &db, const QString &day, const QString &daily_text, const QString &line_start)
{
    return guarded(line_start, [&] { db.store_daily_total(day, daily_text); });
}

bool is_no_project(const QString &project)
{
    return project == kNoProject;
}

RecordResult record_session_rows(const Connexio &db, const SessionRecord &record)
{
    const bool noProject = is_no_project(record.project);
    if (record.daily_text && !noProject) {
        // Both or neither: a crash between two commits would leave a day's total counting a session with no row.
        try {
            db.store_daily_total_and_session(record.day, *record.daily_text, record.project, record.session_text);
            return {true, true};
        } catch (const std::exception &e) {
            // Neither was written; each is told with its own line.
            log_guard_failure(QStringLiteral("Error guardant tempdia: "), e.what());
            log_guard_failure(QStringLiteral("Error guardant temps projecte: "), e.what());
            return {false, false};
        }
    }
    // The day's total replaces the stored one, so the day keeps one total however often it is stopped.
    const bool total = record.daily_text && try_store_daily_total(db, record.day, *record.daily_text,
                                                                  QStringLiteral("Error guardant tempdia: "));
    if (noProject) {
        return {total, total};
    }
    const bool session = guarded(QStringLiteral("Error guardant temps projecte: "),
                                 [&] { db.save_project_time(record.day, record.project, record.session_text); });
    return {total && session, session};
}
