#pragma once
// Reading a whole file the program depends on (the settings file, a text table): only a regular file, or a link
// to one, and only up to a size cap, so that a FIFO, a device, a folder or a huge file can neither block the
// program nor fill its memory.

#include "shell/outcome.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <system_error>

// The file read whole, or why not: `error` is then a phrase to follow the file's name ("is a folder, not a file").
struct FileContent : Outcome {
    QByteArray content;   // the whole file, when it was read
    bool missing = false; // nothing is at the path (or a link points to nothing); `error` says so too
};

// Reads the file at `path` whole, refusing anything that is not a regular file (checked before the file is
// opened) and any file of more than `cap` bytes.
FileContent read_whole_file(const QString &path, qint64 cap);

// The path `path` names, for the standard library's file calls: exact on every system (UTF-16 kept as it is on
// Windows, UTF-8 elsewhere), so that a name with any letters reaches the same file Qt would open.
std::filesystem::path native_path(const QString &path);

// The system's own words for `ec` ("No such file or directory"), to follow a path in a message.
QString system_text(const std::error_code &ec);
