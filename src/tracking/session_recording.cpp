#include "tracking/session_recording.h"

#include "shell/guard.h"
#include "tracking/session_names.h"

bool store_daily_total(const Connexio &db, const QString &day, const QString &daily_text, const QString &line_start)
{
    return guarded(line_start, [&] { db.store_daily_total(day, daily_text); });
}

bool record_session_rows(const Connexio &db, const SessionRecord &record)
{
    if (record.daily_text && record.project != kNoProject) {
        // Both or neither: a crash between two commits would leave a day's total counting a session with no row.
        try {
            db.store_daily_total_and_session(record.day, *record.daily_text, record.project, record.session_text);
            return true;
        } catch (const std::exception &e) {
            // Neither was written; each is told with its own line.
            log_guard_failure(QStringLiteral("Error guardant tempdia: "), e.what());
            log_guard_failure(QStringLiteral("Error guardant temps projecte: "), e.what());
            return false;
        }
    }
    // The day's total replaces the stored one, so the day keeps one total however often it is stopped.
    bool saved = record.daily_text &&
                 store_daily_total(db, record.day, *record.daily_text, QStringLiteral("Error guardant tempdia: "));
    if (record.project != kNoProject) {
        saved = guarded(QStringLiteral("Error guardant temps projecte: "),
                        [&] { db.save_project_time(record.day, record.project, record.session_text); }) &&
                saved;
    }
    return saved;
}
