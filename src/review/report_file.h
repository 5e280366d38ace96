#pragma once
// Writing a file beside its target and putting it in the target's place only when it is complete.

#include "shell/outcome.h"

#include <QString>

#include <functional>

// Creates a new, empty file beside `target`, lets `write` fill it (it tells whether it could, and why not), then
// renames it over the target. On any failure, a failure thrown by `write` too, the new file is removed, the target is
// left as it was, and the reason is returned; a success means the target now holds the new content.
Outcome replace_file(const QString &target, const std::function<Outcome(const QString &partPath)> &write);
