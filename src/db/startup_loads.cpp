/*
 * Reads what the start-up needs from the database: the project names and a day's total.
 * read_project_names opens its own connection, limits its computing time and sorts the rows,
 * inside one transaction, into names that can be offered and names that cannot. read_daily_total
 * turns the stored text into seconds through read_day_total_text, whereas load_daily_total hands
 * the text on unparsed. Both load functions put the read and the call to `done` under one guard,
 * so they share a log line.
 */
#include "db/startup_loads.h"

#include "db/sql.h"
#include "db/time_bound.h"
#include "shell/guard.h"

#include <QStringDecoder>

#include <SQLiteCpp/Statement.h>

#include <limits>

std::optional<qint64> read_day_total_text(QStringView text)
{
    const QList<QStringView> fields = text.split(QLatin1Char(':'));
    if (fields.size() != 3) {
        return std::nullopt;
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 values[3] = {0, 0, 0};
    for (int f = 0; f < 3; ++f) {
        if (fields[f].isEmpty()) {
            return std::nullopt;
        }
        for (const QChar c : fields[f]) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return std::nullopt;
            }
            const int d = c.unicode() - '0';
            // Tested before multiplying, since signed overflow is undefined. At 922337203685477580
            // a next digit 7 still fits and gives the 64-bit maximum; an 8 lowers the limit to
            // ...579 and is refused.
            if (values[f] > (kMax - d) / 10) {
                return std::nullopt;
            }
            values[f] = values[f] * 10 + d;
        }
    }
    const qint64 minutes = values[1];
    const qint64 seconds = values[2];
    if (minutes >= 60 || seconds >= 60) {
        return std::nullopt;
    }
    const qint64 rest = minutes * 60 + seconds;
    // The same test for the hours, with the minutes and seconds already counted: "1:5:3" has a
    // rest of 303 and gives 3903.
    if (values[0] > (kMax - rest) / 3600) {
        return std::nullopt;
    }
    return values[0] * 3600 + rest;
}

std::pair<double, QString> read_daily_total(const Connexio &db, const QString &day)
{
    const std::optional<QString> stored = db.load_daily_total(day);
    if (!stored) {
        return {0.0, QString()};
    }
    const std::optional<qint64> total = read_day_total_text(*stored);
    if (!total) {
        return {0.0, QString()};
    }
    return {double(*total), *stored};
}

namespace {
// A stored name as text, when it is exactly that text: no NUL byte, valid UTF-8.
std::optional<QString> exact_text(const QByteArray &stored)
{
    if (stored.contains('\0')) {
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end of the name an error, instead of being held
    // back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(stored);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}
} // namespace

ProjectNames read_project_names(const Connexio &db, int time_bound_ms)
{
    const SqliteHandle connection = sql::open_or_throw(db);
    SQLite::Database &conn = *connection;
    // Declared after the connection so that it is destroyed first: its destructor takes the
    // progress handler off a handle that must still be open.
    const TimeBound bound(conn, time_bound_ms);
    return sql::engine_guard([&conn] {
        return in_transaction(conn, [&conn] {
            ProjectNames list;
            SQLite::Statement query(conn, "SELECT `nom` FROM `projectes` ORDER BY nom");
            while (query.executeStep()) {
                const SQLite::Column column = query.getColumn(0);
                // The text first, then its length in bytes: the name as stored, NUL bytes included.
                const char *text = column.getText();
                const QByteArray stored(text, column.getBytes());
                if (const std::optional<QString> name = exact_text(stored)) {
                    list.names.append(*name);
                } else {
                    list.refused.append(QString::fromUtf8(stored).replace(QChar(0), QLatin1String("\\0")));
                }
            }
            return list;
        });
    });
}

void load_project_names(const Connexio &db, const std::function<void(const ProjectNames &)> &done, int time_bound_ms)
{
    guarded(QStringLiteral("Error a dades_combobox: "), [&] { done(read_project_names(db, time_bound_ms)); });
}

void load_daily_total(const Connexio &db, const QString &day,
                      const std::function<void(const std::optional<QString> &stored)> &done)
{
    guarded(QStringLiteral("Error onLoad: "), [&] { done(db.load_daily_total(day)); });
}
