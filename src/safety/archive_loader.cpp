// The program's archive export and import: the archive's module is loaded at the first call, and a
// module that cannot be loaded is the operation's failure, with its reason, for the caller to tell.

#include "safety/archive_module.h"
#include "safety/backup.h"

#include "shell/log.h"
#include "shell/module.h"

namespace {

// Gives the module's function table, or null with the reason in `error`, which stays untouched on
// success.
const ArchiveModule *archive_module(QString *error)
{
    // The version is what makes the cast below valid: the module's entry point hands out its table
    // only for the version it was built with, so a changed ArchiveModule needs a new number.
    const ModuleLoad load =
        load_module(QStringLiteral(VELTRUM_ARCHIVE_MODULE), QStringLiteral("the archive"), kArchiveModuleVersion);
    if (!load.table) {
        *error = load.error;
    }
    return static_cast<const ArchiveModule *>(load.table);
}

} // namespace

safety::FileResult export_database(const QString &db_location, const QString &backup_path, ArchivePace pace)
{
    QString error;
    if (const ArchiveModule *module = archive_module(&error)) {
        return module->export_database(db_location, backup_path, pace);
    }
    // Logged here because the module's own export, which logs its failures itself, was never
    // reached.
    logger().error(QStringLiteral("Error en exportar la base de dades: %1").arg(error));
    return safety::FileResult::failure(error);
}

// When the module cannot be loaded, `before_change` is not called and the database stays as it
// was.
safety::FileResult import_database(const QString &db_location, const QString &file_path,
                                   const std::function<void()> &before_change)
{
    QString error;
    if (const ArchiveModule *module = archive_module(&error)) {
        return module->import_database(db_location, file_path, before_change);
    }
    logger().error(QStringLiteral("Error en importar la base de dades: %1").arg(error));
    return safety::FileResult::failure(error);
}

safety::FileResult extract_for_import(const QString &file_path, qint64 read_size)
{
    QString error;
    if (const ArchiveModule *module = archive_module(&error)) {
        return module->extract_for_import(file_path, read_size);
    }
    // The same log text as for a whole import, of which this is the first half.
    logger().error(QStringLiteral("Error en importar la base de dades: %1").arg(error));
    return safety::FileResult::failure(error);
}

// Takes the file that extract_for_import returned; if loading fails here, that candidate stays in
// its folder, since only the module's function clears it away.
safety::FileResult place_import(const QString &db_location, const QString &candidate,
                                const std::function<void()> &before_change)
{
    QString error;
    if (const ArchiveModule *module = archive_module(&error)) {
        return module->place_import(db_location, candidate, before_change);
    }
    logger().error(QStringLiteral("Error en importar la base de dades: %1").arg(error));
    return safety::FileResult::failure(error);
}
