#include "tracking/session_end.h"

EndedSession record_ended_session(const Connexio &db, DayTotals &day, SessionCheckpoint &checkpoint,
                                  const QString &project, double seconds, bool total_known)
{
    // A total stored but unreadable stays as it is: only the session is written.
    std::optional<QString> daily;
    if (total_known) {
        daily = day.text_to_store();
    }
    // The counter shows the whole session; what is recorded today is its part since the days before were recorded.
    const QString today = counter_text(day.session_rest(seconds));
    EndedSession ended{record_session_rows(db, {day.dia(), project, today, daily}), std::nullopt};
    if (ended.result.session_stored) {
        checkpoint.remove();
        return ended;
    }
    // The checkpoint is all that is left of the session: it gets the session's last seconds and stays for the next
    // start, which records it. Until then no total this run writes counts the session, or it would count twice.
    checkpoint.write(project, day.dia(), day.session_rest(seconds));
    // When the disk takes no checkpoint either, the one written before holds less than the session.
    const qint64 session = parse_duration(today).value_or(0);
    const qint64 kept = checkpoint.written_seconds();
    if (kept < session) {
        ended.unkept = counter_text(double(kept));
    }
    checkpoint.keep();
    day.not_stored(session);
    return ended;
}

void record_day_change(const Connexio &db, const DayTotals &day, const DayChange &change, SessionCheckpoint &checkpoint,
                       const QString &project, std::optional<double> session)
{
    const QString ended = day_text(change.from);
    if (change.session_before) {
        // The ended day gets its part of the session and its total, in one transaction.
        const QString part = duration_text(*change.session_before);
        const RecordResult result = record_session_rows(db, {ended, project, part, change.total});
        if (!result.session_stored) {
            // Its checkpoint keeps it for the next start; the new day's checkpoint goes beside it.
            checkpoint.write(project, ended, double(*change.session_before));
            checkpoint.keep();
        }
        // The session's checkpoint follows the new day with the session's time on it.
        checkpoint.write(project, day.dia(), day.session_rest(session.value_or(0.0)));
    } else if (change.total) {
        try_store_daily_total(db, ended, *change.total, QStringLiteral("Error guardant tempdia: "));
    }
}
