#include "db/leftovers.h"

#include "shell/files.h"
#include "shell/log.h"
#include "shell/name_rules.h"
#include "shell/variables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// A part file of any name in the backup folder: a name of at least one character on one line, then the part suffix.
bool is_any_part_file(QStringView file)
{
    const qsizetype dot = file.lastIndexOf(u".part-");
    return dot > 0 && !file.first(dot).contains(u'\n') && is_part_suffix(file.mid(dot));
}

void remove_one(const QString &path, QStringList &removed)
{
    std::error_code ec;
    const QString shown = QDir::toNativeSeparators(path);
    if (std::filesystem::remove(native_path(path), ec)) {
        logger().info(QStringLiteral("Fitxer temporal d'una escriptura interrompuda esborrat: %1").arg(shown));
        removed.append(shown);
    } else if (ec) {
        logger().error(QStringLiteral("No s'ha pogut esborrar el fitxer temporal %1: %2").arg(shown, system_text(ec)));
    }
}

// Removes the files of `folder` whose name `rule` accepts.
void remove_matching(const QString &folder, const NameRule &rule, QStringList &removed)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (rule(entry.fileName()) && !entry.isSymLink()) {
            remove_one(entry.absoluteFilePath(), removed);
        }
    }
}

// A temporary a note names: a part file, or a part folder with what the writer made in it. A name not of the
// program's part form, or a link, is never removed, whatever the note says.
void remove_noted(const QString &path, QStringList &removed)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u".part-");
    if (!info.isAbsolute() || dot <= 0 || !is_part_suffix(QStringView(name).mid(dot)) ||
        QStringView(name).mid(dot).endsWith(u"-journal") || info.isSymLink() || !info.exists()) {
        return;
    }
    if (info.isDir()) {
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            remove_one(entry.absoluteFilePath(), removed);
        }
        if (QDir().rmdir(path)) {
            const QString shown = QDir::toNativeSeparators(path);
            logger().info(QStringLiteral("Carpeta temporal d'una escriptura interrompuda esborrada: %1").arg(shown));
            removed.append(shown);
        }
        return;
    }
    remove_one(path, removed);
}

const QString kNoteKey = QStringLiteral("temporaries");

} // namespace

PendingWrite::PendingWrite(const QString &target)
    : m_target(QFileInfo(target).absoluteFilePath())
{
}

PendingWrite::~PendingWrite()
{
    if (!m_note.isEmpty()) {
        QFile::remove(m_note);
    }
}

Temporary PendingWrite::new_file()
{
    return make(false);
}

Temporary PendingWrite::new_folder()
{
    return make(true);
}

Temporary PendingWrite::make(bool folder)
{
    const QFileInfo info(m_target);
    const QDir dir(info.absolutePath());
    QString why;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = dir.filePath(QStringLiteral("%1.part-%2")
                                              .arg(info.fileName())
                                              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (folder) {
            // A folder is made only where nothing stands yet: a folder made is this write's alone.
            std::error_code ec;
            if (std::filesystem::create_directory(native_path(path), ec)) {
                note(path);
                return Temporary::success(path);
            }
            if (ec) {
                why = system_text(ec);
                break; // not a name clash: the folder refuses new entries
            }
            continue;
        }
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            note(path);
            return Temporary::success(path);
        }
        why = file.errorString();
        if (!file.exists()) {
            break; // not a name clash: the folder refuses new files
        }
    }
    return Temporary::failure(QStringLiteral("cannot create a %1 in %2: %3")
                                  .arg(folder ? QStringLiteral("folder") : QStringLiteral("file"),
                                       QDir::toNativeSeparators(dir.absolutePath()), why));
}

void PendingWrite::note(const QString &temporary)
{
    m_temporaries.append(QFileInfo(temporary).absoluteFilePath());
    const QByteArray content = QJsonDocument(QJsonObject{{QStringLiteral("target"), m_target},
                                                         {kNoteKey, QJsonArray::fromStringList(m_temporaries)}})
                                   .toJson(QJsonDocument::Compact);
    if (m_note.isEmpty()) {
        const QString folder = variables().ruta_bd;
        if (!QDir().mkpath(folder)) {
            return;
        }
        for (int attempt = 0; attempt < 8 && m_note.isEmpty(); ++attempt) {
            QFile file(
                QDir(folder).filePath(kNotePrefix + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8,
                                                                             16, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                m_note = QFileInfo(file).absoluteFilePath();
            }
        }
        if (m_note.isEmpty()) {
            return;
        }
    }
    // Rewritten whole: a note cut short by a kill is not read, and only that clean-up is lost.
    QFile file(m_note);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size() ||
        !file.flush()) {
        file.close();
        QFile::remove(m_note);
        m_note.clear();
    }
}

QStringList remove_leftovers()
{
    QStringList removed;
    const QString db_folder = variables().ruta_bd;
    const QString db_name = variables().nom_bd;
    remove_matching(db_folder, part_rule(db_name), removed);
    remove_matching(
        db_folder,
        [](QStringView file) {
            return startsThen(file, u".veltrum-probe-",
                              [](QStringView rest) { return isRun(rest, 6, isLetterOrDigit); });
        },
        removed);
    remove_matching(QStringLiteral("Backup"), is_any_part_file, removed);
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
        removed);

    const QFileInfoList notes =
        QDir(db_folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System); // a name filter is a pattern too
    for (const QFileInfo &note : notes) {
        if (!startsThen(note.fileName(), kNotePrefix, [](QStringView rest) { return isRun(rest, 8, isLowerHex); })) {
            continue;
        }
        QFile file(note.absoluteFilePath());
        QByteArray content;
        if (file.open(QIODevice::ReadOnly)) {
            content = file.read(qint64(64) * 1024);
            file.close();
        }
        // A note of another form (an earlier version's, one cut short) names nothing to remove.
        const QJsonDocument document = QJsonDocument::fromJson(content);
        const QJsonValue temporaries = document.isObject() ? document.object().value(kNoteKey) : QJsonValue();
        for (const auto &temporary : temporaries.toArray()) {
            if (temporary.isString()) {
                remove_noted(temporary.toString(), removed);
            }
        }
        file.remove();
    }
    return removed;
}
