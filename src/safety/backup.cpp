#include "safety/backup.h"

#include "db/leftovers.h"
#include "shell/files.h"
#include "shell/log.h"
#include "shell/variables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

using safety::FileResult;

namespace {

const QString kTempFolder = QStringLiteral("temp_restore");
const QString kKeepFolder = QStringLiteral("Backup");
const QString kLegacyArchive = QStringLiteral("Orbalis_backup.zip");
const QString kLegacyMember = QStringLiteral("orbalisbd.db");
const QByteArray kSqliteMagic("SQLite format 3\0", 16);
// zlib's own default level; libzip would otherwise take the slowest, level 9.
constexpr zip_uint32_t kDeflateLevel = 6;
constexpr zip_uint32_t kQuickDeflateLevel = 1;

// libzip takes UTF-8 paths on Windows and the file system's encoding elsewhere.
QByteArray zip_path(const QString &path)
{
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString zip_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

struct ArchiveCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

FileResult failed_export(const QString &why)
{
    logger().error(QStringLiteral("Error en exportar la base de dades: %1").arg(why));
    return FileResult::failure(why);
}

FileResult failed_import(const QString &why)
{
    logger().error(QStringLiteral("Error en importar la base de dades: %1").arg(why));
    return FileResult::failure(why);
}

// Writes the one member `member` of the archive at `archive_path` to `target`. Nothing is written before the
// member's first bytes show the SQLite 3 header, nor when the member is larger than the free space of the target's
// folder. Reads the member to its end, so that libzip's CRC test runs, at most `read_size` bytes at a time, and
// never writes more than the size the archive declares for it. `target` gets the bytes only when all of them were
// read and checked; a refused member leaves nothing of its own in the folder.
FileResult extract_member(const QString &archive_path, const QString &member, const QString &target, qint64 read_size)
{
    const QString shown = safety::shown_path(archive_path);
    int code = 0;
    const Archive archive(zip_open(zip_path(archive_path).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        if (code == ZIP_ER_NOZIP) {
            return FileResult::failure(QStringLiteral("%1 is not a ZIP archive").arg(shown));
        }
        return FileResult::failure(QStringLiteral("%1: %2").arg(shown, zip_error_text(code)));
    }

    // The whole name, exact and case-sensitive: a member of that name inside a folder is not it.
    const zip_int64_t index = zip_name_locate(archive.get(), member.toUtf8().constData(), 0);
    if (index < 0) {
        return FileResult::failure(QStringLiteral("%1 holds no member \"%2\"").arg(shown, member));
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        return FileResult::failure(
            QStringLiteral("%1: %2: %3").arg(shown, member, QString::fromLocal8Bit(zip_strerror(archive.get()))));
    }
    const QString encrypted = QStringLiteral("%1: the member \"%2\" is encrypted").arg(shown, member);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        return FileResult::failure(encrypted);
    }
    const QString folder = QFileInfo(target).absolutePath();
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && stat.size > zip_uint64_t(storage.bytesAvailable())) {
        return FileResult::failure(QStringLiteral("%1: the member \"%2\" takes %3 bytes, more than the %4 bytes free "
                                                  "in %5")
                                       .arg(shown, member)
                                       .arg(stat.size)
                                       .arg(storage.bytesAvailable())
                                       .arg(safety::shown_path(folder)));
    }
    zip_file_t *entry = zip_fopen_index(archive.get(), zip_uint64_t(index), 0);
    if (!entry) {
        zip_error_t *error = zip_get_error(archive.get());
        if (zip_error_code_zip(error) == ZIP_ER_NOPASSWD) {
            return FileResult::failure(encrypted);
        }
        return FileResult::failure(
            QStringLiteral("%1: %2: %3").arg(shown, member, QString::fromLocal8Bit(zip_error_strerror(error))));
    }

    // Opened once the header has been seen.
    std::optional<QSaveFile> out;
    std::vector<char> buffer(size_t(std::max<qint64>(read_size, kSqliteMagic.size())));
    QByteArray head;
    zip_uint64_t total = 0;
    QString why;
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
        if (n < 0) {
            // The error belongs to the open member and goes with it.
            why = QStringLiteral("%1: %2: %3")
                      .arg(shown, member, QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(entry))));
            break;
        }
        if (n == 0) {
            if (total != stat.size) {
                why = QStringLiteral("%1: the member \"%2\" is shorter than the archive says").arg(shown, member);
            } else if (!out) {
                why = QStringLiteral("%1: the member \"%2\" is not an SQLite 3 database").arg(shown, member);
            }
            break;
        }
        if (zip_uint64_t(n) > stat.size - total) {
            why = QStringLiteral("%1: the member \"%2\" is longer than the archive says").arg(shown, member);
            break;
        }
        total += zip_uint64_t(n);
        const char *data = buffer.data();
        qint64 size = n;
        if (!out) {
            head.append(data, qsizetype(n));
            if (head.size() < kSqliteMagic.size()) {
                continue;
            }
            if (!head.startsWith(kSqliteMagic)) {
                why = QStringLiteral("%1: the member \"%2\" is not an SQLite 3 database").arg(shown, member);
                break;
            }
            out.emplace(target);
            if (!out->open(QIODevice::WriteOnly)) {
                why = QStringLiteral("%1: %2").arg(safety::shown_path(target), out->errorString());
                break;
            }
            data = head.constData();
            size = head.size();
        }
        if (out->write(data, size) != size) {
            why = QStringLiteral("%1: %2").arg(safety::shown_path(target), out->errorString());
            break;
        }
        head.clear();
    }
    const int closed = zip_fclose(entry);
    if (why.isEmpty() && closed != 0) {
        why = QStringLiteral("%1: %2: %3").arg(shown, member, zip_error_text(closed));
    }
    if (!why.isEmpty()) {
        if (out) {
            out->cancelWriting();
        }
        return FileResult::failure(why);
    }
    if (!out->commit()) {
        return FileResult::failure(QStringLiteral("%1: %2").arg(safety::shown_path(target), out->errorString()));
    }
    return FileResult::success(target);
}

} // namespace

