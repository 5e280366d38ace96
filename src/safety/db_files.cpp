#include "safety/db_files.h"

#include "db/db_health.h"
#include "db/db_manager.h"
#include "shell/clock.h"
#include "shell/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace safety {

namespace {

const QByteArray kSqliteMagic("SQLite format 3\0", 16);

bool exists_at(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Opens a database that must already exist. Read-write, so that the engine can roll back a transaction a crashed
// writer left in the journal before anything is read; the engine falls back to reading only for a write-protected
// file.
SQLite::Database open_existing(const QString &path)
{
    return sql::open_file(path, SQLite::OPEN_READWRITE);
}

bool same_values(SQLite::Statement &a, SQLite::Statement &b)
{
    const int columns = a.getColumnCount();
    if (columns != b.getColumnCount()) {
        return false;
    }
    for (int i = 0; i < columns; ++i) {
        const SQLite::Column x = a.getColumn(i);
        const SQLite::Column y = b.getColumn(i);
        if (x.getType() != y.getType()) {
            return false;
        }
        switch (x.getType()) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            if (x.getInt64() != y.getInt64()) {
                return false;
            }
            break;
        case SQLITE_FLOAT:
            if (x.getDouble() != y.getDouble()) {
                return false;
            }
            break;
        default: {
            const int size = x.getBytes();
            if (size != y.getBytes()) {
                return false;
            }
            const void *px = x.getBlob();
            const void *py = y.getBlob();
            if (size > 0 && std::memcmp(px, py, size_t(size)) != 0) {
                return false;
            }
        }
        }
    }
    return true;
}

// Steps both statements to their ends; true when they gave the same rows.
bool same_rows(SQLite::Statement &a, SQLite::Statement &b)
{
    for (;;) {
        const bool more_a = a.executeStep();
        const bool more_b = b.executeStep();
        if (more_a != more_b) {
            return false;
        }
        if (!more_a) {
            return true;
        }
        if (!same_values(a, b)) {
            return false;
        }
    }
}

QString quoted_name(const QString &name)
{
    QString inner = name;
    return QLatin1Char('"') + inner.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

FileResult copy_database(const QString &source, const QString &target, Placement placement, bool keep_times,
                         const std::function<void(SQLite::Database &)> &adjust)
{
    const QFileInfo info(source);
    if (!info.exists()) {
        return FileResult::failure(QStringLiteral("%1: no such file").arg(shown_path(source)));
    }
    // Taken before the engine reads the file, which may change its access time.
    const QDateTime modified = info.lastModified();
    const QDateTime accessed = info.lastRead();

    const QString part = temp_beside(target);
    auto failed = [&part](const QString &why) {
        remove_quietly(part);
        return FileResult::failure(why);
    };
    QString why;
    try {
        SQLite::Database from = open_existing(source);
        SQLite::Database to(sql::utf8(part), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // A file nobody else sees yet needs no rollback journal; the engine still syncs it at the end.
        to.exec("PRAGMA journal_mode=OFF");
        SQLite::Backup backup(to, from);
        // All pages in one step: one read transaction on the source, so the copy is one consistent state.
        const int rc = backup.executeStep(-1);
        if (rc != SQLITE_DONE) {
            why = sql::engine_text(rc);
        } else if (adjust) {
            adjust(to);
        }
    } catch (const std::exception &e) {
        why = sql::failure_reason(e);
    }
    // Both connections are closed here, so the part can go.
    if (!why.isEmpty()) {
        return failed(QStringLiteral("%1 cannot be copied to %2: %3").arg(shown_path(source), shown_path(target), why));
    }

    if (keep_times) {
        QFile copy(part);
        if (!copy.open(QIODevice::ReadWrite) || !copy.setFileTime(modified, QFileDevice::FileModificationTime) ||
            !copy.setFileTime(accessed, QFileDevice::FileAccessTime)) {
            return failed(
                QStringLiteral("%1: the file times cannot be set: %2").arg(shown_path(target), copy.errorString()));
        }
    }

    if (placement == Placement::Replace) {
        if (const Outcome replaced = replace_file(part, target); !replaced) {
            return failed(replaced.error);
        }
        return FileResult::success(target);
    }
    // Another program may take the free name in between; then the next one is tried.
    Outcome placed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = free_name(target);
        placed = place_new(part, name);
        if (placed) {
            return FileResult::success(name);
        }
        if (!exists_at(name)) {
            break;
        }
    }
    return failed(placed.error);
}

QString held_by_another_program(const QString &path)
{
    // The engine's own test of the write lock. Opening reads the file's header, which must not change the time the
    // file was last read: a copy taken next carries it. A write that is only a moment long is waited for, as long as
    // the program waits for a lock elsewhere.
    const QDateTime read = QFileInfo(path).lastRead();
    sqlite3 *db = nullptr;
    bool held = false;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        for (;;) {
            sqlite3_file *file = nullptr;
            int reserved = 0;
            held = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
                   file->pMethods && file->pMethods->xCheckReservedLock(file, &reserved) == SQLITE_OK && reserved;
            if (!held || std::chrono::steady_clock::now() >= until) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    sqlite3_close(db);
    if (read.isValid() && QFileInfo(path).lastRead() != read) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            file.setFileTime(read, QFileDevice::FileAccessTime);
        }
    }
    if (!held) {
        return {};
    }
    return QStringLiteral("%1 is in use by another program").arg(shown_path(path));
}

FileResult keep_aside(const QString &db_location, const QString &folder)
{
    std::error_code ec;
    fs::create_directories(native_path(folder), ec);
    if (ec) {
        return FileResult::failure(
            QStringLiteral("the folder %1 cannot be created: %2").arg(shown_path(folder), system_text(ec)));
    }
    const QString target = dated_name(folder, QFileInfo(db_location).fileName());

    // The file is about to be replaced, not written again: a second name for it keeps it whole, byte for byte and
    // at no cost. The engine reads it first, which rolls back any transaction a crashed writer left in its journal,
    // so that the file is complete by itself.
    bool settled = false;
    try {
        SQLite::Database db = open_existing(db_location);
        SQLite::Statement(db, "SELECT count(*) FROM sqlite_master").executeStep();
        settled = true;
    } catch (const std::exception &) {
    }
    if (settled) {
        const QString name = free_name(target);
        fs::create_hard_link(native_path(db_location), native_path(name), ec);
        if (!ec) {
            return FileResult::success(name);
        }
    }

    // Where links cannot be had, a copy.
    FileResult kept = copy_database(db_location, target, Placement::NewName, true);
    if (kept || settled) {
        return kept;
    }
    // A damaged file is what an import is often meant to mend; the engine cannot copy it, so its bytes are kept.
    const QString part = temp_beside(target);
    fs::copy_file(native_path(db_location), native_path(part), ec);
    QString error;
    if (ec) {
        error = QStringLiteral("%1: %2").arg(shown_path(db_location), system_text(ec));
    } else {
        const QString name = free_name(target);
        const Outcome placed = place_new(part, name);
        if (placed) {
            return FileResult::success(name);
        }
        error = placed.error;
    }
    remove_quietly(part);
    return FileResult::failure(error);
}

void forget_kept(const QString &kept, const QString &db_location)
{
    std::error_code ec;
    if (!kept.isEmpty() && fs::equivalent(native_path(kept), native_path(db_location), ec)) {
        fs::remove(native_path(kept), ec);
    }
}

FileResult check_database(const QString &path, bool add_missing_tables)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return FileResult::failure(QStringLiteral("%1: %2").arg(shown_path(path), file.errorString()));
    }
    const QByteArray header = file.read(kSqliteMagic.size());
    file.close();
    if (header != kSqliteMagic) {
        return FileResult::failure(QStringLiteral("%1: not an SQLite 3 database").arg(shown_path(path)));
    }
    try {
        SQLite::Database db = open_existing(path);
        if (const QString reason = db_soundness(db); !reason.isEmpty()) {
            return FileResult::failure(QStringLiteral("%1: %2").arg(shown_path(path), reason));
        }
        if (add_missing_tables) {
            Connexio::sql_table(db);
        }
    } catch (const std::exception &e) {
        return FileResult::failure(QStringLiteral("%1: %2").arg(shown_path(path), sql::failure_reason(e)));
    }
    return FileResult::success(path);
}

