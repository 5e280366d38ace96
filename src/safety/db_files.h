#pragma once
// Whole-file work on database files: checked copies through the engine, names that never overwrite an earlier
// copy, and replacements that show either the old file or the complete new one, never a part of one.

#include "shell/outcome.h"

#include <QString>

#include <functional>

namespace SQLite {
class Database;
}

namespace safety {

// The result of an operation on files: success, or why it failed (the text for the error box and the log line).
// `file` is the file the operation wrote or kept, where it names one.
struct FileResult : Outcome {
    QString file;

    static FileResult success(const QString &file = QString()) { return {{true, QString()}, file}; }
    static FileResult failure(const QString &error) { return {{false, error}, QString()}; }
};

enum class Placement {
    Replace, // the copy takes the target's name, replacing a file there
    NewName, // the copy takes the target's name, or the first free "<base>_2.<ext>", "<base>_3.<ext>", ...
};

// Copies the database at `source` through the engine's backup (a consistent snapshot, whatever its journal holds)
// into a new file beside `target`, then puts it in place. With `keep_times` the copy takes the source's
// modification and access times. A copy that fails leaves no file of its own behind and `target` untouched.
// `file` of the result is the path the copy took. `adjust`, when given, changes the copy before anyone sees it (a
// failure it throws is the copy's failure).
FileResult copy_database(const QString &source, const QString &target, Placement placement, bool keep_times,
                         const std::function<void(SQLite::Database &)> &adjust = {});

// Why the database at `path` cannot be had for writing because another program holds it (after the usual wait for
// a lock), or nothing. Such a file is neither complete by itself nor the program's to replace or clear.
QString held_by_another_program(const QString &path);

// Keeps the database at `db_location` in `folder` under a new dated name (see dated_name), byte for byte with its
// file times, just before it is replaced: as a second name of the same file where the file system allows, otherwise
// as a copy. A file the engine cannot read as a database is kept byte for byte by a plain copy.
FileResult keep_aside(const QString &db_location, const QString &folder);

// After a replacement that failed: removes `kept` if it is a second name of the database still in place (it would
// change with it), so that what stays in the folder is a copy or nothing.
void forget_kept(const QString &kept, const QString &db_location);

// Whether `path` holds an SQLite 3 database that the engine opens and reads and that is sound by the start-up
// check's rule (db_soundness: undamaged, the program's tables as tables with their columns, no trigger on them). With
// `add_missing_tables` the three tables of the time database are then created where missing.
FileResult check_database(const QString &path, bool add_missing_tables);

// True when both databases hold the same schema and the same rows; false when they differ or either cannot be read.
bool same_content(const QString &a, const QString &b);

// A name for a new file beside `target` that nothing uses yet.
QString temp_beside(const QString &target);

// `path`, or when a file is there, the first of "<base>_2.<ext>", "<base>_3.<ext>", ... that is free.
QString free_name(const QString &path);

// "<base>_YYYY-MM-DD_HH-MM-SS.<ext>" in `folder` by the program's clock (a free variant of it when taken), for a
// database file named `file_name` kept aside.
QString dated_name(const QString &folder, const QString &file_name);

// Renames `from` over `to`, replacing it; fails with the reason.
Outcome replace_file(const QString &from, const QString &to);

// Renames `from` to `to` only if nothing is at `to`; fails with the reason ("<to> already exists" when taken).
Outcome place_new(const QString &from, const QString &to);

// Removes a file and the engine's side files (journal) a failed write may have left; errors are ignored.
void remove_quietly(const QString &path);

// A path for messages and the log: relative to the working directory where it lies below it.
QString shown_path(const QString &path);

} // namespace safety