FileResult export_database(const QString &db_location, const QString &backup_path, ArchivePace pace)
{
    const QFileInfo live(db_location);
    if (!live.exists()) {
        return failed_export(QStringLiteral("%1: no such file").arg(safety::shown_path(db_location)));
    }
    const QDateTime modified = live.lastModified();
    // A kill before the end leaves a copy of the database, and beside the target the folder the archive is written
    // in, whose name the note keeps: the next start removes them, and nothing else there.
    PendingWrite pending(backup_path);

    // The archive holds a copy taken through the engine, never the file itself while a journal may belong to it.
    // libzip reads its source only when the archive is closed, so the copy lives until then.
    const QString snapshot = safety::temp_beside(db_location);
    struct Remove {
        QString path;
        ~Remove() { safety::remove_quietly(path); }
    } remove{snapshot};
    const FileResult copy = safety::copy_database(db_location, snapshot, safety::Placement::Replace, false);
    if (!copy) {
        return failed_export(copy.error);
    }

    const QString shown = safety::shown_path(backup_path);
    // libzip writes its own temporary beside the file it writes, of a name the program does not choose: the archive
    // is written in a folder of the program's own beside the target, and renamed over the target once complete.
    const Temporary folder = pending.new_folder();
    if (!folder) {
        return failed_export(QStringLiteral("%1: %2").arg(shown, folder.error));
    }
    struct RemoveFolder {
        QString path;
        ~RemoveFolder() { QDir(path).removeRecursively(); }
    } remove_folder{folder.path};
    const QString written = QDir(folder.path).filePath(QFileInfo(backup_path).fileName());
    int code = 0;
    Archive archive(zip_open(zip_path(written).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!archive) {
        return failed_export(QStringLiteral("%1: %2").arg(shown, zip_error_text(code)));
    }
    auto archive_error = [&]() {
        return failed_export(QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(zip_strerror(archive.get()))));
    };
    zip_error_t error;
    zip_error_init(&error);
    // Length -1: the whole file.
    zip_source_t *source = zip_source_file_create(zip_path(snapshot).constData(), 0, -1, &error);
    if (!source) {
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return failed_export(QStringLiteral("%1: %2").arg(safety::shown_path(db_location), text));
    }
    zip_error_fini(&error);
    const zip_int64_t index =
        zip_file_add(archive.get(), live.fileName().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return archive_error();
    }
    if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE,
                                 pace == ArchivePace::Quick ? kQuickDeflateLevel : kDeflateLevel) != 0 ||
        zip_file_set_mtime(archive.get(), zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0) != 0) {
        return archive_error();
    }
    if (zip_close(archive.get()) != 0) {
        return archive_error();
    }
    (void)archive.release(); // zip_close freed it
    namespace fs = std::filesystem;
    const fs::path from = native_path(written);
    const fs::path to = native_path(backup_path);
    std::error_code ec;
    // A file that is replaced keeps who may read it.
    const fs::file_status old = fs::status(to, ec);
    if (!ec && fs::is_regular_file(old)) {
        fs::permissions(from, old.permissions(), ec);
    }
    ec.clear();
    fs::rename(from, to, ec);
    if (ec) {
        return failed_export(QStringLiteral("%1: %2").arg(shown, system_text(ec)));
    }
    return FileResult::success(backup_path);
}

