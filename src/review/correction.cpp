#include "review/correction.h"

#include "db/sql.h"

#include <QDate>
#include <QRegularExpression>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <limits>

namespace {

// Sums saturate: a day total never wraps around into a negative number.
qint64 add_saturated(qint64 a, qint64 b)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    if (b > 0 && a > kMax - b) {
        return kMax;
    }
    if (b < 0 && a < kMin - b) {
        return kMin;
    }
    return a + b;
}

qint64 seconds_or_throw(const std::optional<QString> &temps)
{
    const std::optional<qint64> seconds = temps ? parse_duration(*temps) : std::nullopt;
    if (!seconds || *seconds < 0) {
        throw CorrectionError(CorrectionError::Kind::Unreadable, temps.value_or(QString()));
    }
    return *seconds;
}

// Moves a day's stored total by `delta` seconds, never below zero. The day's rows (one per Stop, with rising
// totals) all take the moved total of the largest, as the exit writes one total over all of them: the main window,
// which loads the first row, and the daily hours window, which counts the largest, then tell the same time. A day
// with no row gets one when time is added to it.
void move_day_total(SQLite::Database &db, const QString &dia, qint64 delta)
{
    std::optional<qint64> largest;
    {
        SQLite::Statement query(db, "SELECT `temps` FROM `tempdia` WHERE `dia` = ?");
        query.bind(1, sql::utf8(dia));
        while (query.executeStep()) {
            largest = std::max(largest.value_or(0), seconds_or_throw(sql::nullable_text(query.getColumn(0))));
        }
    }
    if (!largest && delta <= 0) {
        return;
    }
    sql::write_daily_total(db, dia, duration_text(std::max<qint64>(0, add_saturated(largest.value_or(0), delta))));
}

// The row as listed: an edit or delete that finds it changed writes nothing.
void bind_listed(SQLite::Statement &statement, int first, qint64 id, const SessionValues &values)
{
    statement.bind(first, static_cast<int64_t>(id));
    statement.bind(first + 1, sql::utf8(values.dia));
    sql::bind_nullable(statement, first + 2, values.projecte);
    sql::bind_nullable(statement, first + 3, values.temps);
}

void write_change(SQLite::Database &db, SessionChange &change)
{
    if (change.before && change.after) {
        SQLite::Statement update(db, "UPDATE `temps` SET `dia` = ?, `projecte` = ?, `temps` = ? "
                                     "WHERE `id` = ? AND `dia` IS ? AND `projecte` IS ? AND `temps` IS ?");
        update.bind(1, sql::utf8(change.after->dia));
        sql::bind_nullable(update, 2, change.after->projecte);
        sql::bind_nullable(update, 3, change.after->temps);
        bind_listed(update, 4, change.id, *change.before);
        if (update.exec() != 1) {
            throw CorrectionError(CorrectionError::Kind::Changed, change.before->dia);
        }
    } else if (change.before) {
        SQLite::Statement remove(db, "DELETE FROM `temps` "
                                     "WHERE `id` = ? AND `dia` IS ? AND `projecte` IS ? AND `temps` IS ?");
        bind_listed(remove, 1, change.id, *change.before);
        if (remove.exec() != 1) {
            throw CorrectionError(CorrectionError::Kind::Changed, change.before->dia);
        }
    } else if (change.after) {
        SQLite::Statement insert(db, "INSERT INTO `temps`(`dia`, `projecte`, `temps`) VALUES(?, ?, ?)");
        insert.bind(1, sql::utf8(change.after->dia));
        sql::bind_nullable(insert, 2, change.after->projecte);
        sql::bind_nullable(insert, 3, change.after->temps);
        insert.exec();
        change.id = db.getLastInsertRowid();
    }
}

void add_deltas(DayDeltas &deltas, const SessionChange &change)
{
    // A change of project alone moves no total, even for a duration that does not read.
    if (change.before && change.after && change.before->dia == change.after->dia &&
        change.before->temps == change.after->temps) {
        deltas[change.before->dia] += 0;
        return;
    }
    if (change.before) {
        qint64 &d = deltas[change.before->dia];
        d = add_saturated(d, -seconds_or_throw(change.before->temps));
    }
    if (change.after) {
        qint64 &d = deltas[change.after->dia];
        d = add_saturated(d, seconds_or_throw(change.after->temps));
    }
}

} // namespace

