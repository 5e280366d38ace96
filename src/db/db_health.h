#pragma once
// Whether the database file can be used at all, asked once at start-up so that a file the program cannot work with
// is told to the user instead of every later operation failing quietly into the log.

#include "db/db_manager.h"
#include "shell/outcome.h"

#include <QString>

// Whether the file can be used; `error` is why not, a short phrase for the error box and the log ("not an SQLite
// database", "locked by another program for more than 5 s", ...).
struct DbHealth : Outcome {
    // Only held by another program: the file itself is sound and may be used once the lock is gone.
    bool locked = false;

    DbHealth() { ok = true; }
};

// Checks the database file at `db_path` and its folder, without changing either of them:
// - the folder is created when missing (as the start-up does), and must accept new files (the engine puts its
//   journal beside the database; a missing database is created there on first use);
// - a missing file is fine: the first connection creates it;
// - an existing file must be a regular file, writable by its permission bits (a read-only file is refused even
//   when the process could write it anyway, as root can), start with the SQLite header and be as long as its header
//   says, open for writing, let a write transaction start within `lock_wait_ms`, and be sound by db_soundness.
// The file is opened read-write but never written: the write transaction is rolled back at once, and no table is
// created. (A journal left by a transaction that was cut off is rolled back by the engine when the file is opened,
// as any connection would do; that restores the file's last committed state.)
// Runs on the calling thread, which it blocks for at most `lock_wait_ms` (plus the quick check of the file). Logs
// "La base de dades no es pot fer servir: " followed by the path and the reason when the file cannot be used.
// By default it waits as long as every connection does (Connexio::lock_wait_ms).
DbHealth check_db_health(const QString &db_path, int lock_wait_ms = Connexio::lock_wait_ms());

// Whether the open database is one the program can work with, the one rule for the start-up check and for every file
// that is to take the live database's place (an import, a restore): PRAGMA quick_check finds nothing; each of the
// program's tables that exists is a table, not a view, and has the columns the program's statements name (the
// engine's own rule for names: letter case does not count); no trigger acts on those tables (it could refuse the
// program's writes or change what they write); and the program's own writes succeed on each of its tables, a missing
// one created first as the first connection creates it: two equal rows added, each updated and deleted by the `id`
// the engine gave it (a NOT NULL or CHECK constraint, a UNIQUE column, a strict table's column types, an `id` that is
// not the row's number all refuse them). Those writes are tried inside a savepoint that is always rolled back, so
// the file is left as it was; `db` must be open for writing. Empty when sound; otherwise why not, a short phrase
// ("damaged: ...", "`projectes` is a view, not a table", "the table `temps` refuses the program's writes: ...").
// Throws SQLite::Exception when the engine cannot read or lock the file.
QString db_soundness(SQLite::Database &db);
