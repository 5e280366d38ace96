#include "db/db_health.h"

#include "shell/files.h"
#include "shell/log.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr char kHeaderMagic[] = "SQLite format 3"; // followed by a zero byte: 16 bytes in all
constexpr qint64 kHeaderSize = 100;

// The program's own tables: the columns its statements name, and the writes it makes on them, tried by
// db_soundness on sample rows. A table the program comes to keep is added here.
struct TableUse {
    const char *table;
    std::initializer_list<const char *> columns;
    const char *insert; // the program's insert, without an `id`: the engine numbers the row
    std::initializer_list<const char *> inserted;
    const char *update; // by `id`, the row's values first; nullptr when the program never updates the table
    std::initializer_list<const char *> updated;
    const char *remove; // by `id`
};
const TableUse kTables[] = {
    {"temps",
     {"id", "dia", "projecte", "temps"},
     "INSERT INTO `temps`(`dia`, `projecte`, `temps`) VALUES(?, ?, ?)",
     {"31/12/2026", "Projecte", "00:00:01"},
     "UPDATE `temps` SET `dia` = ?, `projecte` = ?, `temps` = ? WHERE `id` = ?",
     {"1/1/2027", "Projecte", "100:00:00"},
     "DELETE FROM `temps` WHERE `id` = ?"},
    {"tempdia",
     {"id", "dia", "temps"},
     "INSERT INTO `tempdia`(`dia`, `temps`) VALUES(?, ?)",
     {"31/12/2026", "00:00:01"},
     "UPDATE `tempdia` SET `dia` = ?, `temps` = ? WHERE `id` = ?",
     {"31/12/2026", "100:00:00"},
     "DELETE FROM `tempdia` WHERE `id` = ?"},
    {"projectes",
     {"id", "nom"},
     "INSERT INTO `projectes`(`nom`) VALUES(?)",
     {"Projecte"},
     nullptr,
     {},
     "DELETE FROM `projectes` WHERE `id` = ?"},
};

// Runs `statement` with `values` bound in order, then `id` when given; the rows it changed.
int run_with(SQLite::Database &db, const char *statement, std::initializer_list<const char *> values,
             std::optional<int64_t> id = std::nullopt)
{
    SQLite::Statement query(db, statement);
    int index = 1;
    for (const char *value : values) {
        query.bind(index++, value);
    }
    if (id) {
        query.bind(index, *id);
    }
    return query.exec();
}

// Why the program's writes on `use` fail, or nothing: two equal rows added (a day has several rows, two projects
// may share a name), each numbered by `id` as the engine gives it, updated and deleted by that `id`, each changing
// exactly its one row.
QString refused_writes(SQLite::Database &db, const TableUse &use)
{
    const QString name = QLatin1String(use.table);
    const QString misfiled = QStringLiteral("the table `%1` does not keep the rows the program adds under their `id`");
    try {
        int64_t ids[2] = {0, 0};
        for (int64_t &id : ids) {
            if (run_with(db, use.insert, use.inserted) != 1) {
                return misfiled.arg(name);
            }
            id = db.getLastInsertRowid();
        }
        for (const int64_t id : ids) {
            if (use.update && run_with(db, use.update, use.updated, id) != 1) {
                return misfiled.arg(name);
            }
            if (run_with(db, use.remove, {}, id) != 1) {
                return misfiled.arg(name);
            }
        }
    } catch (const SQLite::Exception &e) {
        const int code = e.getErrorCode() & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_CORRUPT || code == SQLITE_IOERR ||
            code == SQLITE_FULL || code == SQLITE_READONLY || code == SQLITE_NOMEM) {
            throw; // about the file, not about the table
        }
        return QStringLiteral("the table `%1` refuses the program's writes: %2").arg(name, sql::failure_reason(e));
    }
    return {};
}

// The program's writes on every table of its own, a missing one created first as the first connection would, all
// undone whatever happens: inside a transaction already open, a savepoint rolled back to; otherwise a transaction of
// its own rolled back (releasing a savepoint that began a transaction would commit it, and a commit marks the file
// changed even with nothing left to write). A constraint that ends the whole transaction has undone it already.
QString refused_program_writes(SQLite::Database &db)
{
    const bool nested = sqlite3_get_autocommit(db.getHandle()) == 0;
    db.exec(nested ? "SAVEPOINT veltrum_probe" : "BEGIN");
    struct Undo {
        SQLite::Database &db;
        bool nested;
        ~Undo()
        {
            if (sqlite3_get_autocommit(db.getHandle()) != 0) {
                return;
            }
            if (nested) {
                db.tryExec("ROLLBACK TO veltrum_probe");
                db.tryExec("RELEASE veltrum_probe");
            } else {
                db.tryExec("ROLLBACK");
            }
        }
    } undo{db, nested};
    try {
        Connexio::sql_table(db);
    } catch (const SQLite::Exception &e) {
        return QStringLiteral("the program's tables cannot be created: ") + sql::failure_reason(e);
    }
    for (const TableUse &use : kTables) {
        if (QString reason = refused_writes(db, use); !reason.isEmpty()) {
            return reason;
        }
    }
    return {};
}

