#pragma once
// The database archive: the live database saved into a ZIP archive of one deflated member, and put back from one.

#include "safety/db_files.h"

#include <QString>

#include <functional>

// Writes the archive at `backup_path` (created, or replaced whole once complete) with one deflated member named
// after the last path component of `db_location`, holding a consistent copy of that database and carrying its
// modification time. A failure is logged; its reason is in the result. `Quick` deflates at the fastest level, for a
// copy the program keeps aside while the user waits; the archive is the same kind, a little larger.
enum class ArchivePace { Small, Quick };
safety::FileResult export_database(const QString &db_location, const QString &backup_path,
                                   ArchivePace pace = ArchivePace::Small);

// The bytes the import reads from the archive at a time.
inline constexpr qint64 kExtractReadSize = 1 << 20;

// Replaces the database at `db_location` by the one the archive at `file_path` carries: extract_for_import, then
// place_import. On any failure the live database is left as it was; the failure is logged and its reason is in the
// result. The result's `file` is the live database as it was kept aside, empty when there was none.
safety::FileResult import_database(const QString &db_location, const QString &file_path,
                                   const std::function<void()> &before_change = {});

// The first half of an import, which touches no database in use and may run on any thread: the member
// "veltrumbd.db" at the archive's root, or "orbalisbd.db" when the archive's file name is "Orbalis_backup.zip", is
// extracted to "temp_restore" in the working directory as "veltrumbd.db" and must be a sound SQLite 3 database
// (db_soundness); missing tables are then added to it. A member that does not begin with the SQLite 3 header, or
// that is larger than the free space in "temp_restore", is refused before anything is written; a refused member
// leaves no file behind. The result's `file` is the extracted database. Failures are logged.
safety::FileResult extract_for_import(const QString &file_path, qint64 read_size = kExtractReadSize);

// The second half, on the thread that works with the database. A live database another program is writing is
// refused and nothing else happens. Otherwise `before_change` runs (the last chance to write into the database being
// replaced); then the live database is kept in "Backup" as an archive the import takes back (keep_aside_as_archive;
// the result's `file`, empty when there was no live database), which is logged; then `candidate` takes its place and
// "temp_restore" is removed. On failure the live database is left as it was.
safety::FileResult place_import(const QString &db_location, const QString &candidate,
                                const std::function<void()> &before_change = {});

// Keeps the database at `db_location` in `folder` just before the program replaces it on its own, in a form its own
// menu can put back: an archive as the export writes it, named "<base>_YYYY-MM-DD_HH-MM-SS.zip" by the program's
// clock (a free variant when taken); never while another program holds it. A file that is not a sound database,
// which no import would take back, is kept byte for byte under the same dated name with its own extension. `file` of
// the result is what was kept.
safety::FileResult keep_aside_as_archive(const QString &db_location, const QString &folder);

// After a replacement that failed, with the database still in place: removes what keep_aside_as_archive kept of it
// where that is only a second copy of the file in place.
void forget_kept_archive(const QString &kept, const QString &db_location);
