// The main window's database commands: the archive export and import, the year-end rollover, the pre-update copy,
// and the two start-up steps that may replace or clear the database before anything reads it.

#include "tracking/ui.h"

#include "db/db_health.h"
#include "db/leftovers.h"
#include "safety/backup.h"
#include "safety/own_files.h"
#include "safety/pre_update_copy.h"
#include "safety/rollover.h"
#include "shell/dialogs.h"
#include "shell/failure_text.h"
#include "shell/guard.h"
#include "shell/log.h"
#include "shell/variables.h"
#include "shell/workers.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <optional>

namespace {
// The archive dialogs' one file type, named in the user's language.
QString zip_filter(const TextTable &texts)
{
    return texts.get(QStringLiteral("filtre_zip")) + QStringLiteral(" (*.zip)");
}
} // namespace

Boxes Toplevel1::boxes()
{
    return {
        [this](const QString &title, const QString &text) { return Dialogs::instance().question(this, title, text); },
        [this](const QString &title, const QString &text) { Dialogs::instance().information(this, title, text); },
        [this](const QString &title, const QString &text) { Dialogs::instance().error(this, title, text); }};
}

void Toplevel1::finish_running_session()
{
    // Run from inside a command that goes on whatever happens here.
    if (entry_running) {
        guarded(QStringLiteral("Error a onclick_btn_stop: "), [this] { onclick_btn_stop(); });
    }
}

void Toplevel1::reload_daily_total()
{
    m_day.forget_stored();
    show_day_total();
    // Until it is read, no total is written over the new records.
    guarded(QStringLiteral("Error onLoad: "), [this] { know_daily_total(); });
}

void Toplevel1::restore_pending_copy()
{
    // What writes killed half-way left goes first: a copy of the database among them.
    guarded(QStringLiteral("Error a prepare_database: "), [] { remove_leftovers(); });
    // A pending pre-update copy goes back first, so that a year closed at this start is not undone by it.
    const RestoreResult restored = restore_step(texts, boxes());
    if (restored.end == RestoreEnd::Restored || restored.end == RestoreEnd::Kept) {
        Connexio::accept_file();
    }
}

void Toplevel1::prepare_database(const DbHealth &health)
{
    if (!health.ok) {
        // Told once. A file that is itself unusable is left alone until an import replaces it; one that is only
        // held by another program is used again once it is free.
        if (!health.locked) {
            Connexio::refuse_file(health.error);
        }
        guarded(QStringLiteral("Error a prepare_database: "), [&] {
            Dialogs::instance().error(this, texts.get(QStringLiteral("not_err_bd_titol")),
                                      fill(texts.get(QStringLiteral("not_err_bd_text")),
                                           {{QStringLiteral("fitxer"), db.db_path},
                                            {QStringLiteral("e"), failure_text(texts, health.error)}}));
        });
        return;
    }
    // The year question comes first. A session cut off by a crash is recorded before today's total is read: when
    // the year is closed, just before the closed year's copy is taken, so that it lands in the year it is dated in;
    // otherwise right after the question.
    std::optional<CheckpointRecovery> recovery;
    const auto recover = [&] {
        if (!recovery) {
            recovery = m_checkpoint.recover(db);
        }
    };
    check_year(texts, boxes(), recover);
    recover();
    for (const CheckpointData &session : recovery->recorded) {
        notify(QStringLiteral("not_recuperat_titol"), QStringLiteral("not_recuperat_text"),
               {{QStringLiteral("projecte"), session.projecte},
                {QStringLiteral("temps"), duration_text(session.segons)},
                {QStringLiteral("dia"), session.dia}},
               8);
    }
}

void Toplevel1::export_bd()
{
    const QString filter = zip_filter(texts);
    const QString path = with_default_suffix(
        Dialogs::instance().saveFile(this, QString(), QStringLiteral("Veltrum_backup.zip"), filter), filter);
    if (path.isEmpty()) {
        return;
    }
    // The archive never takes the place of a file the program keeps for itself, the live database above all.
    if (safety::refuse_own_file(path, texts, QStringLiteral("Error en exportar la base de dades: "),
                                [this](const QString &title, const QString &text) {
                                    guarded(QStringLiteral("Error a export_bd: "),
                                            [&] { Dialogs::instance().error(this, title, text); });
                                })) {
        return;
    }
    const safety::FileResult result = export_database(db.db_path, path);
    if (result.ok) {
        notify(QStringLiteral("not_export_titol"), QStringLiteral("not_export_text"), {});
        return;
    }
    guarded(QStringLiteral("Error a export_bd: "), [&] {
        Dialogs::instance().error(this, texts.get(QStringLiteral("not_err_export_titol")),
                                  fill(texts.get(QStringLiteral("not_err_export_text")),
                                       {{QStringLiteral("e"), failure_text(texts, result.error)}}));
    });
}

void Toplevel1::import_bd()
{
    const QString path = Dialogs::instance().openFile(this, QString(), QString(), zip_filter(texts));
    if (path.isEmpty()) {
        return;
    }
    // The archive is read and checked on a thread of its own, so that a large member keeps no window waiting; the
    // command waits for it to end before it can be run again.
    QAction *command = action(QStringLiteral("menu_restaura"));
    if (command) {
        command->setEnabled(false);
    }
    start_worker([this, path] {
        safety::FileResult extracted;
        try {
            extracted = extract_for_import(path);
        } catch (const std::exception &e) {
            extracted = safety::FileResult::failure(QString::fromUtf8(e.what()));
            logger().error(QStringLiteral("Error en importar la base de dades: ") + extracted.error);
        }
        ui_call(this, [this, extracted] { finish_import(extracted); });
    });
}

void Toplevel1::finish_import(const safety::FileResult &extracted)
{
    if (QAction *command = action(QStringLiteral("menu_restaura"))) {
        command->setEnabled(true);
    }
    safety::FileResult result = extracted;
    if (result.ok) {
        // Once the archive is accepted, the session's time goes into the file being replaced, which is kept.
        result = place_import(db.db_path, extracted.file, [this] { finish_running_session(); });
    }
    if (result.ok) {
        Connexio::accept_file();
        notify(QStringLiteral("not_import_titol"), QStringLiteral("not_import_text"), {});
        reload_daily_total();
        reload_projects_in_background();
        if (!result.file.isEmpty()) {
            guarded(QStringLiteral("Error a import_bd: "), [&] {
                Dialogs::instance().information(this, texts.get(QStringLiteral("not_import_titol")),
                                                fill(texts.get(QStringLiteral("not_import_desada_text")),
                                                     {{QStringLiteral("fitxer"), QFileInfo(result.file).fileName()}}));
            });
        }
        return;
    }
    notify(QStringLiteral("not_err_import_titol"), QStringLiteral("not_err_import_text"), {});
    guarded(QStringLiteral("Error a import_bd: "), [&] {
        Dialogs::instance().error(this, texts.get(QStringLiteral("not_err_import_titol")),
                                  fill(texts.get(QStringLiteral("not_err_import_text2")),
                                       {{QStringLiteral("e"), failure_text(texts, result.error)}}));
    });
}

void Toplevel1::canvi_any()
{
    // Once the user said yes, the session's time goes into the closed year's copy.
    const RolloverResult result = ::canvi_any(texts, boxes(), [this] { finish_running_session(); });
    if (result.end == RolloverEnd::Done || result.end == RolloverEnd::YearNotRecorded) {
        reload_daily_total();
    }
}

void Toplevel1::fer_copia_seguretat(int opcio)
{
    ::fer_copia_seguretat(opcio, texts, boxes());
}
