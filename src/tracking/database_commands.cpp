#include "tracking/database_commands.h"

#include "safety/backup.h"
#include "safety/own_files.h"
#include "safety/pre_update_copy.h"
#include "safety/rollover.h"
#include "shell/dialogs.h"
#include "shell/failure_text.h"
#include "shell/guard.h"
#include "shell/log.h"
#include "shell/ui_call.h"
#include "shell/variables.h"
#include "shell/workers.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <QWidget>

#include <optional>

namespace {
// The archive dialogs' one file type, named in the user's language.
QString zip_filter(const TextTable &texts)
{
    return texts.get(QStringLiteral("filtre_zip")) + QStringLiteral(" (*.zip)");
}
} // namespace

Boxes boxes_over(QWidget *parent)
{
    return {
        [parent](const QString &title, const QString &text) {
            return Dialogs::instance().question(parent, title, text);
        },
        [parent](const QString &title, const QString &text) { Dialogs::instance().information(parent, title, text); },
        [parent](const QString &title, const QString &text) { Dialogs::instance().error(parent, title, text); }};
}

DatabaseCommands::DatabaseCommands(DatabaseWindow &window, const TextTable &texts, const Connexio &db)
    : m_window(window)
    , m_texts(texts)
    , m_db(db)
{
}

void DatabaseCommands::set_import_enabled(bool enabled)
{
    if (auto *command = m_window.window_widget()->findChild<QAction *>(QStringLiteral("menu_restaura"))) {
        command->setEnabled(enabled);
    }
}

void DatabaseCommands::export_bd()
{
    const QString filter = zip_filter(m_texts);
    const QString path = with_default_suffix(
        Dialogs::instance().saveFile(m_window.window_widget(), QString(), QStringLiteral("Veltrum_backup.zip"), filter),
        filter);
    if (path.isEmpty()) {
        return;
    }
    // The archive never takes the place of a file the program keeps for itself, the live database above all.
    if (safety::refuse_own_file(path, m_texts, QStringLiteral("Error en exportar la base de dades: "),
                                [this](const QString &title, const QString &text) {
                                    guarded(QStringLiteral("Error a export_bd: "),
                                            [&] { Dialogs::instance().error(m_window.window_widget(), title, text); });
                                })) {
        return;
    }
    const safety::FileResult result = export_database(m_db.db_path, path);
    if (result.ok) {
        m_window.notify(QStringLiteral("not_export_titol"), QStringLiteral("not_export_text"), {}, 5);
        return;
    }
    guarded(QStringLiteral("Error a export_bd: "), [&] {
        Dialogs::instance().error(m_window.window_widget(), m_texts.get(QStringLiteral("not_err_export_titol")),
                                  fill(m_texts.get(QStringLiteral("not_err_export_text")),
                                       {{QStringLiteral("e"), failure_text(m_texts, result.error)}}));
    });
}

void DatabaseCommands::import_bd()
{
    const QString path =
        Dialogs::instance().openFile(m_window.window_widget(), QString(), QString(), zip_filter(m_texts));
    if (path.isEmpty()) {
        return;
    }
    // The archive is read and checked on a thread of its own, so that a large member keeps no window waiting; the
    // command waits for it to end before it can be run again.
    set_import_enabled(false);
    start_worker([this, path, window = m_window.window_widget()] {
        safety::FileResult extracted;
        try {
            extracted = extract_for_import(path);
        } catch (const std::exception &e) {
            extracted = safety::FileResult::failure(QString::fromUtf8(e.what()));
            logger().error(QStringLiteral("Error en importar la base de dades: ") + extracted.error);
        }
        ui_call(window, [this, extracted] { finish_import(extracted); });
    });
}

void DatabaseCommands::finish_import(const safety::FileResult &extracted)
{
    set_import_enabled(true);
    safety::FileResult result = extracted;
    if (result.ok) {
        // Once the archive is accepted, the session's time goes into the file being replaced, which is kept.
        result = place_import(m_db.db_path, extracted.file, [this] { m_window.finish_running_session(); });
    }
    if (result.ok) {
        Connexio::accept_file();
        m_window.notify(QStringLiteral("not_import_titol"), QStringLiteral("not_import_text"), {}, 5);
        m_window.reload_daily_total();
        m_window.reload_projects_in_background();
        if (!result.file.isEmpty()) {
            guarded(QStringLiteral("Error a import_bd: "), [&] {
                Dialogs::instance().information(m_window.window_widget(),
                                                m_texts.get(QStringLiteral("not_import_titol")),
                                                fill(m_texts.get(QStringLiteral("not_import_desada_text")),
                                                     {{QStringLiteral("fitxer"), QFileInfo(result.file).fileName()}}));
            });
        }
        return;
    }
    m_window.notify(QStringLiteral("not_err_import_titol"), QStringLiteral("not_err_import_text"), {}, 5);
    guarded(QStringLiteral("Error a import_bd: "), [&] {
        Dialogs::instance().error(m_window.window_widget(), m_texts.get(QStringLiteral("not_err_import_titol")),
                                  fill(m_texts.get(QStringLiteral("not_err_import_text2")),
                                       {{QStringLiteral("e"), failure_text(m_texts, result.error)}}));
    });
}

void DatabaseCommands::canvi_any()
{
    // Once the user said yes, the session's time goes into the closed year's copy.
    const RolloverResult result =
        ::canvi_any(m_texts, boxes_over(m_window.window_widget()), [this] { m_window.finish_running_session(); });
    if (result.end == RolloverEnd::Done || result.end == RolloverEnd::YearNotRecorded) {
        m_window.reload_daily_total();
    }
}

void DatabaseCommands::fer_copia_seguretat(int opcio)
{
    ::fer_copia_seguretat(opcio, m_texts, boxes_over(m_window.window_widget()));
}
