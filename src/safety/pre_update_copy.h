#pragma once
// The pre-update copy: the database copied to "Backup/backup_temp.db" before the download page opens, and put back
// over the database at the next start.

#include "safety/boxes.h"
#include "safety/db_files.h"
#include "shell/outcome.h"
#include "shell/texts.h"

#include <QString>

// "Backup/backup_temp.db".
QString pre_update_copy_path();

// "Backup/backup_temp.version": the version of the program that made the pending copy (one line).
QString pre_update_version_path();

// Copies the live database to the pre-update copy, replacing an earlier copy only once the new one is complete, with
// the database's file times, and records the program's version beside it. When the version cannot be recorded the
// copy is removed and that is the failure.
safety::FileResult make_pre_update_copy();

// Makes the pre-update copy and tells how it went: information not_copia_seguretat_text, or error
// not_err_copia_seguretat_text (e). With `opcio` 2 then opens `urlact`, whether the copy succeeded or not.
void fer_copia_seguretat(int opcio, const TextTable &texts, const Boxes &boxes);

enum class RestoreEnd {
    NotPending, // the step already ran in this process
    NoCopy,     // no pre-update copy: nothing to do
    Restored,   // the copy replaced the database and is gone
    Kept,       // as Restored, after the database, which had changed since the copy, was kept aside (`kept`)
    Dropped,    // no update ran since the copy, which the database still equals: the copy is gone
    SetAside,   // no update ran since the copy: the database stays, the copy was kept as an archive (`kept`)
    Failed,     // nothing replaced; `error` says why
};

// How the restore step ended: ok unless Failed, when `error` says why.
struct RestoreResult : Outcome {
    RestoreEnd end = RestoreEnd::NotPending;
    QString kept; // where the changed database was kept

    RestoreResult() { ok = true; }
};

// The start-up restore step: once per process (run-time flag bd_temp), puts a pending pre-update copy back over the
// database when an update ran since it was made (the version recorded beside it is not this program's), when it has
// no recorded version (made by an earlier version of the program), or when the database is missing or not sound.
// A database that differs from the copy is first kept in "Backup" (keep_aside_as_archive, logged). Otherwise the
// database in use stays: the copy is removed, after it was kept in "Backup" as an archive the import takes back
// ("backup_temp_<date>.zip", logged) where it differs from the database. The copy and its note are removed only
// after the copy replaced the database or was kept; a copy that is not a sound database is not put back but set
// aside under a dated name. Failures are logged.
RestoreResult restore_pre_update_copy();

// The restore step with its boxes: information not_restaura_copia_text (fitxer) when the database was kept aside,
// error not_err_restaura_copia_text (e) when the step failed, nothing otherwise.
RestoreResult restore_step(const TextTable &texts, const Boxes &boxes);
