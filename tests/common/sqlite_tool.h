#pragma once
// The sqlite3 command-line tool, as an independent reader and writer of the database files the program writes,
// and as another program holding a file's lock.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <source_location>

// What one run of the tool did: `ok` when it started, finished within 30 s and ended with status 0.
struct SqliteRun {
    bool ok = false;
    QString out; // standard output, trimmed
    QString err; // why it failed: the tool's standard error, or that it did not start or finish
};

// Runs `sql` (statements and dot commands) through the sqlite3 tool on `file`, -batch -bail, the SQL on its
// standard input. `busyTimeoutMs` above 0 makes it wait that long for a lock another connection holds.
SqliteRun sqlite3_run(const QString &file, const QString &sql, int busyTimeoutMs = 0);

// The same, its output trimmed; a run that failed fails the running test at the caller's line, with the reason.
QString sqlite3_text(const QString &file, const QString &sql, int busyTimeoutMs = 0,
                     std::source_location where = std::source_location::current());
// The same, its output as lines (none for an empty output).
QStringList sqlite3_lines(const QString &file, const QString &sql, int busyTimeoutMs = 0,
                          std::source_location where = std::source_location::current());

// The output of a run, or "<sqlite3 failed: reason>" for one that failed: for a test that compares the text.
QString sqlite3_or_reason(const QString &file, const QString &sql);

// Whether the sqlite3 tool runs on this machine.
bool sqlite3_available();

// Another program with the database open in sqlite3: `sql` (say "BEGIN EXCLUSIVE;", or a BEGIN with a read or a
// write after it) runs first, and the holder then answers a hand-shake, so that once held() it holds what `sql`
// took (a statement of `sql` that fails ends the holder, which is then never held). release(), or the end of the
// holder, commits and ends it.
class SqliteLock
{
  public:
    SqliteLock(const QString &file, const QByteArray &sql);
    ~SqliteLock();
    SqliteLock(const SqliteLock &) = delete;
    SqliteLock &operator=(const SqliteLock &) = delete;

    bool held() const { return m_held; }
    // Commits what the holder did and ends it; false when it had to be killed.
    bool release();

  private:
    QProcess m_process;
    bool m_held = false;
};
