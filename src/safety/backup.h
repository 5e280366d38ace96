#pragma once
// The database archive: the live database saved into a ZIP archive of one deflated member, and put back from one.

#include "safety/db_files.h"

#include <QString>

#include <functional>

// Writes the archive at `backup_path` (created, or replaced whole once complete) with one deflated member named
// after the last path component of `db_location`, holding a consistent copy of that database and carrying its
// modification time. A failure is logged; its reason is in the result.
safety::FileResult export_database(const QString &db_location, const QString &backup_path);

// Replaces the database at `db_location` by the one the archive at `file_path` carries: the member "veltrumbd.db"
// at the archive's root, or "orbalisbd.db" when the archive's file name is "Orbalis_backup.zip". The member is
// extracted to "temp_restore" in the working directory and must be a sound SQLite 3 database; missing tables are
// added to it. Once the member is accepted `before_change` runs (the last chance to write into the database being
// replaced); then the live database is kept in "Backup" as an archive the import takes back (keep_aside_as_archive;
// the result's `file`, empty when there was no live database), which is logged. On any failure the live database is
// left as it was; the failure is logged and its reason is in the result.
safety::FileResult import_database(const QString &db_location, const QString &file_path,
                                   const std::function<void()> &before_change = {});
