// The main window's database commands: the archive export and import, the year-end rollover, the pre-update copy,
// and the two start-up steps that may replace or clear the database before anything reads it.

#include "tracking/ui.h"

#include "shell/dialogs.h"
#include "shell/guard.h"
#include "shell/log.h"
#include "shell/variables.h"
#include "db/db_health.h"
#include "safety/backup.h"
#include "safety/copia_seguretat.h"
#include "safety/rollover.h"

#include <QLabel>

namespace {
const QString kZipFilter = QStringLiteral("ZIP Files (*.zip)");
} // namespace

Boxes Toplevel1::boxes()
{
    return {[this](const QString &title, const QString &text) { return Dialogs::instance().question(this, title, text); },
            [this](const QString &title, const QString &text) { Dialogs::instance().information(this, title, text); },
            [this](const QString &title, const QString &text) { Dialogs::instance().error(this, title, text); }};
}

void Toplevel1::finish_running_session()
{
    if (entry_running) {
        onclick_btn_stop();
    }
}

void Toplevel1::reload_daily_total()
{
    m_dailyTotalKnown = false;
    _daily_seconds = 0.0;
    m_unstoredSeconds = 0;
    temporal_dia_guardat = counter_text(_daily_seconds);
    temps_dia->setText(temporal_dia_guardat);
    // Until it is read, no total is written over the new records.
    guarded(QStringLiteral("Error onLoad: "), [this] { know_daily_total(); });
}

void Toplevel1::restore_pending_copy()
{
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
            Connexio::refuse_file(health.reason);
        }
        guarded(QStringLiteral("Error a prepare_database: "), [&] {
            Dialogs::instance().error(this, texts.get(QStringLiteral("not_err_bd_titol")),
                                      fill(texts.get(QStringLiteral("not_err_bd_text")),
                                           {{QStringLiteral("fitxer"), db.db_path}, {QStringLiteral("e"), health.reason}}));
        });
        return;
    }
    // A session cut off by a crash is recorded before today's total is read, and before a year is closed.
    const CheckpointRecovery recovery = m_checkpoint.recover(db);
    for (const CheckpointData &session : recovery.recorded) {
        notify(QStringLiteral("not_recuperat_titol"), QStringLiteral("not_recuperat_text"),
               {{QStringLiteral("projecte"), session.projecte},
                {QStringLiteral("temps"), duration_text(session.segons)},
                {QStringLiteral("dia"), session.dia}},
               8);
    }
    check_year(texts, boxes());
}

void Toplevel1::export_bd()
{
    const QString path = with_default_suffix(
        Dialogs::instance().saveFile(this, QString(), QStringLiteral("Veltrum_backup.zip"), kZipFilter), kZipFilter);
    if (path.isEmpty()) {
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
                                       {{QStringLiteral("e"), result.error}}));
    });
}

void Toplevel1::import_bd()
{
    const QString path = Dialogs::instance().openFile(this, QString(), QString(), kZipFilter);
    if (path.isEmpty()) {
        return;
    }
    // The session's time goes into the file being replaced, which is kept.
    finish_running_session();
    const safety::FileResult result = import_database(db.db_path, path);
    if (result.ok) {
        Connexio::accept_file();
        notify(QStringLiteral("not_import_titol"), QStringLiteral("not_import_text"), {});
        reload_daily_total();
        dades_combobox();
        return;
    }
    notify(QStringLiteral("not_err_import_titol"), QStringLiteral("not_err_import_text"), {});
    guarded(QStringLiteral("Error a import_bd: "), [&] {
        Dialogs::instance().error(this, texts.get(QStringLiteral("not_err_import_titol")),
                                  fill(texts.get(QStringLiteral("not_err_import_text2")),
                                       {{QStringLiteral("e"), result.error}}));
    });
}

void Toplevel1::canvi_any()
{
    // The session's time goes into the closed year's copy.
    finish_running_session();
    const RolloverResult result = ::canvi_any(texts, boxes());
    if (result.end == RolloverEnd::Done || result.end == RolloverEnd::YearNotRecorded) {
        reload_daily_total();
    }
}

void Toplevel1::fer_copia_seguretat(int opcio)
{
    ::fer_copia_seguretat(opcio, texts, boxes());
}
