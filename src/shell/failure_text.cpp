#include "shell/failure_text.h"

#include <QLatin1StringView>

#include <iterator>

namespace {

struct Wording {
    FailureCause cause;
    const char *words; // found anywhere in the failure's text, in any letter case
};

// In this order: a text that names two causes ("disk I/O error" after "database is locked") takes the first.
const Wording kWordings[] = {
    // A part of the program that cannot be loaded is told as it stands, whatever the system's reason: only its own
    // words say which part is missing and that the program must be installed again.
    {FailureCause::Other, "part of the program"},
    // SQLite: SQLITE_BUSY and SQLITE_LOCKED; Windows: a file another program holds open.
    {FailureCause::Locked, "database is locked"},
    {FailureCause::Locked, "database table is locked"},
    {FailureCause::Locked, "being used by another process"},
    {FailureCause::Locked, "locked a portion of the file"},
    {FailureCause::Locked, "locked by another program"},
    // SQLite: SQLITE_FULL; the system (ENOSPC, EDQUOT) as strerror and as Windows words it.
    {FailureCause::DiskFull, "database or disk is full"},
    {FailureCause::DiskFull, "no space left on device"},
    {FailureCause::DiskFull, "disk quota exceeded"},
    {FailureCause::DiskFull, "not enough space on the disk"},
    {FailureCause::DiskFull, "disk is full"},
    // The archive reader: a member larger than the free space.
    {FailureCause::DiskFull, "bytes free in"},
    // The system (EACCES, EPERM, EROFS) and Windows; SQLite: SQLITE_READONLY.
    {FailureCause::NoPermission, "permission denied"},
    {FailureCause::NoPermission, "operation not permitted"},
    {FailureCause::NoPermission, "read-only file system"},
    {FailureCause::NoPermission, "access is denied"},
    {FailureCause::NoPermission, "attempt to write a readonly database"},
    // libzip: ZIP_ER_NOZIP; the program's own archive reader.
    {FailureCause::NotZip, "not a zip archive"},
    // SQLite: SQLITE_NOTADB; the program's own database checks.
    {FailureCause::NotDatabase, "file is not a database"},
    {FailureCause::NotDatabase, "not an sqlite 3 database"},
    {FailureCause::NotDatabase, "not an sqlite database"},
    // The archive reader: no member of the database's name.
    {FailureCause::NoDatabaseInArchive, "holds no member"},
    // The program's own checks of the database folder; the system (ENOTDIR).
    {FailureCause::NotAFolder, "is not a folder"},
    {FailureCause::NotAFolder, "not a directory"},
    // The program's own copies; the system (ENOENT) and Windows.
    {FailureCause::NoSuchFile, "no such file"},
    {FailureCause::NoSuchFile, "cannot find the file"},
    {FailureCause::NoSuchFile, "cannot find the path"},
    // The program's own replacements that keep what is there; the system (EEXIST) and Windows.
    {FailureCause::AlreadyExists, "already exists"},
    {FailureCause::AlreadyExists, "file exists"},
    // The program's own folders, when the system's reason is none of the above.
    {FailureCause::FolderNotMade, "cannot be created"},
};

} // namespace

FailureCause failure_cause(const QString &error)
{
    for (const Wording &wording : kWordings) {
        if (error.contains(QLatin1StringView(wording.words), Qt::CaseInsensitive)) {
            return wording.cause;
        }
    }
    return FailureCause::Other;
}

QString failure_cause_key(FailureCause cause)
{
    switch (cause) {
    case FailureCause::Locked:
        return QStringLiteral("err_motiu_en_us");
    case FailureCause::DiskFull:
        return QStringLiteral("err_motiu_disc_ple");
    case FailureCause::NotZip:
        return QStringLiteral("err_motiu_no_zip");
    case FailureCause::NotDatabase:
        return QStringLiteral("err_motiu_no_bd");
    case FailureCause::NoPermission:
        return QStringLiteral("err_motiu_permis");
    case FailureCause::NoDatabaseInArchive:
        return QStringLiteral("err_motiu_sense_bd");
    case FailureCause::NotAFolder:
        return QStringLiteral("err_motiu_no_carpeta");
    case FailureCause::NoSuchFile:
        return QStringLiteral("err_motiu_no_existeix");
    case FailureCause::AlreadyExists:
        return QStringLiteral("err_motiu_ja_existeix");
    case FailureCause::FolderNotMade:
        return QStringLiteral("err_motiu_carpeta");
    case FailureCause::Other:
        break;
    }
    return QString();
}

QString failure_text(const TextTable &texts, const QString &error)
{
    const QString key = failure_cause_key(failure_cause(error));
    if (key.isEmpty() || !texts.contains(key)) {
        return error;
    }
    return texts.get(key);
}
