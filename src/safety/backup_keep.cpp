// The database kept aside as an archive before the program replaces it. Built with the program itself as well as
// into the archive's module: it calls the archive only through export_database, so that a damaged file, which is
// kept byte for byte, is kept even when the module cannot be loaded.

#include "safety/backup.h"

#include "shell/files.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using safety::FileResult;

FileResult keep_aside_as_archive(const QString &db_location, const QString &folder)
{
    // A file another program is writing is neither complete by itself nor the program's to replace.
    const QString held = safety::held_by_another_program(db_location);
    if (!held.isEmpty()) {
        return FileResult::failure(held);
    }
    // Damaged or foreign bytes are kept as they are: no import would take them back, and they may still be mended.
    if (!safety::check_database(db_location, false)) {
        return safety::keep_aside(db_location, folder);
    }
    if (!QDir().mkpath(folder)) {
        return FileResult::failure(QStringLiteral("the folder %1 cannot be created").arg(safety::shown_path(folder)));
    }
    const QString name = QFileInfo(db_location).completeBaseName() + QLatin1String(".zip");
    const QString target = safety::dated_name(folder, name);
    // The user waits for it: the fastest deflate level.
    FileResult archive = export_database(db_location, target, ArchivePace::Quick);
    if (!archive) {
        return archive;
    }
    return FileResult::success(target);
}

void forget_kept_archive(const QString &kept, const QString &db_location)
{
    if (kept.endsWith(QLatin1String(".zip"))) {
        std::error_code ec;
        std::filesystem::remove(native_path(kept), ec);
        return;
    }
    safety::forget_kept(kept, db_location);
}
