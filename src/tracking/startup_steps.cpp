#include "tracking/startup_steps.h"

#include "db/db_health.h"
#include "db/leftovers.h"
#include "safety/pre_update_copy.h"
#include "safety/rollover.h"
#include "shell/dialogs.h"
#include "shell/failure_text.h"
#include "shell/guard.h"
#include "shell/ui_call.h"
#include "shell/workers.h"
#include "tracking/database_commands.h"

#include <QWidget>

#include <optional>

StartupSteps::StartupSteps(StartupWindow &window, const TextTable &texts, const Connexio &db)
    : m_window(window)
    , m_texts(texts)
    , m_db(db)
{
}

void StartupSteps::start()
{
    guarded(QStringLiteral("Error a prepare_database: "), [this] { restore_pending_copy(); });
    guarded(QStringLiteral("Error a prepare_database: "), [this] {
        start_worker([this, window = m_window.window_widget(), path = m_db.db_path] {
            const DbHealth health = check_db_health(path);
            ui_call(window, [this, health] { finish(health); });
        });
    });
}

void StartupSteps::finish(const DbHealth &health)
{
    guarded(QStringLiteral("Error a prepare_database: "), [&] { prepare_database(health); });
    m_window.start_loads();
}

void StartupSteps::restore_pending_copy()
{
    // What writes killed half-way left goes first: a copy of the database among them.
    guarded(QStringLiteral("Error a prepare_database: "), [] { remove_leftovers(); });
    // A pending pre-update copy goes back first, so that a year closed at this start is not undone by it.
    const RestoreResult restored = restore_step(m_texts, boxes_over(m_window.window_widget()));
    if (restored.end == RestoreEnd::Restored || restored.end == RestoreEnd::Kept) {
        Connexio::accept_file();
    }
}

void StartupSteps::prepare_database(const DbHealth &health)
{
    if (!health.ok) {
        // Told once. A file that is itself unusable is left alone until an import replaces it; one that is only
        // held by another program is used again once it is free.
        if (!health.locked) {
            Connexio::refuse_file(health.error);
        }
        guarded(QStringLiteral("Error a prepare_database: "), [&] {
            Dialogs::instance().error(m_window.window_widget(), m_texts.get(QStringLiteral("not_err_bd_titol")),
                                      fill(m_texts.get(QStringLiteral("not_err_bd_text")),
                                           {{QStringLiteral("fitxer"), m_db.db_path},
                                            {QStringLiteral("e"), failure_text(m_texts, health.error)}}));
        });
        return;
    }
    // The year question comes first. A session cut off by a crash is recorded before today's total is read: when
    // the year is closed, just before the closed year's copy is taken, so that it lands in the year it is dated in;
    // otherwise right after the question.
    std::optional<CheckpointRecovery> recovery;
    const auto recover = [&] {
        if (!recovery) {
            recovery = m_window.recover_checkpoints();
        }
    };
    check_year(m_texts, boxes_over(m_window.window_widget()), recover);
    recover();
    for (const CheckpointData &session : recovery->recorded) {
        m_window.notify(QStringLiteral("not_recuperat_titol"), QStringLiteral("not_recuperat_text"),
                        {{QStringLiteral("projecte"), session.projecte},
                         {QStringLiteral("temps"), duration_text(session.segons)},
                         {QStringLiteral("dia"), session.dia}},
                        8);
    }
}
