#include "db/db_manager.h"

#include "db/time_bound.h"

#include "shell/log.h"
#include "shell/variables.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

const char *const kCreateTemps =
    "CREATE TABLE IF NOT EXISTS `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text)";
const char *const kCreateTempdia =
    "CREATE TABLE IF NOT EXISTS `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text)";
const char *const kCreateProjectes = "CREATE TABLE IF NOT EXISTS `projectes`(`id` integer PRIMARY KEY, `nom` text)";

std::atomic<int> g_lockWaitMs{kBusyTimeoutMs};

// Opens (and, when missing, creates) the file; the busy timeout makes every statement wait for a lock held by
// another connection instead of failing at once. A connection serves one operation on one thread, so the engine
// need not lock it on every call (which costs a fifth of a long list's reading).
SqliteHandle open_database(const QString &path)
{
    return std::make_unique<SQLite::Database>(
        sql::open_file(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX));
}

// The nearest whole number, halves to the even neighbour, whatever rounding mode the thread runs under.
double round_half_even(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) {
        return lower + 1.0;
    }
    return lower;
}

} // namespace

Connexio::Connexio()
    : nom_bd(variables().nom_bd)
    , db_path(QDir::toNativeSeparators(variables().ruta_bd + QLatin1Char('/') + nom_bd))
{
}

namespace {
std::mutex g_refusalMutex;
QString g_refusal; // why the file is left alone; empty when it may be used
} // namespace

int Connexio::lock_wait_ms()
{
    return g_lockWaitMs.load();
}

void Connexio::set_lock_wait_ms(int ms)
{
    g_lockWaitMs.store(ms < 0 ? 0 : ms);
}

void Connexio::refuse_file(const QString &reason)
{
    std::lock_guard lock(g_refusalMutex);
    g_refusal = reason.isEmpty() ? QStringLiteral("the database file cannot be used") : reason;
}

void Connexio::accept_file()
{
    std::lock_guard lock(g_refusalMutex);
    g_refusal.clear();
}

SqliteHandle Connexio::sqlite_conection() const
{
    {
        std::lock_guard lock(g_refusalMutex);
        if (!g_refusal.isEmpty()) {
            logger().error(QStringLiteral("Error de connexió a SQLite: ") + g_refusal);
            return nullptr;
        }
    }
    crear_base_de_datos(db_path);
    try {
        SqliteHandle connection = open_database(db_path);
        // The first connection of the process adds any table an older or partial file lacks. Two threads may both
        // get here; each statement only creates a missing table, so that is harmless.
        if (variables().crea.load()) {
            sql_table(*connection);
            variables().crea.store(false);
        }
        return connection;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error de connexió a SQLite: ") + sql::failure_reason(e));
        return nullptr;
    }
}

void Connexio::sql_table(SQLite::Database &connection)
{
    // Outside a transaction each statement commits on its own.
    connection.exec(kCreateTemps);
    connection.exec(kCreateTempdia);
    connection.exec(kCreateProjectes);
}

void Connexio::crear_base_de_datos(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        return;
    }
    try {
        SqliteHandle connection = open_database(path);
        sql_table(*connection);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error al crear la base de datos: ") + sql::failure_reason(e));
    }
}

QStringList Connexio::get_projects(int time_bound_ms) const
{
    const SqliteHandle connection = sql::open_or_throw(*this);
    SQLite::Database &db = *connection;
    const TimeBound bound(db, time_bound_ms);
    return sql::engine_guard([&db] {
        return in_transaction(db, [&db] {
            QStringList names;
            SQLite::Statement query(db, "SELECT `nom` FROM `projectes` ORDER BY nom");
            while (query.executeStep()) {
                names.append(sql::column_text(query.getColumn(0)));
            }
            return names;
        });
    });
}

void Connexio::save_daily_time(const QString &date, const QString &time) const
{
    const SqliteHandle connection = sql::open_or_throw(*this);
    SQLite::Database &db = *connection;
    sql::engine_guard([&] {
        in_transaction(db, [&] {
            SQLite::Statement insert(db, "INSERT INTO `tempdia`(`dia`, `temps`) VALUES(?, ?)");
            insert.bind(1, sql::utf8(date));
            insert.bind(2, sql::utf8(time));
            insert.exec();
        });
    });
}

