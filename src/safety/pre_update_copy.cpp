#include "safety/pre_update_copy.h"

#include "db/db_manager.h"
#include "safety/backup.h"
#include "shell/desktop.h"
#include "shell/failure_text.h"
#include "shell/files.h"
#include "shell/log.h"
#include "shell/variables.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <system_error>

using safety::FileResult;

namespace {

const QString kFolder = QStringLiteral("Backup");

// The copy first: a note without its copy is never read, a copy without its note would be put back.
void remove_pending_copy()
{
    std::error_code ec;
    std::filesystem::remove(native_path(pre_update_copy_path()), ec);
    if (!ec) {
        std::filesystem::remove(native_path(pre_update_version_path()), ec);
    }
}

// The version of the program that made the pending copy, or nothing when no note is beside it (a copy made by an
// earlier version of the program). A note that cannot be read names no version this one is.
std::optional<QString> copy_version()
{
    const FileContent note = read_whole_file(pre_update_version_path(), 4096);
    if (note.missing) {
        return std::nullopt;
    }
    if (!note) {
        return QStringLiteral("?");
    }
    return QString::fromUtf8(note.content).trimmed();
}

// Keeps the pending copy in `kFolder` as an archive the import takes back ("backup_temp_<date>.zip", holding it
// under the database's own name), then removes it. The archive's path, or why it could not be made (then the copy
// stays).
FileResult set_copy_aside()
{
    const QString name = QFileInfo(Connexio().db_path).fileName();
    QTemporaryDir work(QDir(kFolder).filePath(QStringLiteral(".backup_temp-XXXXXX")));
    if (!work.isValid()) {
        return FileResult::failure(QStringLiteral("%1: %2").arg(safety::shown_path(kFolder), work.errorString()));
    }
    const QString staged = QDir(work.path()).filePath(name);
    FileResult copied = safety::copy_database(pre_update_copy_path(), staged, safety::Placement::Replace, true);
    if (!copied) {
        return copied;
    }
    const QString target = safety::dated_name(kFolder, QStringLiteral("backup_temp.zip"));
    FileResult archive = export_database(staged, target, ArchivePace::Quick);
    if (!archive) {
        return archive;
    }
    remove_pending_copy();
    return FileResult::success(target);
}

RestoreResult restore_failed(const QString &why)
{
    logger().error(QStringLiteral("Error en restaurar la còpia prèvia a l'actualització: %1").arg(why));
    RestoreResult result;
    result.end = RestoreEnd::Failed;
    result.ok = false;
    result.error = why;
    return result;
}

} // namespace

QString pre_update_copy_path()
{
    return QDir(kFolder).filePath(QStringLiteral("backup_temp.db"));
}

QString pre_update_version_path()
{
    return QDir(kFolder).filePath(QStringLiteral("backup_temp.version"));
}

FileResult make_pre_update_copy()
{
    std::error_code ec;
    std::filesystem::create_directories(native_path(kFolder), ec);
    if (ec) {
        return FileResult::failure(QStringLiteral("the folder %1 cannot be created: %2").arg(kFolder, system_text(ec)));
    }
    FileResult copy =
        safety::copy_database(Connexio().db_path, pre_update_copy_path(), safety::Placement::Replace, true);
    if (!copy) {
        return copy;
    }
    // Without its note the copy would be put back at the next start whatever happened: it goes too.
    QSaveFile note(pre_update_version_path());
    const QByteArray version = variables().versio.toUtf8() + '\n';
    if (!note.open(QIODevice::WriteOnly) || note.write(version) != version.size() || !note.commit()) {
        const QString why =
            QStringLiteral("%1: %2").arg(safety::shown_path(pre_update_version_path()), note.errorString());
        remove_pending_copy();
        return FileResult::failure(why);
    }
    return copy;
}

