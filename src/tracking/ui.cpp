#include "tracking/ui.h"

#include "review/correction_window.h"
#include "review/gestio_hores_dies.h"
#include "review/gestio_hores_projectes.h"
#include "review/gestio_projectes.h"

#include "shell/clock.h"
#include "shell/dialogs.h"
#include "shell/files.h"
#include "shell/guard.h"
#include "shell/keys.h"
#include "shell/log.h"
#include "shell/look.h"
#include "shell/notifications.h"
#include "shell/placer.h"
#include "shell/pointer.h"
#include "shell/variables.h"
#include "shell/when_shown.h"
#include "shell/window_front.h"
#include "shell/workers.h"

#include "db/startup_loads.h"
#include "safety/rollover.h"
#include "tracking/auto_stop.h"
#include "tracking/autocomplete_combobox.h"
#include "tracking/clock_timer.h"
#include "tracking/session_end.h"
#include "tracking/tracking_boxes.h"
#include "tracking/tracking_widgets.h"
#include "tracking/tray_icon.h"
#include "tracking/version_notice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

using look::arial;

// The wait cursor while the UI thread waits for the database (a lock held by another program).
class WaitCursor
{
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Reads the stored total of a day (on a worker thread) and hands it to the window.
void load_daily_total_for(Toplevel1 *window, const Connexio &db, const QString &day)
{
    load_daily_total(db, day, [window, day](const std::optional<QString> &stored) {
        ui_call(window, [window, day, stored] { window->take_stored_daily_total(day, stored_day_total(stored)); });
    });
}

// Reads the project names (on whatever thread calls it) and hands them to the window.
void load_projects_for(Toplevel1 *window, const Connexio &db)
{
    ui_call(window, [window] { window->project_list_loading(); });
    load_project_names(db, [window](const ProjectNames &list) {
        ui_call(window, [window, list] { window->take_project_list(list); });
    });
}

} // namespace

Toplevel1::Toplevel1(const TextTable &texts_, double tick_interval, QWidget *parent)
    : QMainWindow(parent)
    , texts(texts_)
    , m_day(Clock::now().date())
{
    setObjectName(QStringLiteral("Toplevel1"));

    set_up_main_frame(*this);

    timer = std::make_unique<TimerService>([this](double seconds) { _on_tick(seconds); }, tick_interval);

    try {
        posMouse = Pointer::position();
    } catch (const std::exception &) {
        posMouse.reset();
    }
    build_tracking_widgets();
    Label1 = ::build_footer(centralWidget(), texts);
    build_notice();
    build_menubar();
    // The window is as large as its contents and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The widget creation ends in the session's first state: no project, neither button offered.
    show_session({.buttons = true});

    m_checkpointTimer = new QTimer(this);
    m_checkpointTimer->setObjectName(QStringLiteral("checkpoint_timer"));
    m_checkpointTimer->setInterval(30000);
    connect(m_checkpointTimer, &QTimer::timeout, this, guard(QStringLiteral("Error a checkpoint: "), [this] {
                if (entry_running) {
                    m_checkpoint.write(projecte_actiu, dia(), m_day.session_rest(_last_project_seconds));
                }
            }));
}

Toplevel1::~Toplevel1()
{
    // The timer's worker posts to this window; end it before the window goes.
    timer.reset();
}

QString Toplevel1::dia() const
{
    return m_day.dia();
}

