#pragma once
// The time database: where the file lives, its three tables, and the day and duration texts stored in it.

#include "db/sql.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// How long an operation waits for a lock held by another connection or process.
inline constexpr int kBusyTimeoutMs = 5000;

// Connexio ("connection"): the program's access to its database file, one SQLite connection per operation, and
// the statements on the three tables `temps`, `tempdia` and `projectes`.
class Connexio
{
  public:
    Connexio();

    QString nom_bd;
    QString db_path;

    // A newly opened connection, or none when opening failed (logged).
    SqliteHandle sqlite_conection() const;

    // A database file found unusable at start-up (not SQLite, damaged, read-only...) is left alone: until it is
    // replaced (an archive import, the restore of a copy), every connection is refused with `reason`, so nothing
    // is written over it.
    static void refuse_file(const QString &reason);
    static void accept_file();

    // How long every connection opened from now on waits for a lock held by another connection or process:
    // kBusyTimeoutMs. A test that holds the file locked on purpose shortens it for as long as it holds the lock, so
    // that it does not wait out the program's seconds; the program itself never changes it.
    static int lock_wait_ms();
    static void set_lock_wait_ms(int ms);

    // Runs the three CREATE TABLE statements on the connection.
    static void sql_table(SQLite::Database &connection);
    // Creates the file with its tables when nothing exists at `path`; logs and returns on failure.
    static void crear_base_de_datos(const QString &path);

    // The project names ordered by name. Throw DbError on any failure. With `time_bound_ms` above zero, a read
    // that computes longer than that is stopped and fails (a waiting lock does not count).
    QStringList get_projects(int time_bound_ms = 0) const;
    // Adds a `tempdia` row for the day, beside any it has already. Kept for its callers only: the program stores a
    // day's total with store_daily_total, which keeps one row a day.
    void save_daily_time(const QString &date, const QString &time) const;
    void save_project_time(const QString &date, const QString &project, const QString &time) const;

    // Today's total: the `temps` of the first `tempdia` row of the day, if any (sql::read_daily_total).
    std::optional<QString> load_daily_total(const QString &date) const;
    // Sets every `tempdia` row of the day to `time`, or adds one row when the day has none (sql::write_daily_total).
    void store_daily_total(const QString &date, const QString &time) const;
    // A Stop's two writes in one transaction: the day's total as store_daily_total writes it, and the session's
    // `temps` row. A crash or a failure leaves both or neither, never a total that counts a session with no row.
    void store_daily_total_and_session(const QString &date, const QString &daily_time, const QString &project,
                                       const QString &session_time) const;
};

// "5/3/2024": day and month without leading zeros, four-digit year.
QString day_text(const QDate &date);
// "25:03:00": at least two digits per field, hours unbounded.
QString duration_text(qint64 seconds);
// A duration text read back as seconds, by the one rule every reader of the program uses (start-up load, checkpoint
// recovery, review windows and reports): hours of one or more digits 0-9 (any number, leading zeros allowed), ':',
// minutes of two digits, ':', seconds of two digits, minutes and seconds from 00 to 59. No value for anything
// else (a sign, a blank, a missing or extra field, a minute of 60) nor for a duration past the 64-bit count.
std::optional<qint64> parse_duration(QStringView text);
// The counter text of a real number of seconds: nearest whole second (halves to even), as a duration text.
QString counter_text(double seconds);