bool same_content(const QString &a, const QString &b)
{
    try {
        SQLite::Database da = open_existing(a);
        SQLite::Database db = open_existing(b);
        // One read transaction on each, so that both are read as one state each.
        da.exec("BEGIN");
        db.exec("BEGIN");
        const char *const schema = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name";
        SQLite::Statement sa(da, schema);
        SQLite::Statement sb(db, schema);
        if (!same_rows(sa, sb)) {
            return false;
        }
        SQLite::Statement tables(da, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                     "'sqlite\\_%' ESCAPE '\\' ORDER BY name");
        while (tables.executeStep()) {
            const std::string query =
                sql::utf8(QStringLiteral("SELECT * FROM ") + quoted_name(sql::column_text(tables.getColumn(0))));
            SQLite::Statement ra(da, query);
            SQLite::Statement rb(db, query);
            if (!same_rows(ra, rb)) {
                return false;
            }
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString temp_beside(const QString &target)
{
    for (;;) {
        QString name =
            target + QStringLiteral(".part-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!exists_at(name) && !exists_at(name + QLatin1String("-journal"))) {
            return name;
        }
    }
}

QString free_name(const QString &path)
{
    if (!exists_at(path)) {
        return path;
    }
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        QString name = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix));
        if (!exists_at(name)) {
            return name;
        }
    }
}

QString dated_name(const QString &folder, const QString &file_name)
{
    const QFileInfo info(file_name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stamp = Clock::now().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return free_name(QDir(folder).filePath(info.completeBaseName() + QLatin1Char('_') + stamp + suffix));
}

Outcome replace_file(const QString &from, const QString &to)
{
    std::error_code ec;
    fs::rename(native_path(from), native_path(to), ec);
    if (ec) {
        return Outcome::failure(QStringLiteral("%1 cannot be replaced: %2").arg(shown_path(to), system_text(ec)));
    }
    return Outcome::success();
}

Outcome place_new(const QString &from, const QString &to)
{
    // A second name for the file fails when the name is taken, so nothing there is ever replaced; the first name
    // then goes. File systems without links fall back to a look before the rename.
    std::error_code ec;
    fs::create_hard_link(native_path(from), native_path(to), ec);
    if (!ec) {
        fs::remove(native_path(from), ec);
        return Outcome::success();
    }
    if (ec != std::errc::file_exists && !exists_at(to)) {
        ec.clear();
        fs::rename(native_path(from), native_path(to), ec);
        if (!ec) {
            return Outcome::success();
        }
    }
    return Outcome::failure(exists_at(to)
                                ? QStringLiteral("%1 already exists").arg(shown_path(to))
                                : QStringLiteral("%1 cannot be written: %2").arg(shown_path(to), system_text(ec)));
}

void remove_quietly(const QString &path)
{
    std::error_code ec;
    for (const char *side : {"", "-journal", "-wal", "-shm"}) {
        fs::remove(native_path(path + QLatin1String(side)), ec);
    }
}

QString shown_path(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString relative = QDir::current().relativeFilePath(absolute);
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)) {
        return QDir::toNativeSeparators(absolute);
    }
    return QDir::toNativeSeparators(relative);
}

} // namespace safety