FileResult extract_for_import(const QString &file_path, qint64 read_size)
{
    if (!QDir().mkpath(kTempFolder)) {
        return failed_import(QStringLiteral("the folder %1 cannot be created").arg(kTempFolder));
    }
    const QString name = variables().nom_bd;
    const QString member = QFileInfo(file_path).fileName() == kLegacyArchive ? kLegacyMember : name;
    // Whatever the member is called, it is written under the one name the folder is used with.
    const QString candidate = QDir(kTempFolder).filePath(name);
    // What an earlier import left is not the member of this one.
    safety::remove_quietly(candidate);

    const FileResult extracted = extract_member(file_path, member, candidate, read_size);
    if (!extracted) {
        return failed_import(extracted.error);
    }
    const FileResult accepted = safety::check_database(candidate, true);
    if (!accepted) {
        safety::remove_quietly(candidate);
        return failed_import(accepted.error);
    }
    return FileResult::success(candidate);
}

FileResult place_import(const QString &db_location, const QString &candidate,
                        const std::function<void()> &before_change)
{
    // A database another program is writing is left to it, and nothing of this program's is stopped for it.
    const QString held = QFileInfo::exists(db_location) ? safety::held_by_another_program(db_location) : QString();
    if (!held.isEmpty()) {
        QDir(kTempFolder).removeRecursively();
        return failed_import(held);
    }
    // From here on the database changes: what is still to go into it goes now, into the file that is kept.
    if (before_change) {
        before_change();
    }
    QString kept;
    if (QFileInfo::exists(db_location)) {
        const FileResult keep = keep_aside_as_archive(db_location, kKeepFolder);
        if (!keep) {
            return failed_import(QStringLiteral("the database in use cannot be kept: %1").arg(keep.error));
        }
        kept = keep.file;
        logger().info(QStringLiteral("Base de dades desada abans d'importar: %1").arg(safety::shown_path(kept)));
    } else {
        // Journal files without their database would be taken as the new one's.
        safety::remove_quietly(db_location);
    }

    if (const Outcome renamed = safety::replace_file(candidate, db_location); !renamed) {
        // Across file systems a rename cannot be had: a copy beside the database is put in place instead.
        const FileResult copy = safety::copy_database(candidate, db_location, safety::Placement::Replace, false);
        if (!copy) {
            forget_kept_archive(kept, db_location);
            return failed_import(renamed.error + QLatin1String("; ") + copy.error);
        }
    }
    QDir(kTempFolder).removeRecursively();
    return FileResult::success(kept);
}

FileResult import_database(const QString &db_location, const QString &file_path,
                           const std::function<void()> &before_change)
{
    FileResult candidate = extract_for_import(file_path);
    if (!candidate) {
        return candidate;
    }
    return place_import(db_location, candidate.file, before_change);
}
