#pragma once
// Whether the database file can be used at all, asked once at start-up so that a file the program cannot work with
// is told to the user instead of every later operation failing quietly into the log.

#include "db/db_manager.h"

#include <QString>

struct DbHealth {
    bool ok = true;
    // Why the file cannot be used, a short phrase for the error box and the log ("not an SQLite database",
    // "locked by another program for more than 5 s", ...). Empty when ok.
    QString reason;
    // Only held by another program: the file itself is sound and may be used once the lock is gone.
    bool locked = false;
};

// Checks the database file at `db_path` and its folder, without changing either of them:
// - the folder is created when missing (as the start-up does), and must accept new files (the engine puts its
//   journal beside the database; a missing database is created there on first use);
// - a missing file is fine: the first connection creates it;
// - an existing file must be a regular file, writable by its permission bits (a read-only file is refused even
//   when the process could write it anyway, as root can), start with the SQLite header and be as long as its header
//   says, open for writing, let a write transaction start within `lock_wait_ms`, pass PRAGMA quick_check, and have
//   the columns the program uses in each of its tables that exists.
// The file is opened read-write but never written: the write transaction is rolled back at once, and no table is
// created. (A journal left by a transaction that was cut off is rolled back by the engine when the file is opened,
// as any connection would do; that restores the file's last committed state.)
// Runs on the calling thread, which it blocks for at most `lock_wait_ms` (plus the quick check of the file). Logs
// "La base de dades no es pot fer servir: " followed by the path and the reason when the file cannot be used.
// By default it waits as long as every connection does (Connexio::lock_wait_ms).
DbHealth check_db_health(const QString &db_path, int lock_wait_ms = Connexio::lock_wait_ms());