CorrectionError::CorrectionError(Kind kind, const QString &value)
    : std::runtime_error(kind == Kind::Unreadable ? "a stored duration is not a duration text: " + value.toStdString()
                                                  : "the session is no longer stored as listed")
    , m_kind(kind)
    , m_value(value)
{
}

DaySessions read_day(const QString &dia)
{
    const SqliteHandle connection = sql::open_or_throw(Connexio());
    SQLite::Database &db = *connection;
    return sql::engine_guard([&] {
        DaySessions day;
        day.dia = dia;
        SQLite::Statement sessions(db, "SELECT `id`, `projecte`, `temps` FROM `temps` WHERE `dia` = ? ORDER BY `id`");
        sessions.bind(1, sql::utf8(dia));
        while (sessions.executeStep()) {
            StoredSession s;
            s.id = sessions.getColumn(0).getInt64();
            s.dia = dia;
            s.projecte = sql::nullable_text(sessions.getColumn(1));
            s.temps = sql::nullable_text(sessions.getColumn(2));
            s.seconds = s.temps ? parse_duration(*s.temps) : std::nullopt;
            if (s.seconds && *s.seconds < 0) {
                s.seconds.reset();
            }
            if (s.seconds) {
                day.sum = add_saturated(day.sum, *s.seconds);
            } else {
                day.unreadable = true;
            }
            day.sessions.push_back(std::move(s));
        }
        day.total = sql::read_daily_total(db, dia);
        return day;
    });
}

SessionValues values_of(const StoredSession &session)
{
    return {session.dia, session.projecte, session.temps};
}

Correction inverse(const Correction &correction)
{
    Correction back;
    // Undone in the opposite order, so a later change to the same row is taken back first.
    for (auto it = correction.changes.rbegin(); it != correction.changes.rend(); ++it) {
        back.changes.push_back({it->id, it->after, it->before});
    }
    return back;
}

DayDeltas apply_correction(Correction &correction)
{
    const SqliteHandle connection = sql::open_or_throw(Connexio());
    SQLite::Database &db = *connection;
    // The ids are only kept once the whole transaction has committed.
    Correction written = correction;
    DayDeltas deltas;
    sql::engine_guard([&] {
        in_transaction(db, [&] {
            for (SessionChange &change : written.changes) {
                add_deltas(deltas, change);
                write_change(db, change);
            }
            for (auto it = deltas.cbegin(); it != deltas.cend(); ++it) {
                if (it.value() != 0) {
                    move_day_total(db, it.key(), it.value());
                }
            }
        });
    });
    correction = std::move(written);
    return deltas;
}

DayDeltas CorrectionHistory::perform(Correction correction)
{
    DayDeltas deltas = apply_correction(correction);
    m_done.push_back(std::move(correction));
    m_undone.clear();
    return deltas;
}

DayDeltas CorrectionHistory::undo()
{
    if (m_done.empty()) {
        return {};
    }
    Correction back = inverse(m_done.back());
    DayDeltas deltas = apply_correction(back);
    m_done.pop_back();
    // Redone from what the undo wrote: a session deleted and put back has a new id.
    m_undone.push_back(inverse(back));
    return deltas;
}

DayDeltas CorrectionHistory::redo()
{
    if (m_undone.empty()) {
        return {};
    }
    Correction again = m_undone.back();
    DayDeltas deltas = apply_correction(again);
    m_undone.pop_back();
    m_done.push_back(std::move(again));
    return deltas;
}

std::optional<qint64> typed_duration(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,5}):([0-9]{1,2}):([0-9]{1,2})$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = form.match(trimmed);
    if (!m.hasMatch() || m.captured(2).toInt() > 59 || m.captured(3).toInt() > 59) {
        return std::nullopt;
    }
    return parse_duration(trimmed);
}

std::optional<QString> typed_day(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid()) {
        return std::nullopt;
    }
    return day_text(date);
}