void fer_copia_seguretat(int opcio, const TextTable &texts, const Boxes &boxes)
{
    const FileResult copy = make_pre_update_copy();
    try {
        if (copy) {
            boxes.information(texts[QStringLiteral("not_copia_seguretat_titol")],
                              texts[QStringLiteral("not_copia_seguretat_text")]);
        } else {
            boxes.error(texts[QStringLiteral("not_err_copia_seguretat_titol")],
                        fill(texts[QStringLiteral("not_err_copia_seguretat_text")],
                             {{QStringLiteral("e"), failure_text(texts, copy.error)}}));
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error en la còpia de seguretat: %1").arg(QString::fromUtf8(e.what())));
    }
    if (opcio == 2 && variables().urlact) {
        Desktop::open(QUrl(*variables().urlact));
    }
}

RestoreResult restore_pre_update_copy()
{
    RestoreResult result;
    if (!variables().bd_temp) {
        return result;
    }
    variables().bd_temp = false;
    const QString copy = pre_update_copy_path();
    if (!QFileInfo::exists(copy)) {
        result.end = RestoreEnd::NoCopy;
        return result;
    }

    // A copy the engine cannot use would destroy the database it replaced; it is set aside instead, so that the
    // next start does not meet it again.
    const FileResult sound = safety::check_database(copy, false);
    if (!sound) {
        const QString aside = safety::dated_name(kFolder, QFileInfo(copy).fileName());
        const Outcome moved = safety::place_new(copy, aside);
        return restore_failed(sound.error +
                              (moved ? QStringLiteral("; it was set aside as %1").arg(safety::shown_path(aside))
                                     : QStringLiteral("; %1").arg(moved.error)));
    }

    const QString live = Connexio().db_path;
    if (QFileInfo::exists(live)) {
        const QString held = safety::held_by_another_program(live);
        if (!held.isEmpty()) {
            return restore_failed(held);
        }
        // Made by this same version: no update ran since the click, and the database in use, with what was
        // recorded after it, stays as long as it is sound. The copy is kept as an archive where it differs.
        if (copy_version() == variables().versio && safety::check_database(live, false)) {
            if (safety::same_content(live, copy)) {
                remove_pending_copy();
                result.end = RestoreEnd::Dropped;
                return result;
            }
            const FileResult aside = set_copy_aside();
            if (!aside) {
                return restore_failed(QStringLiteral("the pre-update copy cannot be set aside: %1").arg(aside.error));
            }
            logger().info(QStringLiteral("Còpia prèvia a l'actualització desada sense restaurar-la: %1")
                              .arg(safety::shown_path(aside.file)));
            result.kept = aside.file;
            result.end = RestoreEnd::SetAside;
            return result;
        }
        // Times recorded after the copy was taken would be lost with the database they are in.
        if (!safety::same_content(live, copy)) {
            const FileResult keep = keep_aside_as_archive(live, kFolder);
            if (!keep) {
                return restore_failed(QStringLiteral("the database in use cannot be kept: %1").arg(keep.error));
            }
            result.kept = keep.file;
            logger().info(
                QStringLiteral("Base de dades desada abans de restaurar la còpia prèvia a l'actualització: %1")
                    .arg(safety::shown_path(keep.file)));
        }
    } else {
        // Journal files without their database would be taken as the restored one's.
        safety::remove_quietly(live);
    }

    const FileResult put = safety::copy_database(copy, live, safety::Placement::Replace, false);
    if (!put) {
        forget_kept_archive(result.kept, live);
        return restore_failed(put.error);
    }
    remove_pending_copy();
    result.end = result.kept.isEmpty() ? RestoreEnd::Restored : RestoreEnd::Kept;
    return result;
}

RestoreResult restore_step(const TextTable &texts, const Boxes &boxes)
{
    RestoreResult result = restore_pre_update_copy();
    try {
        if (result.end == RestoreEnd::Kept) {
            boxes.information(texts[QStringLiteral("not_restaura_copia_titol")],
                              fill(texts[QStringLiteral("not_restaura_copia_text")],
                                   {{QStringLiteral("fitxer"), QFileInfo(result.kept).fileName()}}));
        } else if (result.end == RestoreEnd::Failed) {
            boxes.error(
                texts[QStringLiteral("not_err_restaura_copia_titol")],
                fill(texts[QStringLiteral("not_err_restaura_copia_text")], {{QStringLiteral("e"), result.error}}));
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error en restaurar la còpia prèvia a l'actualització: %1")
                           .arg(QString::fromUtf8(e.what())));
    }
    return result;
}
