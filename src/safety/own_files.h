#pragma once
// The files the program keeps for itself, which no file the user names may replace: the database folder (the
// database, its journal, the session's checkpoint), the copies in "Backup", the import's "temp_restore", the
// settings file, the text tables and images, the log, and the program itself.

#include <QString>

#include <functional>

class TextTable;

namespace safety {

// The program's own file or folder that writing `path` would replace or write into, as a path for messages; empty
// when `path` is none of them. Paths are compared as the file system resolves them: "..", links (a second name of
// the database is the database) and, on Windows, letter case. `path` need not exist.
QString own_file(const QString &path);

// The one refusal of every file the program writes at a path the user chose (the archive, the reports): when
// writing `path` would replace or write into one of the program's own files, logs `log_prefix` followed by both
// paths, shows the error box `not_err_export_propi_titol` / `not_err_export_propi_text` of `texts` through `error`,
// and returns true; nothing is written then. Any other path shows nothing and gives false.
bool refuse_own_file(const QString &path, const TextTable &texts, const QString &log_prefix,
                     const std::function<void(const QString &title, const QString &text)> &error);

} // namespace safety
