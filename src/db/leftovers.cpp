#include "db/leftovers.h"

#include "shell/log.h"
#include "shell/name_rules.h"
#include "shell/variables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <functional>
#include <system_error>

namespace {

using namespace name_rules;

const QString kNotePrefix = QStringLiteral(".pending-write-");

// Which file names of a folder are the leftovers to remove.
using NameRule = std::function<bool(QStringView)>;

// "-journal", the engine's journal of a file, or nothing.
bool is_journal_or_nothing(QStringView text)
{
    return text.isEmpty() || text == u"-journal";
}

// ".part-" and eight hex digits, with the engine's journal of one.
bool is_part_suffix(QStringView text)
{
    const QStringView head = u".part-";
    return text.startsWith(head) && isRun(text.mid(head.size(), 8), 8, isLowerHex) &&
           is_journal_or_nothing(text.mid(head.size() + 8));
}

// The program's own part files: "<name>.part-" and eight hex digits, with the engine's journal of one.
NameRule part_rule(const QString &name)
{
    return [name](QStringView file) { return startsThen(file, name, is_part_suffix); };
}

// The ZIP library's temporary for an archive: "<name>." and six letters or digits (mkstemp), or eight hex digits
// on Windows.
NameRule zip_temp_rule(const QString &name)
{
    return [name](QStringView file) {
        return startsThen(file, name, [](QStringView rest) {
#ifdef Q_OS_WIN
            return rest.startsWith(u'.') && isRun(rest.mid(1), 8, isLowerHex);
#else
            return rest.startsWith(u'.') && isRun(rest.mid(1), 6, isLetterOrDigit);
#endif
        });
    };
}

// A part file of any name in the backup folder: a name of at least one character on one line, then the part suffix.
bool is_any_part_file(QStringView file)
{
    const qsizetype dot = file.lastIndexOf(u".part-");
    return dot > 0 && !file.first(dot).contains(u'\n') && is_part_suffix(file.mid(dot));
}

// Removes the files of `folder` whose name `rule` accepts (and, with `since` valid, changed since then).
void remove_matching(const QString &folder, const NameRule &rule, const QDateTime &since, QStringList &removed)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!rule(entry.fileName()) || entry.isSymLink()) {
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
    remove_matching(db_folder, part_rule(db_name), {}, removed);
    remove_matching(
        db_folder,
        [](QStringView file) {
            return startsThen(file, u".veltrum-probe-",
                              [](QStringView rest) { return isRun(rest, 6, isLetterOrDigit); });
        },
        {}, removed);
    remove_matching(QStringLiteral("Backup"), is_any_part_file, {}, removed);
    // The restore's copy of the database, with or without the six characters of its temporary, and its journal.
    remove_matching(
        QStringLiteral("temp_restore"),
        [db_name](QStringView file) {
            return startsThen(file, db_name, [](QStringView rest) {
                return is_journal_or_nothing(rest) ||
                       (rest.startsWith(u'.') && isRun(rest.mid(1, 6), 6, isLetterOrDigit) &&
                        is_journal_or_nothing(rest.mid(7)));
            });
        },
        {}, removed);

    const QFileInfoList notes =
        QDir(db_folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System); // a name filter is a pattern too
    for (const QFileInfo &note : notes) {
        if (!startsThen(note.fileName(), kNotePrefix, [](QStringView rest) { return isRun(rest, 8, isLowerHex); })) {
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
            remove_matching(info.absolutePath(), part_rule(info.fileName()), since, removed);
            remove_matching(info.absolutePath(), zip_temp_rule(info.fileName()), since, removed);
        }
        file.remove();
    }
    return removed;
}
