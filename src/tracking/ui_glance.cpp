// The main window's guides to its state: the first start's way to the project list, the tray icon kept in step
// with the session, and the daily counter moved by a correction of today's recorded time.

#include "tracking/ui.h"

#include "db/sql.h"
#include "shell/guard.h"
#include "shell/look.h"
#include "shell/placer.h"
#include "tracking/autocomplete_combobox.h"
#include "tracking/tray_icon.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace {
// The project of the session recorded last (the highest row), or nothing.
QString last_recorded_project()
{
    SqliteHandle connection = Connexio().sqlite_conection();
    if (!connection) {
        return {};
    }
    SQLite::Statement query(*connection, "SELECT `projecte` FROM `temps` ORDER BY `id` DESC LIMIT 1");
    if (!query.executeStep() || query.getColumn(0).isNull()) {
        return {};
    }
    return sql::column_text(query.getColumn(0));
}
} // namespace

void Toplevel1::show_first_start(bool no_projects)
{
    // Called from a posted call: a text the table lacks costs the hint only.
    guarded(QStringLiteral("Error a show_first_start: "), [&] { show_first_start_step(no_projects); });
    // The list just arrived: the tray's Start may offer its project now.
    update_tray();
}

void Toplevel1::show_first_start_step(bool no_projects)
{
    // The keyboard goes to the project area when nothing else of the window has it: with projects the selector
    // takes it, so typing a project's first letters chooses it at once.
    QWidget *focused = focusWidget();
    const bool hadFocus = !focused || focused == this || focused == projectes || focused == btn_projectes;
    if (!sense_projectes) {
        if (!no_projects) {
            if (hadFocus) {
                projectes->setFocus(Qt::OtherFocusReason);
            }
            return;
        }
        // Both texts first: the two widgets are made together or not at all.
        const QString none = texts.get(QStringLiteral("inici_sense_projectes"));
        const QString open = texts.get(QStringLiteral("inici_obre_projectes"));
        QWidget *area = centralWidget();
        sense_projectes = look::make_label(area, QStringLiteral("sense_projectes"), look::arial(10), Qt::AlignLeft);
        sense_projectes->setText(none);
        Placer::of(area)->place(sense_projectes, 0.059, 0.56, 230, 18);
        btn_projectes = new QPushButton(open, area);
        btn_projectes->setObjectName(QStringLiteral("btn_projectes"));
        btn_projectes->setFont(look::arial(11, true));
        btn_projectes->setCursor(Qt::PointingHandCursor);
        btn_projectes->setFlat(true);
        // Looks like a link and answers Return as well as Space.
        btn_projectes->setAutoDefault(true);
        btn_projectes->setStyleSheet(QStringLiteral("QPushButton#btn_projectes { color: %1; background: transparent; "
                                                    "border: none; text-decoration: underline; text-align: left; "
                                                    "padding: 2px; }"
                                                    "QPushButton#btn_projectes:focus { border: 1px dotted %1; }")
                                         .arg(QLatin1String(look::kAccentName)));
        Placer::of(area)->place(btn_projectes, 0.052, 0.645, 240, 26);
        connect(btn_projectes, &QPushButton::clicked, this,
                guard(QStringLiteral("Error a gestio_projectes: "), [this] { gestio_projectes(); }));
    }
    sense_projectes->setVisible(no_projects);
    btn_projectes->setVisible(no_projects);
    projectes->setVisible(!no_projects);
    if (no_projects) {
        // A project deleted while chosen is not shown again when projects come back: nothing is chosen.
        projectes->setText(QString());
    }
    if (hadFocus) {
        (no_projects ? static_cast<QWidget *>(btn_projectes) : projectes)->setFocus();
    }
}

void actualitza_textos_guia(Toplevel1 &w, const TextTable &t)
{
    if (w.tray) {
        w.tray->set_texts(t);
    }
    if (w.sense_projectes) {
        w.sense_projectes->setText(t.get(QStringLiteral("inici_sense_projectes")));
        w.btn_projectes->setText(t.get(QStringLiteral("inici_obre_projectes")));
    }
}

void Toplevel1::start_tray(bool always)
{
    if (tray) {
        return;
    }
    tray = TrayIcon::create(
        this, texts,
        {[this] {
             if (tray_offers_last_project(m_session, projectes->text(), ultim_projecte, projectes_llista)) {
                 projectes->setText(ultim_projecte);
                 select_combobox();
             }
             if (m_session.buttons == SessionButtons::Start) {
                 onclick_btn_start();
             }
         },
         [this] {
             if (m_session.buttons == SessionButtons::Stop) {
                 onclick_btn_stop();
             }
         },
         [this] { come_forward(); }},
        always);
    if (tray) {
        guarded(QStringLiteral("Error a start_tray: "), [this] { ultim_projecte = last_recorded_project(); });
    }
    update_tray();
}

void Toplevel1::come_forward()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    // A modal window (an hours window) stays above the window it belongs to, with the keyboard.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void Toplevel1::update_tray()
{
    if (!tray) {
        return;
    }
    TrayState state;
    state.running = m_session.running;
    state.projecte = m_session.project;
    state.temps = temporal_guardat;
    state.startable = tray_start_project(m_session, projectes->text(), ultim_projecte, projectes_llista);
    state.can_stop = m_session.buttons == SessionButtons::Stop;
    tray->set_state(state);
}

void Toplevel1::correct_daily_total(qint64 delta)
{
    // Until today's stored total has arrived, reading it now brings the corrected one.
    if (!m_day.known()) {
        know_daily_total();
        return;
    }
    m_day.correct(delta);
    show_day_total();
}