void Toplevel1::build_tracking_widgets()
{
    const TrackingWidgets built = ::build_tracking_widgets(centralWidget(), texts);
    Frame1 = built.Frame1;
    Label2 = built.Label2;
    temps_proj = built.temps_proj;
    Frame1_4 = built.Frame1_4;
    Label2_5 = built.Label2_5;
    temps_dia = built.temps_dia;
    data_txt = built.data_txt;
    rellotge_txt = built.rellotge_txt;
    Label6 = built.Label6;
    projectes = built.projectes;
    btn_start = built.btn_start;
    btn_stop = built.btn_stop;

    connect(projectes, &QComboBox::textActivated, this,
            guard(QStringLiteral("Error a select_combobox: "), [this] { select_combobox(); }));
    projectes->on_key_press = [this](const QKeyEvent *event) {
        guarded(QStringLiteral("Error a keypress: "), [&] {
            m_selectorPresses.pressed(event);
            keypress(event);
        });
    };
    projectes->on_key_release = [this](const QKeyEvent *event) {
        guarded(QStringLiteral("Error a on_key_release: "), [&] { on_key_release(event); });
    };
    // A key pressed in the selector but let go after the keyboard moved elsewhere never comes up here: forget the
    // keys held when the selector gets the keyboard anew.
    projectes->on_focus_in = [this] { m_selectorPresses.forget(); };

    connect(btn_start, &QPushButton::clicked, this,
            guard(QStringLiteral("Error a onclick_btn_start: "), [this] { onclick_btn_start(); }));

    connect(btn_stop, &QPushButton::clicked, this,
            guard(QStringLiteral("Error a onclick_btn_stop: "), [this] { onclick_btn_stop(); }));
}

void Toplevel1::build_notice()
{
    m_notice = new VersionNotice(centralWidget(), texts, [this] { fer_copia_seguretat(2); });
    Label3 = m_notice->label();
}

void Toplevel1::apply_notice(const NoticeState &state)
{
    m_notice->apply(state);
}

void Toplevel1::_ui_state_disabled()
{
    show_buttons(btn_start, btn_stop, SessionButtons::None);
    keep_keyboard();
}

void Toplevel1::_ui_state_ready()
{
    show_buttons(btn_start, btn_stop, SessionButtons::Start);
    keep_keyboard();
}

void Toplevel1::_ui_state_running()
{
    show_buttons(btn_start, btn_stop, SessionButtons::Stop);
    keep_keyboard();
}