DbHealth unusable(const QString &reason)
{
    DbHealth health;
    health.ok = false;
    health.error = reason;
    return health;
}

quint32 big_endian(const QByteArray &bytes, int offset, int length)
{
    quint32 value = 0;
    for (int i = 0; i < length; ++i) {
        value = (value << 8) | quint8(bytes.at(offset + i));
    }
    return value;
}

QString seconds_text(int ms)
{
    if (ms % 1000 == 0) {
        return QStringLiteral("%1 s").arg(ms / 1000);
    }
    return QStringLiteral("%1 ms").arg(ms);
}

// The folder must be there (made when missing) and take a new file: the engine writes its journal beside the
// database, and a missing database is created in it.
DbHealth check_folder(const QString &folder)
{
    const fs::path path = native_path(folder);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        if (!fs::create_directories(path, ec) && ec) {
            return unusable(QStringLiteral("the folder \"%1\" cannot be created: %2").arg(folder, system_text(ec)));
        }
    } else if (status.type() != fs::file_type::directory) {
        return unusable(QStringLiteral("\"%1\" is not a folder").arg(folder));
    }
    QTemporaryFile probe(folder + QStringLiteral("/.veltrum-probe-XXXXXX"));
    if (!probe.open()) {
        return unusable(
            QStringLiteral("the folder \"%1\" does not take new files: %2").arg(folder, probe.errorString()));
    }
    return {};
}

// What the first bytes and the length say, before the engine is asked: not SQLite, or cut short.
DbHealth check_header(const QString &db_path)
{
    QFile file(db_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return unusable(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    }
    const qint64 size = file.size();
    if (size == 0) {
        return {}; // an empty file is an empty database to the engine
    }
    const QByteArray header = file.read(kHeaderSize);
    if (file.error() != QFileDevice::NoError) {
        return unusable(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    }
    const QByteArray magic(kHeaderMagic, sizeof kHeaderMagic); // with its zero byte
    if (header.size() < kHeaderSize) {
        if (magic.startsWith(header.left(magic.size()))) {
            return unusable(QStringLiteral("truncated: %1 bytes, shorter than the database header").arg(size));
        }
        return unusable(QStringLiteral("not an SQLite database"));
    }
    if (!header.startsWith(magic)) {
        return unusable(QStringLiteral("not an SQLite database"));
    }
    quint32 pageSize = big_endian(header, 16, 2);
    if (pageSize == 1) {
        pageSize = 65536;
    }
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        return unusable(QStringLiteral("damaged: the header gives a page size of %1 bytes").arg(pageSize));
    }
    // A journal or write-ahead log beside the file means a transaction was cut off; the engine restores the file
    // from it on opening, so its length says nothing yet.
    if (QFileInfo::exists(db_path + QStringLiteral("-journal")) ||
        QFileInfo::exists(db_path + QStringLiteral("-wal"))) {
        return {};
    }
    if (size % pageSize != 0) {
        return unusable(
            QStringLiteral("truncated: %1 bytes, not a whole number of pages of %2 bytes").arg(size).arg(pageSize));
    }
    // The page count in the header holds when the change counter matches the number it was written with.
    const quint32 pages = big_endian(header, 28, 4);
    const bool countValid = pages != 0 && big_endian(header, 24, 4) == big_endian(header, 92, 4);
    const qint64 expected = qint64(pages) * pageSize;
    if (countValid && size < expected) {
        return unusable(QStringLiteral("truncated: %1 of %2 bytes").arg(size).arg(expected));
    }
    return {};
}

QString engine_reason(const SQLite::Exception &e, int lock_wait_ms)
{
    const QString text = sql::failure_reason(e);
    switch (e.getErrorCode() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("locked by another program for more than %1").arg(seconds_text(lock_wait_ms));
    case SQLITE_NOTADB:
        return QStringLiteral("not an SQLite database");
    case SQLITE_CORRUPT:
        return QStringLiteral("damaged: ") + text;
    case SQLITE_READONLY:
        return QStringLiteral("read-only: ") + text;
    default:
        return QStringLiteral("cannot be used: ") + text;
    }
}

// The engine's view: it opens for writing, a write transaction starts, the file is sound. Nothing is written: the
// transaction is rolled back.
DbHealth check_with_engine(const QString &db_path, int lock_wait_ms)
{
    try {
        SQLite::Database db(sql::utf8(db_path), SQLite::OPEN_READWRITE, lock_wait_ms);
        if (sqlite3_db_readonly(db.getHandle(), "main") == 1) {
            return unusable(QStringLiteral("read-only: the file cannot be opened for writing"));
        }
        // The one wait for a lock: holding the write lock, nothing else can block the reads below. Never
        // committed: the scope rolls it back.
        const TransactionScope hold(db, TransactionMode::Immediate);

        if (const QString reason = db_soundness(db); !reason.isEmpty()) {
            return unusable(reason);
        }
        return {};
    } catch (const SQLite::Exception &e) {
        DbHealth health = unusable(engine_reason(e, lock_wait_ms));
        const int code = e.getErrorCode() & 0xff;
        health.locked = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        return health;
    }
}

DbHealth check(const QString &db_path, int lock_wait_ms)
{
    const QFileInfo info(db_path);
    if (DbHealth folder = check_folder(info.path()); !folder.ok) {
        return folder;
    }
    const fs::path path = native_path(db_path);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec); // follows links
    switch (status.type()) {
    case fs::file_type::not_found:
        if (fs::is_symlink(fs::symlink_status(path, ec))) {
            return unusable(QStringLiteral("a link to a file that is not there"));
        }
        return {}; // created on first use
    case fs::file_type::regular:
        break;
    case fs::file_type::directory:
        return unusable(QStringLiteral("a folder, not a file"));
    case fs::file_type::none:
        return unusable(QStringLiteral("cannot be read: %1").arg(system_text(ec)));
    default:
        return unusable(QStringLiteral("not a regular file"));
    }
    // The permission bits, not what this process may do (WriteUser asks that): root may write anything, yet a file
    // marked read-only is not to be written.
    constexpr QFile::Permissions kWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if ((QFile::permissions(db_path) & kWrite) == 0) {
        return unusable(QStringLiteral("read-only: the file is marked read-only"));
    }
    if (DbHealth header = check_header(db_path); !header.ok) {
        return header;
    }
    return check_with_engine(db_path, lock_wait_ms);
}

} // namespace

