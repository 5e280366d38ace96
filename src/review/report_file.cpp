#include "review/report_file.h"

#include "db/leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path fs_path(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A new file, or why none could be made.
struct PartFile : Outcome {
    QString path;

    static PartFile success(const QString &path) { return {{true, QString()}, path}; }
    static PartFile failure(const QString &why) { return {{false, why}, QString()}; }
};

// A new file of a name nobody uses yet, in the target's folder so that the final rename stays on one volume.
PartFile create_part_file(const QString &target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    QString why;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral("%1.part-%2")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return PartFile::success(file.fileName());
        }
        why = file.errorString();
        if (!file.exists()) {
            break; // not a name clash: the folder refuses new files
        }
    }
    return PartFile::failure(QStringLiteral("cannot create a file in %1: %2").arg(native(folder), why));
}

} // namespace

Outcome replace_file(const QString &target, const std::function<Outcome(const QString &partPath)> &write)
{
    if (target.isEmpty() || QFileInfo(target).fileName().isEmpty()) {
        return Outcome::failure(QStringLiteral("no file name given"));
    }
    // A kill before the end leaves the part file: the next start removes it.
    const PendingWrite pending(target);
    const PartFile part = create_part_file(target);
    if (!part) {
        return Outcome::failure(part.error);
    }
    Outcome result;
    try {
        result = write(part.path);
        if (result) {
            std::error_code code;
            std::filesystem::rename(fs_path(part.path), fs_path(target), code);
            if (code) {
                result = Outcome::failure(QStringLiteral("cannot replace %1: %2")
                                              .arg(native(target), QString::fromLocal8Bit(code.message().c_str())));
            }
        }
    } catch (const std::exception &e) {
        result = Outcome::failure(QStringLiteral("%1: %2").arg(native(target), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        result = Outcome::failure(QStringLiteral("%1: unexpected failure").arg(native(target)));
    }
    if (!result) {
        std::error_code ignored;
        std::filesystem::remove(fs_path(part.path), ignored);
    }
    return result;
}
