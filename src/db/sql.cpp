#include "db/sql.h"

#include "db/db_manager.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace sql {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString from_utf8(const char *text)
{
    return QString::fromUtf8(text);
}

QString column_text(const SQLite::Column &column)
{
    const char *text = column.getText();
    return QString::fromUtf8(text, column.getBytes());
}

QString column_text(sqlite3_stmt *statement, int column)
{
    // The text first, then its length: asking for the text may convert the value, which sets the length.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

std::optional<QString> nullable_text(const SQLite::Column &column)
{
    if (column.isNull()) {
        return std::nullopt;
    }
    return column_text(column);
}

void bind_nullable(SQLite::Statement &statement, int index, const std::optional<QString> &value)
{
    if (value) {
        statement.bind(index, utf8(*value));
    } else {
        statement.bind(index);
    }
}

QString engine_text(int code)
{
    return from_utf8(sqlite3_errstr(code));
}

QString failure_reason(const std::exception &e)
{
    return from_utf8(e.what());
}

SQLite::Database open_file(const QString &path, int flags)
{
    return SQLite::Database(utf8(path), flags, Connexio::lock_wait_ms());
}

SqliteHandle open_or_throw(const Connexio &db)
{
    SqliteHandle connection = db.sqlite_conection();
    if (!connection) {
        throw DbError("no connection to the database");
    }
    return connection;
}

} // namespace sql

TransactionScope::TransactionScope(SQLite::Database &connection, TransactionMode mode)
    : m_connection(connection)
{
    m_connection.exec(mode == TransactionMode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

TransactionScope::~TransactionScope()
{
    if (m_open) {
        // Some failures (a full disk, an I/O error) have already rolled the transaction back; a second ROLLBACK
        // then fails, which is of no consequence here.
        m_connection.tryExec("ROLLBACK");
    }
}

void TransactionScope::commit()
{
    // A failed COMMIT leaves the transaction open; the destructor then rolls it back.
    m_connection.exec("COMMIT");
    m_open = false;
}

namespace sql {

void write_daily_total(SQLite::Database &connection, const QString &day, const QString &total)
{
    SQLite::Statement update(connection, "UPDATE `tempdia` SET `temps` = ? WHERE `dia` = ?");
    update.bind(1, utf8(total));
    update.bind(2, utf8(day));
    if (update.exec() == 0) {
        SQLite::Statement insert(connection, "INSERT INTO `tempdia`(`dia`, `temps`) VALUES(?, ?)");
        insert.bind(1, utf8(day));
        insert.bind(2, utf8(total));
        insert.exec();
    }
}

std::optional<QString> read_daily_total(SQLite::Database &connection, const QString &day)
{
    SQLite::Statement query(connection, "SELECT `temps` FROM `tempdia` WHERE `dia` = ? ORDER BY `id` LIMIT 1");
    query.bind(1, utf8(day));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return column_text(query.getColumn(0));
}

} // namespace sql
