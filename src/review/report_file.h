#pragma once
// Writing a file beside its target and putting it in the target's place only when it is complete.

#include <QString>

#include <functional>

// Creates a new, empty file beside `target`, lets `write` fill it (it returns an empty text on success, otherwise
// why not), then renames it over the target. On any failure the new file is removed, the target is left as it was,
// and the reason is returned; an empty result means the target now holds the new content.
QString replace_file(const QString &target, const std::function<QString(const QString &partPath)> &write);
