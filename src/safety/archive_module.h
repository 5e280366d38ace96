#pragma once
// The archive's module: export_database and import_database (backup.h) with libzip, loaded on first use. The
// program links archive_loader.cpp, whose export_database and import_database load the module and call its
// table; tests and tools link backup.cpp itself.

#include "safety/db_files.h"

#include <QString>

struct ArchiveModule {
    safety::FileResult (*export_database)(const QString &db_location, const QString &backup_path);
    safety::FileResult (*import_database)(const QString &db_location, const QString &file_path);
};
inline constexpr int kArchiveModuleVersion = 1;
