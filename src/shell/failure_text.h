#pragma once
// What an error box says about why something failed: the program's own words, in the user's language, for the
// causes it knows (a file held by another program, a full disk, a file of the wrong kind, an archive without the
// database, no permission, a file where a folder must be, a file that is not there or already there, a folder that
// cannot be made); the library's words as they stand for everything else. The library's words always go to the
// log as well (the operation that failed writes them).

#include "shell/texts.h"

#include <QString>

enum class FailureCause {
    Other,               // none the program knows: the library's words are shown
    Locked,              // the database (or the file) is held by another program
    DiskFull,            // no space left on the disk, or over the quota
    NotZip,              // the file is not a ZIP archive
    NotDatabase,         // the file is not an SQLite database
    NoPermission,        // no permission to read or write the file or the folder, or a read-only disk
    NoDatabaseInArchive, // the archive holds no database of the program's
    NotAFolder,          // a file stands where a folder must be
    NoSuchFile,          // the file or the folder is not there (moved or deleted meanwhile)
    AlreadyExists,       // a file of that name is already there and is not replaced
    FolderNotMade,       // a folder cannot be made, for none of the causes above
};

// The cause named by a failure's text, as the libraries and the program's own writers word it (SQLite, libzip,
// the system's messages on Linux and on Windows).
FailureCause failure_cause(const QString &error);

// The text table's key for a cause; empty for FailureCause::Other.
QString failure_cause_key(FailureCause cause);

// The reason for an error box's {e}: the table's text for a known cause, `error` itself otherwise. A table that
// lacks the key (an older table) gives `error` too.
QString failure_text(const TextTable &texts, const QString &error);