void Toplevel1::keep_keyboard()
{
    // A button that had the keyboard and is disabled leaves the window without a focus widget; a command chosen
    // from the menus by keyboard then leaves the keyboard with the menu bar, which takes Escape for itself. So
    // whenever that happens the keyboard goes to a control that can take it, or to the window: Escape exits.
    QWidget *focus = focusWidget();
    if (menubar && menubar->activeAction()) {
        return; // the user is in the menus
    }
    if (focus && focus != menubar && focus->isEnabled() && focus->isVisible()) {
        return;
    }
    for (QWidget *control : {static_cast<QWidget *>(btn_start), static_cast<QWidget *>(btn_stop),
                             static_cast<QWidget *>(projectes), static_cast<QWidget *>(first_start_hint.button)}) {
        if (control && control->isEnabled() && control->isVisible()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void Toplevel1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Back from a box (or another window): once the toolkit has given the focus back, make sure it is somewhere.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        QTimer::singleShot(0, this, guard(QStringLiteral("Error a keep_keyboard: "), [this] { keep_keyboard(); }));
    }
}

void Toplevel1::init_threads()
{
    std::error_code ec;
    std::filesystem::create_directories(native_path(variables().ruta_bd), ec);
    if (ec) {
        logger().error(QStringLiteral("No s'ha pogut crear la carpeta de BD: %1").arg(system_text(ec)));
    }
    logger().info(QStringLiteral("Ruta base de dades: ") + db.db_path);

    // Nothing can be chosen or started until the database has been checked; the project list load unlocks.
    show_session(session_event({SessionEvent::StartUp}));

    update_rellotge();

    start_version_check(VersionCheck{variables().versio, variables().urlver, m_notice->texts(), {}, {}},
                        [this](const NoticeState &state) { ui_call(this, [this, state] { apply_notice(state); }); });

    // The database steps come once the window is on the screen and drawn, so that neither its first frame nor the
    // work before it waits for them (the check reads the whole file) and their boxes come over it, in their order:
    // the restore of a pre-update copy, the check of the file (on a worker), the checkpoint recovery and the year
    // check; then the loads. Before them come the window's icon (each of its sizes decoded and handed to the window
    // system) and the tray icon (the question whether the desktop has a tray, the read of the project recorded
    // last): the window's first frame waits for neither.
    when_window_shown([window = QPointer<Toplevel1>(this)] {
        if (!window) {
            return;
        }
        guarded(QStringLiteral("Error a set_program_icon: "), [&] { set_program_icon(*window); });
        guarded(QStringLiteral("Error a start_tray: "), [&] { window->start_tray(); });
        window->m_startup.start();
    });
}

CheckpointRecovery Toplevel1::recover_checkpoints()
{
    return m_checkpoint.recover(db);
}

void Toplevel1::start_loads()
{
    // The workers get copies of what they need: they may outlive the window.
    start_worker([this, db = db] { load_projects_for(this, db); });
    start_worker([this, day = dia()] { load_daily_total_for(this, Connexio(), day); });
}

void Toplevel1::tell_refused_names(const QStringList &refused)
{
    m_boxes.refused_names(refused);
}

void Toplevel1::notificacio(const QString &titol, const QString &txt, int t)
{
    show_notification(titol, txt, t);
}

SessionEffects Toplevel1::session_event(const SessionEvent &event)
{
    const SessionStep step = session_step(m_session, event);
    if (m_session.running && !step.state.running) {
        // A tick already taken counts in the session.
        apply_held_tick();
    }
    m_session = step.state;
    return step.effects;
}

void Toplevel1::show_session(const SessionEffects &effects)
{
    projectes->setEnabled(m_session.selector);
    if (!effects.buttons) {
        return;
    }
    switch (m_session.buttons) {
    case SessionButtons::None:
        _ui_state_disabled();
        break;
    case SessionButtons::Start:
        _ui_state_ready();
        break;
    case SessionButtons::Stop:
        _ui_state_running();
        break;
    }
}

void Toplevel1::notify_session(SessionNotice notice)
{
    const std::optional<SessionNoticeTexts> notice_texts = session_notice_texts(notice);
    if (!notice_texts) {
        return;
    }
    if (notice_texts->names_project) {
        notify(notice_texts->title_key, notice_texts->text_key, {{QStringLiteral("projecte"), projecte_actiu}},
               notice_texts->seconds);
    } else {
        notify(notice_texts->title_key, notice_texts->text_key, {}, notice_texts->seconds);
    }
}

void Toplevel1::project_list_loading()
{
    show_session(session_event({SessionEvent::ListLoading}));
}

void Toplevel1::take_project_list(const ProjectNames &list)
{
    projectes_llista = list.names;
    projectes->set_values(list.names);
    show_session(session_event({.kind = SessionEvent::ListArrived, .none_listed = list.names.isEmpty()}));
    combo_search_index = 0;
    show_first_start(offers_project_list(m_session));
    tell_refused_names(list.refused);
}

void Toplevel1::select_combobox()
{
    show_session(session_event({SessionEvent::Chosen, projectes->text()}));
    update_tray();
}

void Toplevel1::onclick_btn_start()
{
    // A session started just after midnight belongs to the new day, even before the clock has shown it.
    guarded(QStringLiteral("Error a update_rellotge: "), [this] { follow_day(std::nullopt); });
    const SessionEffects effects = session_event({SessionEvent::Start, projectes->text()});
    notify_session(effects.notice);
    show_session(effects);
    if (effects.begin) {
        begin_session();
    }
    update_tray();
}

void Toplevel1::begin_session()
{
    timer->reset();
    _last_project_seconds = 0.0;
    m_day.session_begins();
    timer->start();
    m_checkpoint.write(projecte_actiu, dia(), 0.0);
    m_checkpointTimer->start();
    // The clock takes the session's second: its labels now, then with each of the session's ticks, the first one a
    // second from now.
    guarded(QStringLiteral("Error a update_rellotge: "), [this] { refresh_rellotge(); });
    m_clock.session_begins();
}

void Toplevel1::_on_tick(double seconds)
{
    ui_call(this, [this, seconds] { take_tick(seconds); });
}

void Toplevel1::take_tick(double seconds)
{
    // The counters and the clock change in one pass of the event loop: one wake-up and one repaint a second
    // rather than two at unrelated moments.
    if (m_clock.hold(seconds)) {
        return;
    }
    apply_held_tick();
    _update_labels(seconds);
}

void Toplevel1::apply_held_tick()
{
    if (const std::optional<double> held = m_clock.take_held()) {
        guarded(QStringLiteral("Error a _update_labels: "), [&] { _update_labels(*held); });
    }
}

void Toplevel1::clock_timeout()
{
    apply_held_tick();
    update_rellotge();
}

void Toplevel1::_update_labels(double seconds)
{
    if (entry_running) {
        _last_project_seconds = seconds;
    }
    temporal_guardat = counter_text(_last_project_seconds);
    temps_proj->setText(temporal_guardat);
    if (entry_running) {
        m_day.count(1.0);
    }
    show_day_total();
    update_tray();
}

void Toplevel1::set_topmost(bool on)
{
    if (m_topmost != on) {
        m_topmost = on;
        set_stays_on_top(*this, on);
    }
}

void Toplevel1::notify(const QString &title_key, const QString &text_key, Fields fields, int t)
{
    // A text that cannot be looked up or filled costs only its notification.
    guarded(QStringLiteral("Error a notificacio: "),
            [&] { notificacio(texts.get(title_key), fill(texts.get(text_key), fields), t); });
}

void Toplevel1::show_day_total()
{
    _daily_seconds = m_day.counter();
    temporal_dia_guardat = m_day.shown();
    temps_dia->setText(temporal_dia_guardat);
}

void Toplevel1::take_stored_daily_total(const QString &day, const StoredDayTotal &stored)
{
    // A load for a day that has ended since it began is not this day's total.
    if (day != dia() || !m_day.take_stored(stored)) {
        return;
    }
    // Seconds counted before the stored total arrived are added to it, not lost.
    show_day_total();
    if (stored.kind == StoredDayTotal::Unreadable) {
        tell_unreadable_total(day, stored.text);
    }
}

void Toplevel1::tell_unreadable_total(const QString &day, const QString &text)
{
    m_boxes.unreadable_total(day, text);
}

void Toplevel1::know_daily_total()
{
    if (!m_day.known()) {
        take_stored_daily_total(dia(), stored_day_total(Connexio().load_daily_total(dia())));
    }
}

void Toplevel1::follow_day(std::optional<double> session)
{
    const QDateTime now = Clock::now();
    if (now.date() == m_day.day()) {
        return;
    }
    // The ended day's total is written with what it holds: read it now if its load has not brought it yet.
    guarded(QStringLiteral("Error onLoad: "), [this] { know_daily_total(); });
    const std::optional<DayChange> change = m_day.follow(now, session);
    if (!change) {
        return;
    }
    const QString ended = day_text(change->from);
    logger().info(QStringLiteral("Canvi de dia: %1 -> %2").arg(ended, dia()));
    {
        const WaitCursor waiting;
        record_day_change(db, m_day, *change, m_checkpoint, projecte_actiu, session);
    }
    // The date shows the new day, and the daily counter starts again from the new day's stored total.
    guarded(QStringLiteral("Error a update_rellotge: "), [this] { refresh_rellotge(); });
    show_day_total();
    guarded(QStringLiteral("Error onLoad: "), [this] { know_daily_total(); });
    update_tray();
    if (change->new_year) {
        // Asked once this step has ended, as at the start: the clock goes on while the box is open.
        QTimer::singleShot(0, this, guard(QStringLiteral("Error a canvi_any: "), [this] { check_year_at_new_day(); }));
    }
}

void Toplevel1::check_year_at_new_day()
{
    // The running session goes on in the new year: the ended year's part of it is already recorded.
    const RolloverResult result = check_year(texts, boxes_over(this));
    if (result.end == RolloverEnd::Done || result.end == RolloverEnd::YearNotRecorded) {
        // The records were cleared: what this run counted today is in none of them and stays in the counter.
        m_day.forget_stored(true);
        show_day_total();
        guarded(QStringLiteral("Error onLoad: "), [this] { know_daily_total(); });
    }
}

bool Toplevel1::daily_total_known(const QString &line_start)
{
    // While today's stored total is unknown (its load failed), a total counted from zero would replace it: read it
    // first, or leave the stored one alone.
    return guarded(line_start, [this] { know_daily_total(); });
}

RecordResult Toplevel1::record_session()
{
    timer->pause();
    // A session stopped just after midnight gives the ended day its part first.
    guarded(QStringLiteral("Error a update_rellotge: "), [this] { follow_day(_last_project_seconds); });
    m_checkpointTimer->stop();
    // No tick brings the clock any more: its second is its own again.
    m_clock.session_ends();
    // A database held by another program makes the writes below wait for it.
    const WaitCursor waiting;
    // Without today's stored total the session is still written; only the day's total waits.
    const bool known = daily_total_known(QStringLiteral("Error guardant tempdia: "));
    temporal_guardat = counter_text(_last_project_seconds);
    show_day_total();
    const EndedSession ended =
        record_ended_session(db, m_day, m_checkpoint, projecte_actiu, _last_project_seconds, known);
    m_unkeptSession = ended.unkept;
    return ended.result;
}

void Toplevel1::tell_session_not_saved()
{
    m_boxes.session_not_saved(projecte_actiu, temporal_guardat, m_unkeptSession);
}

void Toplevel1::tell_session_not_kept(const QString &title, bool unbidden)
{
    m_boxes.session_not_kept(title, projecte_actiu, temporal_guardat, m_unkeptSession.value_or(QString()), unbidden);
}

void Toplevel1::onclick_btn_stop()
{
    const SessionEffects stop = session_event({SessionEvent::Stop});
    if (stop.to_front) {
        set_topmost(true);
    }
    if (stop.record) {
        m_unkeptSession.reset();
        const bool saved = record_session().saved;
        // Without the whole session in its checkpoint no notice says it is not lost; the box below says what is.
        const SessionEffects recorded =
            session_event({SessionEvent::Recorded, {}, saved, !m_unkeptSession.has_value()});
        notify_session(recorded.notice);
        show_session(recorded);
        // The list lost its last project during the session: the way to the project list takes its place now.
        if (offers_project_list(m_session)) {
            show_first_start(true);
        }
        if (m_unkeptSession) {
            guarded(QStringLiteral("Error a onclick_btn_stop: "),
                    [&] { tell_session_not_kept(QStringLiteral("not_err_stop_titol"), stop.to_front); });
        }
    }
    set_topmost(false);
    update_tray();
}

void Toplevel1::dades_combobox()
{
    load_projects_for(this, db);
}

void Toplevel1::reload_projects_in_background()
{
    start_worker([this, db = db] { load_projects_for(this, db); });
}

QWidget *Toplevel1::window_widget()
{
    return this;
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

void Toplevel1::export_bd()
{
    m_database.export_bd();
}

void Toplevel1::import_bd()
{
    m_database.import_bd();
}

void Toplevel1::canvi_any()
{
    m_database.canvi_any();
}

void Toplevel1::fer_copia_seguretat(int opcio)
{
    m_database.fer_copia_seguretat(opcio);
}

void Toplevel1::onLoad()
{
    load_daily_total_for(this, Connexio(), dia());
}

void Toplevel1::onExit()
{
    if (m_exiting) {
        return;
    }
    m_exiting = true;
    bool unsaved = false;
    {
        const WaitCursor waiting;
        // A session still running is recorded first, as Stop records it.
        if (session_event({SessionEvent::Exit}).record) {
            m_unkeptSession.reset();
            unsaved = !record_session().session_stored;
        }
        // An exit just after midnight stores the ended day's total first.
        guarded(QStringLiteral("Error a update_rellotge: "), [this] { follow_day(std::nullopt); });
        const QString line = QStringLiteral("Error onExit guardant tempdia: ");
        if (daily_total_known(line)) {
            // A stored total that could not be read is left as it is.
            if (const std::optional<QString> total = m_day.text_to_store()) {
                try_store_daily_total(db, dia(), *total, line);
            }
        }
    }
    // One that could not be is told before the window goes; its checkpoint stays, and the next start records it.
    if (unsaved) {
        tell_session_not_saved();
    }
    hide();
    deleteLater();
}

void Toplevel1::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager: nothing is saved, except that a running session is not thrown away.
    if (!m_exiting) {
        guarded(QStringLiteral("Error a closeEvent: "), [this] {
            if (!session_event({SessionEvent::Exit}).record) {
                return;
            }
            bool unsaved = false;
            {
                const WaitCursor waiting;
                m_unkeptSession.reset();
                unsaved = !record_session().session_stored;
            }
            if (unsaved) {
                tell_session_not_saved();
            }
        });
    }
    m_exiting = true;
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void Toplevel1::keyPressEvent(QKeyEvent *event)
{
    guarded(QStringLiteral("Error a keypress: "), [&] { keypress(event); });
    QMainWindow::keyPressEvent(event);
}

void Toplevel1::keypress(const QKeyEvent *event)
{
    keypress_handler(event, [this] { onExit(); });
}

void Toplevel1::on_key_release(const QKeyEvent *event)
{
    // Only the release of a key pressed in the selector (or its open list) chooses: the release of a menu's
    // mnemonic key, pressed while the menu had the keyboard, must not change the project.
    const bool pressedHere = m_selectorPresses.released(event);
    if (!m_session.selector || !pressedHere) {
        return;
    }
    const std::optional<QString> name = next_by_initial(projectes_llista, combo_search_index, event->text());
    if (!name) {
        return;
    }
    projectes->setText(*name);
    select_combobox();
}

QString Toplevel1::weekday_name(const QDate &date, const QString &lang)
{
    return ::weekday_name(date, lang);
}

void Toplevel1::refresh_rellotge()
{
    const QDateTime now = Clock::now();
    rellotge_txt->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
    // The day's line changes with the day or the language, not each second.
    const QString lang = variables().lang.value_or(QString());
    if (now.date() != m_shownDay || lang != m_shownDayLang) {
        data_txt->setText(weekday_name(now.date(), lang) + QLatin1Char(' ') + day_text(now.date()));
        m_shownDay = now.date();
        m_shownDayLang = lang;
    }
}

void Toplevel1::auto_stop_step()
{
    const std::optional<QString> &threshold = variables().segons_autoestop;
    if (auto_stop_off(threshold)) {
        return;
    }
    const bool moved = m_inputLook.moved(contadorAutoParada, posMouse, posMousex);
    // The first movement after an automatic stop tells the user why the timer is no longer running.
    if (moved) {
        notify_session(session_event({SessionEvent::Moved}).notice);
    }
    if (auto_stop_reached(contadorAutoParada, threshold) && session_event({SessionEvent::AutoStop}).stop) {
        onclick_btn_stop();
    }
}

void Toplevel1::update_rellotge()
{
    guarded(QStringLiteral("Error a update_rellotge: "),
            [this] { follow_day(entry_running ? std::optional<double>(_last_project_seconds) : std::nullopt); });
    guarded(QStringLiteral("Error a update_rellotge: "), [this] { refresh_rellotge(); });
    guarded(QStringLiteral("Error a auto-stop: "), [this] { auto_stop_step(); });
    // The next tick comes whatever this one did; while a session runs, its tick brings it.
    m_clock.arm(entry_running);
}

void Toplevel1::build_menubar()
{
    const MenuBar menus = ::build_menubar(*this, texts,
                                          {.configuracio = [this] { configuracio(); },
                                           .logdoc = [this] { logdoc(); },
                                           .exit = [this] { onExit(); },
                                           .canviar_idioma_ca = [this] { canviar_idioma_ca(); },
                                           .canviar_idioma_es = [this] { canviar_idioma_es(); },
                                           .gestio_projectes = [this] { gestio_projectes(); },
                                           .gestio_hores_projectes = [this] { gestio_hores_projectes(); },
                                           .gestio_hores_dies = [this] { gestio_hores_dies(); },
                                           .correction = [this] { open_correction_window(); },
                                           .export_bd = [this] { export_bd(); },
                                           .import_bd = [this] { import_bd(); },
                                           .canvi_any = [this] { canvi_any(); },
                                           .open_web = [this] { open_web(); },
                                           .on_About = [this] { on_About(); }});
    menubar = menus.menubar;
    filemenu = menus.filemenu;
    idioma_menu = menus.idioma_menu;
    gestio = menus.gestio;
    men_bd = menus.men_bd;
    helpmenu = menus.helpmenu;
}

QAction *Toplevel1::action(const QString &key) const
{
    return findChild<QAction *>(key);
}

void Toplevel1::on_About()
{
    show_about(this, texts);
}

void Toplevel1::open_web()
{
    open_web_page();
}

void Toplevel1::configuracio()
{
    open_settings_file(this);
}

void Toplevel1::logdoc()
{
    open_log_file(this);
}

// Each entry opens a new window with this one as parent and as the window to call back; the main window keeps no
// reference to it (it closes itself, and with the main window).
void Toplevel1::gestio_projectes()
{
    (new Toplevel4(this, this))->show();
}

void Toplevel1::gestio_hores_projectes()
{
    (new Toplevel2(this, this))->show();
}

void Toplevel1::gestio_hores_dies()
{
    (new Toplevel3(this, this))->show();
}

void Toplevel1::open_correction_window()
{
    // Only a change to the day this window counts moves its daily counter.
    (new CorrectionWindow(
         this,
         [this](const DayDeltas &deltas) {
             if (const qint64 delta = deltas.value(dia(), 0); delta != 0) {
                 correct_daily_total(delta);
             }
         },
         Clock::now().date(), texts))
        ->show();
}

void Toplevel1::canviar_idioma_ca()
{
    canviar_idioma(*this, QStringLiteral("ca_ES"));
}

void Toplevel1::canviar_idioma_es()
{
    canviar_idioma(*this, QStringLiteral("es_ES"));
}

void Toplevel1::show_first_start(bool no_projects)
{
    // Called from a posted call: a text the table lacks costs the hint only.
    guarded(QStringLiteral("Error a show_first_start: "), [&] {
        show_first_start_hint(first_start_hint, projectes, no_projects, texts, [this] { gestio_projectes(); });
    });
    // The list just arrived: the tray's Start may offer its project now.
    update_tray();
}

void Toplevel1::start_tray(bool always)
{
    if (tray) {
        return;
    }
    tray = TrayIcon::create(
        this, texts,
        {[this] {
             if (tray_offers_last_project(m_session, projectes->text(), last_project, projectes_llista)) {
                 projectes->setText(last_project);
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
        guarded(QStringLiteral("Error a start_tray: "), [this] { last_project = Connexio().last_recorded_project(); });
    }
    update_tray();
}

void Toplevel1::come_forward()
{
    ::come_forward(*this);
}

void Toplevel1::update_tray()
{
    if (tray) {
        tray->set_state(tray_state(m_session, temporal_guardat, projectes->text(), last_project, projectes_llista));
    }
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
