/*
 * Replaces a file by having the caller's function fill a new one and renaming it over the target
 * only after that function reports success. Failures and exceptions both end up in one result,
 * which decides whether the new file is removed.
 */
#include "review/report_file.h"

#include "db/leftovers.h"
#include "shell/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

Outcome replace_file(const QString &target, const std::function<Outcome(const QString &partPath)> &write)
{
    // A path such as "out/" is not empty but has no file name, so both tests are needed.
    if (target.isEmpty() || QFileInfo(target).fileName().isEmpty()) {
        return Outcome::failure(QStringLiteral("no file name given"));
    }
    // A kill before the end leaves the part file, and the note of its name: the next start removes it.
    PendingWrite pending(target);
    const Temporary part = pending.new_file();
    if (!part) {
        return Outcome::failure(part.error);
    }
    Outcome result;
    try {
        result = write(part.path);
        if (result) {
            std::error_code code;
            std::filesystem::rename(native_path(part.path), native_path(target), code);
            if (code) {
                result =
                    Outcome::failure(QStringLiteral("cannot replace %1: %2").arg(native(target), system_text(code)));
            }
        }
    } catch (const std::exception &e) {
        result = Outcome::failure(QStringLiteral("%1: %2").arg(native(target), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        result = Outcome::failure(QStringLiteral("%1: unexpected failure").arg(native(target)));
    }
    if (!result) {
        // The removal error goes into a separate code, so that it cannot replace the reason
        // already held in result.
        std::error_code ignored;
        std::filesystem::remove(native_path(part.path), ignored);
    }
    return result;
}
