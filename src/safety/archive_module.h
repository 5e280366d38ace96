#pragma once
// The archive's module: the export and the import of backup.h with libzip, loaded on first use. The program links
// archive_loader.cpp, whose functions of the same names load the module and call its table; tests and tools link
// backup.cpp itself.

#include "safety/backup.h"
#include "safety/db_files.h"

#include <QString>

#include <functional>

struct ArchiveModule {
    safety::FileResult (*export_database)(const QString &db_location, const QString &backup_path, ArchivePace pace);
    safety::FileResult (*import_database)(const QString &db_location, const QString &file_path,
                                          const std::function<void()> &before_change);
    safety::FileResult (*extract_for_import)(const QString &file_path, qint64 read_size);
    safety::FileResult (*place_import)(const QString &db_location, const QString &candidate,
                                       const std::function<void()> &before_change);
};
inline constexpr int kArchiveModuleVersion = 3;
