#include "db/leftovers.h"

#include "shell/log.h"
#include "shell/variables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace {

const QString kNotePrefix = QStringLiteral(".pending-write-");

// The program's own part files: "<name>.part-" and eight hex digits, with the engine's journal of one.
QString part_pattern(const QString &name)
{
    return QRegularExpression::escape(name) + QStringLiteral("\\.part-[0-9a-f]{8}(-journal)?");
}

// The ZIP library's temporary for an archive: "<name>." and six letters or digits (mkstemp), or eight hex digits
// on Windows.
QString zip_temp_pattern(const QString &name)
{
#ifdef Q_OS_WIN
    return QRegularExpression::escape(name) + QStringLiteral("\\.[0-9a-f]{8}");
#else
    return QRegularExpression::escape(name) + QStringLiteral("\\.[A-Za-z0-9]{6}");
#endif
}

// Removes the files of `folder` whose whole name matches `pattern` (and, with `since` valid, changed since then).
void remove_matching(const QString &folder, const QString &pattern, const QDateTime &since, QStringList &removed)
{
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!whole.match(entry.fileName()).hasMatch() || entry.isSymLink()) {
            continue;
        }
        if (since.isValid() && entry.lastModified() < since) {
            continue; // older than the write that was killed: not its file
        }
        std::error_code ec;
        if (std::filesystem::remove(std::filesystem::path(entry.absoluteFilePath().toStdU16String()), ec)) {
            const QString shown = QDir::toNativeSeparators(entry.absoluteFilePath());
            logger().info(QStringLiteral("Fitxer temporal d'una escriptura interrompuda esborrat: %1").arg(shown));
            removed.append(shown);
        } else if (ec) {
            logger().error(QStringLiteral("No s'ha pogut esborrar el fitxer temporal %1: %2")
                               .arg(QDir::toNativeSeparators(entry.absoluteFilePath()),
                                    QString::fromLocal8Bit(ec.message().c_str())));
        }
    }
}

} // namespace

PendingWrite::PendingWrite(const QString &target)
{
    const QString folder = variables().ruta_bd;
    if (!QDir().mkpath(folder)) {
        return;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = QDir(folder).filePath(
            kNotePrefix + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        QFile note(name);
        if (note.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QByteArray path = QFileInfo(target).absoluteFilePath().toUtf8();
            if (note.write(path) == path.size() && note.flush()) {
                m_note = note.fileName();
            } else {
                note.close();
                note.remove();
            }
            return;
        }
    }
}

PendingWrite::~PendingWrite()
{
    if (!m_note.isEmpty()) {
        QFile::remove(m_note);
    }
}

QStringList remove_leftovers()
{
    QStringList removed;
    const QString db_folder = variables().ruta_bd;
    const QString db_name = variables().nom_bd;
    remove_matching(db_folder, part_pattern(db_name), {}, removed);
    remove_matching(db_folder, QStringLiteral("\\.veltrum-probe-[A-Za-z0-9]{6}"), {}, removed);
    remove_matching(QStringLiteral("Backup"), QStringLiteral(".+\\.part-[0-9a-f]{8}(-journal)?"), {}, removed);
    remove_matching(QStringLiteral("temp_restore"),
                    QRegularExpression::escape(db_name) + QStringLiteral("(\\.[A-Za-z0-9]{6})?(-journal)?"), {},
                    removed);

    const QFileInfoList notes =
        QDir(db_folder).entryInfoList({kNotePrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &note : notes) {
        if (!QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(kNotePrefix) +
                                                                    QStringLiteral("[0-9a-f]{8}")))
                 .match(note.fileName())
                 .hasMatch()) {
            continue;
        }
        QFile file(note.absoluteFilePath());
        QString target;
        if (file.open(QIODevice::ReadOnly)) {
            target = QString::fromUtf8(file.read(qint64(64) * 1024));
            file.close();
        }
        const QFileInfo info(target);
        if (!target.isEmpty() && info.isAbsolute() && !info.fileName().isEmpty()) {
            // Seconds are what every file system keeps; a temporary made in the note's second is the write's.
            const QDateTime since = note.lastModified().addSecs(-2);
            remove_matching(info.absolutePath(), part_pattern(info.fileName()), since, removed);
            remove_matching(info.absolutePath(), zip_temp_pattern(info.fileName()), since, removed);
        }
        file.remove();
    }
    return removed;
}
