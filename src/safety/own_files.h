#pragma once
// The files the program keeps for itself, which no file the user names may replace: the database folder (the
// database, its journal, the session's checkpoint), the copies in "Backup", the import's "temp_restore", the
// settings file, the text tables and images, the log, and the program itself.

#include <QString>

namespace safety {

// The program's own file or folder that writing `path` would replace or write into, as a path for messages; empty
// when `path` is none of them. Paths are compared as the file system resolves them: "..", links (a second name of
// the database is the database) and, on Windows, letter case. `path` need not exist.
QString own_file(const QString &path);

} // namespace safety
