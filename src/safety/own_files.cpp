#include "safety/own_files.h"

#include "safety/db_files.h"

#include "shell/files.h"
#include "shell/log.h"
#include "shell/texts.h"
#include "shell/variables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace safety {

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kNames = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kNames = Qt::CaseSensitive;
#endif

// The path as the file system resolves it: links and ".." followed as far as something exists, the rest appended.
QString resolved(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList rest;
    // Links that only lead to one another are followed a few times, then taken as names.
    int links = 0;
    while (!info.exists() && !info.isRoot()) {
        if (info.isSymLink() && ++links <= 40) {
            // A link to nothing yet: what is written through it lands at its target.
            const QString target = info.symLinkTarget();
            if (!target.isEmpty() && target != info.absoluteFilePath()) {
                info = QFileInfo(QDir::cleanPath(target));
                continue;
            }
        }
        rest.prepend(info.fileName());
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) {
            break;
        }
        info = QFileInfo(parent);
    }
    QString base = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString &part : rest) {
        base = QDir(base).filePath(part);
    }
    return QDir::cleanPath(base);
}

bool inside(const QString &path, const QString &folder)
{
    return path.startsWith(folder + QLatin1Char('/'), kNames);
}

bool same_file(const QString &a, const QString &b)
{
    if (a.compare(b, kNames) == 0) {
        return true;
    }
    // A second name of the same file (a hard link).
    std::error_code ec;
    return fs::equivalent(native_path(a), native_path(b), ec) && !ec;
}

} // namespace

QString own_file(const QString &path)
{
    if (path.isEmpty()) {
        return {};
    }
    const QString target = resolved(path);
    const QString cwd = QDir::currentPath();

    // Folders the program writes or reads as its own, relative to the working directory.
    QStringList folders = {variables().ruta_bd, QStringLiteral("Backup"), QStringLiteral("temp_restore"),
                           QStringLiteral("lang"), QStringLiteral("img")};
    QStringList files = {QDir(variables().ruta_bd).filePath(variables().nom_bd), QStringLiteral("config.ini")};
    for (QString &f : folders) {
        f = QDir(cwd).filePath(f);
    }
    for (QString &f : files) {
        f = QDir(cwd).filePath(f);
    }
    const QString log = logger().filePath();
    if (!log.isEmpty()) {
        folders.append(QFileInfo(log).absolutePath());
    }
    if (QCoreApplication::instance()) {
        const QString program = QCoreApplication::applicationDirPath();
        files.append(QCoreApplication::applicationFilePath());
        for (const char *sub : {"img", "lang", "translations"}) {
            folders.append(QDir(program).filePath(QLatin1String(sub)));
        }
    }

    for (const QString &file : files) {
        if (same_file(target, resolved(file))) {
            return shown_path(file);
        }
    }
    const bool exists = QFileInfo::exists(target);
    for (const QString &folder : folders) {
        const QString own = resolved(folder);
        if (same_file(target, own) || inside(target, own)) {
            return shown_path(folder);
        }
        // A second name elsewhere of a file in the folder (a hard link to a year copy) is that file.
        if (exists) {
            const QFileInfoList entries = QDir(own).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QFileInfo &entry : entries) {
                if (same_file(target, entry.absoluteFilePath())) {
                    return shown_path(entry.absoluteFilePath());
                }
            }
        }
    }
    return {};
}

bool refuse_own_file(const QString &path, const TextTable &texts, const QString &log_prefix,
                     const std::function<void(const QString &title, const QString &text)> &error)
{
    const QString own = own_file(path);
    if (own.isEmpty()) {
        return false;
    }
    logger().error(QStringLiteral("%1%2 és un fitxer del programa (%3)").arg(log_prefix, shown_path(path), own));
    error(texts.get(QStringLiteral("not_err_export_propi_titol")),
          fill(texts.get(QStringLiteral("not_err_export_propi_text")),
               {{QStringLiteral("fitxer"), QDir::toNativeSeparators(path)}}));
    return true;
}

} // namespace safety