void Connexio::save_project_time(const QString &date, const QString &project, const QString &time) const
{
    const SqliteHandle connection = sql::open_or_throw(*this);
    SQLite::Database &db = *connection;
    sql::engine_guard([&] {
        in_transaction(db, [&] {
            SQLite::Statement insert(db, "INSERT INTO `temps`(`dia`, `projecte`, `temps`) VALUES(?, ?, ?)");
            insert.bind(1, sql::utf8(date));
            insert.bind(2, sql::utf8(project));
            insert.bind(3, sql::utf8(time));
            insert.exec();
        });
    });
}

std::optional<QString> Connexio::load_daily_total(const QString &date) const
{
    const SqliteHandle connection = sql::open_or_throw(*this);
    SQLite::Database &db = *connection;
    return sql::engine_guard([&] { return sql::read_daily_total(db, date); });
}

void Connexio::store_daily_total(const QString &date, const QString &time) const
{
    const SqliteHandle connection = sql::open_or_throw(*this);
    SQLite::Database &db = *connection;
    sql::engine_guard([&] { in_transaction(db, [&] { sql::write_daily_total(db, date, time); }); });
}

void Connexio::store_daily_total_and_session(const QString &date, const QString &daily_time, const QString &project,
                                             const QString &session_time) const
{
    const SqliteHandle connection = sql::open_or_throw(*this);
    SQLite::Database &db = *connection;
    sql::engine_guard([&] {
        in_transaction(db, [&] {
            sql::write_daily_total(db, date, daily_time);
            SQLite::Statement session(db, "INSERT INTO `temps`(`dia`, `projecte`, `temps`) VALUES(?, ?, ?)");
            session.bind(1, sql::utf8(date));
            session.bind(2, sql::utf8(project));
            session.bind(3, sql::utf8(session_time));
            session.exec();
        });
    });
}

QString day_text(const QDate &date)
{
    if (!date.isValid()) {
        return {};
    }
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString duration_text(qint64 seconds)
{
    // A duration is never negative; a negative count (a clock set back) is written as zero.
    if (seconds < 0) {
        seconds = 0;
    }
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 rest = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> parse_duration(QStringView text)
{
    // The form every writer of the program uses: whole hours, ':', minutes, ':', seconds. The hours take any number
    // of digits, leading zeros included; minutes and seconds take exactly two, from 00 to 59. Nothing else is a
    // duration: no sign, no blank, no other digit than 0-9, no minute or second of 60 or more.
    const qsizetype first = text.indexOf(QLatin1Char(':'));
    if (first < 1 || text.size() - first != 6 || text.at(first + 3) != QLatin1Char(':')) {
        return std::nullopt;
    }
    auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? int(c.unicode() - '0') : -1; };
    auto sixty = [&](qsizetype at) -> int {
        const int tens = digit(text.at(at));
        const int units = digit(text.at(at + 1));
        return tens < 0 || tens > 5 || units < 0 ? -1 : tens * 10 + units;
    };
    const int minutes = sixty(first + 1);
    const int seconds = sixty(first + 4);
    if (minutes < 0 || seconds < 0) {
        return std::nullopt;
    }
    // The whole duration must fit a 64-bit count of seconds: hours that would pass it are refused, never wrapped.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const qint64 rest = qint64(minutes) * 60 + seconds;
    const qint64 maxHours = (kMax - rest) / 3600;
    qint64 hours = 0;
    for (qsizetype i = 0; i < first; ++i) {
        const int d = digit(text.at(i));
        if (d < 0 || hours > (maxHours - d) / 10) {
            return std::nullopt;
        }
        hours = hours * 10 + d;
    }
    return hours * 3600 + rest;
}

QString counter_text(double seconds)
{
    // Negative or not-a-number readings count as zero, like in duration_text.
    if (!(seconds > 0.0)) {
        return duration_text(0);
    }
    constexpr double kLimit = 9.0e18; // below the largest qint64
    const double rounded = seconds >= kLimit ? kLimit : round_half_even(seconds);
    return duration_text(static_cast<qint64>(rounded));
}
