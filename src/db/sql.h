#pragma once
// The program's SQL toolkit, one rule for each shared concern of the database code: opening a connection, the engine's
// failures as DbError or as a reason, text to and from the engine, transactions, and the one write of a day's total.

#include <QString>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

class Connexio;
struct sqlite3_stmt;

class DbError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// One open connection to a database file, closed when the handle goes.
using SqliteHandle = std::unique_ptr<SQLite::Database>;

namespace sql {

// A text as the engine takes it, UTF-8.
std::string utf8(const QString &text);
// A text the engine gave as a C string (its messages), UTF-8 up to the first zero byte.
QString from_utf8(const char *text);
// A column's value as text, whole: every byte the engine holds for it, a zero byte included.
QString column_text(const SQLite::Column &column);
// The same for a column of a statement read over the engine's own interface (a long list read without a wrapper
// object per value); a NULL reads as the null text.
QString column_text(sqlite3_stmt *statement, int column);
// A column's value as text, read whole as column_text does; none for NULL, which an empty text is not.
std::optional<QString> nullable_text(const SQLite::Column &column);
// Binds `value` to parameter `index` of `statement`, or NULL when there is none (so that "`x` IS ?" finds a NULL).
void bind_nullable(SQLite::Statement &statement, int index, const std::optional<QString> &value);
// The engine's words for one of its result codes (SQLITE_BUSY: "database is locked").
QString engine_text(int code);
// The reason a failure gives, as the log and the boxes show it: the engine's (or the library's) own words.
QString failure_reason(const std::exception &e);

// A connection to the database file at `path` that waits Connexio::lock_wait_ms for a lock held elsewhere. `flags`
// are the engine's open flags (SQLite::OPEN_READWRITE, ...). Throws SQLite::Exception when the engine cannot open it.
SQLite::Database open_file(const QString &path, int flags);

// A new connection to the time database `db`; DbError("no connection to the database") when there is none (the
// reason is in the log).
SqliteHandle open_or_throw(const Connexio &db);

// Runs `body`; an engine failure reaches the caller as a DbError with the engine's text.
template <typename F>
auto engine_guard(F &&body)
{
    try {
        return body();
    } catch (const SQLite::Exception &e) {
        throw DbError(e.what());
    }
}

} // namespace sql

// How a transaction begins. Deferred takes no lock until the first statement needs one; Immediate takes the write
// lock at BEGIN (waiting the connection's busy timeout for it), so that what is read inside cannot change before it
// is written, and a second writer waits or fails before the first has written anything.
enum class TransactionMode {
    Deferred,
    Immediate,
};

// Commits the open transaction on commit(); a scope left without commit() (a failure passing through) rolls back.
class TransactionScope
{
  public:
    explicit TransactionScope(SQLite::Database &connection, TransactionMode mode = TransactionMode::Deferred);
    ~TransactionScope();
    TransactionScope(const TransactionScope &) = delete;
    TransactionScope &operator=(const TransactionScope &) = delete;

    void commit();

  private:
    SQLite::Database &m_connection;
    bool m_open = true;
};

// Runs `body` inside a transaction scope: a normal end commits, a failure rolls back and goes on to the caller.
template <typename F>
auto in_transaction(SQLite::Database &connection, F &&body, TransactionMode mode = TransactionMode::Deferred)
{
    TransactionScope scope(connection, mode);
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        scope.commit();
    } else {
        auto result = body();
        scope.commit();
        return result;
    }
}

namespace sql {

// The day-total write: sets every `tempdia` row of `day` to `total`, or adds one row when the day has none. Runs on
// the caller's connection, inside the caller's transaction when there is one.
void write_daily_total(SQLite::Database &connection, const QString &day, const QString &total);
// The day's stored total as the main window loads it: the day's first `tempdia` row (in `id` order), whole; none
// when the day has no row. The caller reads the text as a duration (or not).
std::optional<QString> read_daily_total(SQLite::Database &connection, const QString &day);

} // namespace sql