QString db_soundness(SQLite::Database &db)
{
    SQLite::Statement check(db, "PRAGMA quick_check(5)");
    QStringList problems;
    while (check.executeStep()) {
        // The engine heads its findings with the database's name ("*** in database main ***").
        for (const QString &line : sql::column_text(check.getColumn(0)).split(u'\n')) {
            if (!line.startsWith(QLatin1String("***")) && !line.trimmed().isEmpty()) {
                problems.append(line.trimmed());
            }
        }
    }
    if (problems != QStringList{QStringLiteral("ok")}) {
        QString detail = problems.join(QStringLiteral("; "));
        if (detail.size() > 300) {
            detail = detail.left(300) + QStringLiteral("...");
        }
        return QStringLiteral("damaged: ") + detail;
    }

    // The engine compares names without regard to the letter case of ASCII letters, and so does this.
    for (const TableUse &table : kTables) {
        const QString name = QLatin1String(table.table);
        SQLite::Statement kind(db, "SELECT type, name FROM sqlite_master WHERE name = ? COLLATE NOCASE "
                                   "AND type IN ('table', 'view')");
        kind.bind(1, table.table);
        if (!kind.executeStep()) {
            continue; // the first connection creates it
        }
        if (sql::column_text(kind.getColumn(0)) != QLatin1String("table")) {
            return QStringLiteral("`%1` is a view, not a table").arg(sql::column_text(kind.getColumn(1)));
        }
        SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?)");
        info.bind(1, table.table);
        QStringList present;
        while (info.executeStep()) {
            present.append(sql::column_text(info.getColumn(0)).toLower());
        }
        for (const char *column : table.columns) {
            if (!present.contains(QLatin1String(column))) {
                return QStringLiteral("the table `%1` has no column `%2`").arg(name, QLatin1String(column));
            }
        }
    }

    // A trigger may refuse the program's writes or change what they write.
    SQLite::Statement triggers(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
    while (triggers.executeStep()) {
        const QString on = sql::column_text(triggers.getColumn(1));
        for (const TableUse &table : kTables) {
            if (on.compare(QLatin1String(table.table), Qt::CaseInsensitive) == 0) {
                return QStringLiteral("the trigger `%1` acts on the table `%2`")
                    .arg(sql::column_text(triggers.getColumn(0)), on);
            }
        }
    }
    // Last, what no reading of the schema shows for certain: constraints, column types of a strict table, a
    // primary key that is not the row's number. The engine answers by trying.
    return refused_program_writes(db);
}

DbHealth check_db_health(const QString &db_path, int lock_wait_ms)
{
    DbHealth health;
    try {
        health = check(db_path, lock_wait_ms);
    } catch (const std::exception &e) {
        health = unusable(QStringLiteral("cannot be checked: ") + sql::failure_reason(e));
    }
    if (!health.ok) {
        logger().error(QStringLiteral("La base de dades no es pot fer servir: %1: %2").arg(db_path, health.error));
    }
    return health;
}
