#include "tracking/ui.h"

#include "shell/clock.h"
#include "shell/dialogs.h"
#include "shell/files.h"
#include "shell/guard.h"
#include "shell/ico_icon.h"
#include "shell/keys.h"
#include "shell/log.h"
#include "shell/look.h"
#include "shell/notifications.h"
#include "shell/placer.h"
#include "shell/pointer.h"
#include "shell/variables.h"
#include "shell/when_shown.h"
#include "shell/workers.h"

#include "db/db_health.h"
#include "db/startup_loads.h"
#include "safety/pre_update_copy.h"
#include "safety/rollover.h"
#include "tracking/auto_stop.h"
#include "tracking/autocomplete_combobox.h"
#include "tracking/session_recording.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

using look::arial;
using look::kStartGhost;
using look::kStartPrimary;
using look::kStopGhost;
using look::kStopPrimary;
using look::make_frame;
using look::make_label;
using look::set_button_style;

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

    setWindowTitle(look::kTitle);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    central->setFixedSize(511, 258);
    setCentralWidget(central);
    setMinimumSize(120, 1);
    setMaximumSize(1370, 729);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, look::kBackground);
    setPalette(pal);

    timer = std::make_unique<TimerService>([this](double seconds) { _on_tick(seconds); }, tick_interval);

    try {
        posMouse = Pointer::position();
    } catch (const std::exception &) {
        posMouse.reset();
    }
    build_styles();
    build_tracking_widgets();
    build_footer();
    build_notice();
    build_menubar();
    // The window is as large as its contents and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The widget creation ends in the session's first state: no project, neither button offered.
    show_session({.buttons = true});

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("rellotge_timer"));
    m_clock->setSingleShot(true);
    // To the millisecond: a coarse timer may move its deadline, and the session's tick could no longer tell how
    // much of the clock's second has gone.
    m_clock->setTimerType(Qt::PreciseTimer);
    m_clock->setInterval(int(kTickMilliseconds));
    connect(m_clock, &QTimer::timeout, this, [this] { clock_timeout(); });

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

void Toplevel1::build_styles()
{
    // The flat theme itself is the application's, set once at start. One sheet, read once: each sheet set is
    // parsed anew.
    setStyleSheet(QStringLiteral("QMainWindow#Toplevel1, QWidget#central { background-color: %1; }")
                      .arg(QLatin1String(look::kBackgroundName)) +
                  look::button_style_sheet());
}

void Toplevel1::set_program_icon()
{
    const QIcon icon = icon_from_ico(QCoreApplication::applicationDirPath() + QStringLiteral("/img/veltrum.ico"));
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
}

namespace {
// A key from its press to its release: by the keyboard's own code where the platform gives one, since the key's
// symbol may change in between (Shift let go first turns "!" back into "1"); by the symbol otherwise.
quint64 key_identity(const QKeyEvent *event)
{
    if (event->nativeScanCode() != 0) {
        return (quint64(1) << 32) | event->nativeScanCode();
    }
    return quint64(uint(event->key()));
}
} // namespace

void Toplevel1::build_tracking_widgets()
{
    QWidget *area = centralWidget();
    Placer *place = Placer::of(area);

    Frame1 = make_frame(area, QStringLiteral("Frame1"));
    place->placeRelative(Frame1, 0.03, 0.037, 0.303, 0.323);
    Label2 = make_label(Frame1, QStringLiteral("Label2"), arial(11, true), Qt::AlignLeft);
    Label2->setText(texts.get(QStringLiteral("temps_projecte")));
    Placer::of(Frame1)->place(Label2, 0.065, 0.1, 126, 20);
    temps_proj = make_label(Frame1, QStringLiteral("temps_proj"), arial(17, true), Qt::AlignHCenter);
    temps_proj->setText(QStringLiteral("00:00:00"));
    Placer::of(Frame1)->place(temps_proj, 0.065, 0.443, 137, 30);

    Frame1_4 = make_frame(area, QStringLiteral("Frame1_4"));
    place->placeRelative(Frame1_4, 0.665, 0.037, 0.303, 0.323);
    Label2_5 = make_label(Frame1_4, QStringLiteral("Label2_5"), arial(11, true), Qt::AlignLeft);
    Label2_5->setText(texts.get(QStringLiteral("temps_diari")));
    Placer::of(Frame1_4)->place(Label2_5, 0.052, 0.1, 126, 20);
    temps_dia = make_label(Frame1_4, QStringLiteral("temps_dia"), arial(17, true), Qt::AlignHCenter);
    temps_dia->setText(QStringLiteral("00:00:00"));
    Placer::of(Frame1_4)->place(temps_dia, 0.058, 0.471, 137, 30);

    data_txt = make_label(area, QStringLiteral("data_txt"), arial(11), Qt::AlignHCenter);
    place->place(data_txt, 0.35, 0.08, 150, 20);
    rellotge_txt = make_label(area, QStringLiteral("rellotge_txt"), arial(17, true), Qt::AlignHCenter);
    rellotge_txt->setText(QStringLiteral("00:00:00"));
    place->place(rellotge_txt, 0.388, 0.17, 118, 30);

    Label6 = make_label(area, QStringLiteral("Label6"), arial(11), Qt::AlignHCenter);
    Label6->setText(texts.get(QStringLiteral("projecte")));
    place->place(Label6, 0.059, 0.49, 70, 15);

    projectes = new AutocompleteCombobox(area);
    projectes->setObjectName(QStringLiteral("projectes"));
    projectes->setFont(arial(11));
    place->placeRelative(projectes, 0.059, 0.576, 0.405, 0.12);
    connect(projectes, &QComboBox::textActivated, this,
            guard(QStringLiteral("Error a select_combobox: "), [this] { select_combobox(); }));
    projectes->on_key_press = [this](const QKeyEvent *event) {
        guarded(QStringLiteral("Error a keypress: "), [&] {
            m_selectorPresses.insert(key_identity(event));
            keypress(event);
        });
    };
    projectes->on_key_release = [this](const QKeyEvent *event) {
        guarded(QStringLiteral("Error a on_key_release: "), [&] { on_key_release(event); });
    };
    // A key pressed in the selector but let go after the keyboard moved elsewhere never comes up here: forget the
    // keys held when the selector gets the keyboard anew.
    projectes->on_focus_in = [this] { m_selectorPresses.clear(); };

    btn_start = new QPushButton(Toplevel1::kStartGlyph + texts.get(QStringLiteral("start_button")), area);
    btn_start->setObjectName(QStringLiteral("btn_start"));
    btn_start->setCursor(Qt::PointingHandCursor);
    set_button_style(btn_start, kStartPrimary);
    place->place(btn_start, 0.52, 0.545, 110, 40);
    connect(btn_start, &QPushButton::clicked, this,
            guard(QStringLiteral("Error a onclick_btn_start: "), [this] { onclick_btn_start(); }));

    btn_stop = new QPushButton(Toplevel1::kStopGlyph + texts.get(QStringLiteral("stop_button")), area);
    btn_stop->setObjectName(QStringLiteral("btn_stop"));
    btn_stop->setCursor(Qt::PointingHandCursor);
    set_button_style(btn_stop, kStopGhost);
    place->place(btn_stop, 0.75, 0.545, 110, 40);
    connect(btn_stop, &QPushButton::clicked, this,
            guard(QStringLiteral("Error a onclick_btn_stop: "), [this] { onclick_btn_stop(); }));
}

void Toplevel1::build_notice()
{
    m_noticeTexts.emplace(texts);
    Label3 = look::make_label(centralWidget(), QStringLiteral("Label3"), arial(11), Qt::AlignLeft);
    // Part of the text comes from the version endpoint: never read as markup.
    Label3->setTextFormat(Qt::PlainText);
    Label3->installEventFilter(this);
    Placer::of(centralWidget())->place(Label3, 0.039, 0.761, 370, 21);
    apply_notice(m_noticeTexts->created());
}

void Toplevel1::apply_notice(const NoticeState &state)
{
    // The state comes from the checking thread: the window keeps a copy of its own.
    m_notice = owned(state);
    Label3->setText(m_notice.text);
    Label3->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                              .arg(QLatin1String(look::kBackgroundName), m_notice.colour));
    Label3->setCursor(m_notice.cursor);
}

bool Toplevel1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label3 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_notice.clickable) {
        guarded(QStringLiteral("Error a fer_copia_seguretat: "), [this] { fer_copia_seguretat(2); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Toplevel1::_ui_state_disabled()
{
    set_button_style(btn_start, kStartGhost);
    set_button_style(btn_stop, kStopGhost);
    btn_start->setEnabled(false);
    btn_stop->setEnabled(false);
    keep_keyboard();
}

void Toplevel1::_ui_state_ready()
{
    set_button_style(btn_start, kStartPrimary);
    set_button_style(btn_stop, kStopGhost);
    btn_start->setEnabled(true);
    btn_stop->setEnabled(false);
    keep_keyboard();
}

void Toplevel1::_ui_state_running()
{
    set_button_style(btn_start, kStartGhost);
    set_button_style(btn_stop, kStopPrimary);
    btn_start->setEnabled(false);
    btn_stop->setEnabled(true);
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
                             static_cast<QWidget *>(projectes), static_cast<QWidget *>(btn_projectes)}) {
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

    start_version_check(VersionCheck{variables().versio, variables().urlver, *m_noticeTexts, {}, {}},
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
        guarded(QStringLiteral("Error a set_program_icon: "), [&] { window->set_program_icon(); });
        guarded(QStringLiteral("Error a start_tray: "), [&] { window->start_tray(); });
        window->start_database_steps();
    });
}

void Toplevel1::start_database_steps()
{
    guarded(QStringLiteral("Error a prepare_database: "), [this] { restore_pending_copy(); });
    guarded(QStringLiteral("Error a prepare_database: "), [this] {
        start_worker([this, path = db.db_path] {
            const DbHealth health = check_db_health(path);
            ui_call(this, [this, health] { finish_startup(health); });
        });
    });
}

void Toplevel1::finish_startup(const DbHealth &health)
{
    guarded(QStringLiteral("Error a prepare_database: "), [&] { prepare_database(health); });
    // The workers get copies of what they need: they may outlive the window.
    start_worker([this, db = db] { load_projects_for(this, db); });
    start_worker([this, day = dia()] { load_daily_total_for(this, Connexio(), day); });
}

void Toplevel1::tell_refused_names(const QStringList &refused)
{
    // Told once for each new set: a reload that finds the same names again says nothing more.
    if (refused.isEmpty() || refused == m_refusedNamesTold) {
        m_refusedNamesTold = refused;
        return;
    }
    m_refusedNamesTold = refused;
    QStringList quoted;
    for (const QString &name : refused) {
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    }
    logger().error(QStringLiteral("Noms de projecte que no es poden fer servir: ") + quoted.join(QStringLiteral(", ")));
    guarded(QStringLiteral("Error a dades_combobox: "), [&] {
        Dialogs::instance().error(this, texts.get(QStringLiteral("not_err_noms_titol")),
                                  fill(texts.get(QStringLiteral("not_err_noms_text")),
                                       {{QStringLiteral("noms"), quoted.join(QStringLiteral(", "))}}));
    });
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

namespace {
// While a session runs the clock's own timer waits this much longer than a second: the session's tick, once a
// second, brings the clock tick with it, and the timer only stands in for a tick that is late.
constexpr int kClockSlackMilliseconds = 250;
// A tick brings the clock along once this much of the clock's second has gone; sooner, the clock has just run.
constexpr int kClockRideAfterMilliseconds = 500;
} // namespace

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
    // second from now. Left in its own second, it would wait a second and a quarter for a tick that came just after
    // it had run, and its label would skip a second.
    guarded(QStringLiteral("Error a update_rellotge: "), [this] { refresh_rellotge(); });
    m_clock->start(int(kTickMilliseconds) + kClockSlackMilliseconds);
}

void Toplevel1::_on_tick(double seconds)
{
    ui_call(this, [this, seconds] { take_tick(seconds); });
}

void Toplevel1::take_tick(double seconds)
{
    // The counters and the clock change in one pass of the event loop: one wake-up and one repaint a second
    // rather than two at unrelated moments.
    const bool clockWaiting = m_clock->isActive() && !m_heldTick && m_clock->interval() > 0;
    if (clockWaiting && m_clock->interval() - m_clock->remainingTime() >= kClockRideAfterMilliseconds) {
        m_heldTick = seconds;
        m_clock->start(0);
        return;
    }
    apply_held_tick();
    _update_labels(seconds);
}

void Toplevel1::apply_held_tick()
{
    if (const std::optional<double> held = std::exchange(m_heldTick, std::nullopt)) {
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
    if (m_topmost == on) {
        return;
    }
    m_topmost = on;
    // The flag goes on the native window as it is: a widget's own flag change would make a new native window (a
    // flicker, a new task-bar entry, the keyboard focus lost).
    // It comes in front without being activated: what the user types in another program stays there.
    if (QWindow *native = windowHandle()) {
        native->setFlag(Qt::WindowStaysOnTopHint, on);
        // Raised again once the flag is off: a window manager may put a window that leaves the stay-on-top layer
        // back below the active window, and the stopped window is to stay in front until the user comes back.
        raise();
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
    const QString key = day + QLatin1Char('|') + text;
    if (m_unreadableTold.contains(key)) {
        return;
    }
    m_unreadableTold.insert(key);
    logger().error(
        QStringLiteral("El total desat del dia %1 (\"%2\") no es pot llegir: es deixa com està").arg(day, text));
    guarded(QStringLiteral("Error onLoad: "), [&] {
        Dialogs::instance().error(this, texts.get(QStringLiteral("not_err_total_dia_titol")),
                                  fill(texts.get(QStringLiteral("not_err_total_dia_text")),
                                       {{QStringLiteral("dia"), day}, {QStringLiteral("temps"), text}}));
    });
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
        if (change->session_before) {
            // The ended day gets its part of the session and its total, in one transaction.
            const QString part = duration_text(*change->session_before);
            const RecordResult result = record_session_rows(db, {ended, projecte_actiu, part, change->total});
            if (!result.session_stored) {
                // Its checkpoint keeps it for the next start; the new day's checkpoint goes beside it.
                m_checkpoint.write(projecte_actiu, ended, double(*change->session_before));
                m_checkpoint.keep();
            }
            // The session's checkpoint follows the new day with the session's time on it.
            m_checkpoint.write(projecte_actiu, dia(), m_day.session_rest(*session));
        } else if (change->total) {
            try_store_daily_total(db, ended, *change->total, QStringLiteral("Error guardant tempdia: "));
        }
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
    const RolloverResult result = check_year(texts, boxes());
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
    if (m_clock->isActive() && m_clock->interval() > int(kTickMilliseconds)) {
        m_clock->start(std::max(0, m_clock->remainingTime() - (m_clock->interval() - int(kTickMilliseconds))));
    }
    // A database held by another program makes the writes below wait for it.
    const WaitCursor waiting;
    // Without today's stored total the session is still written; only the day's total waits.
    const bool known = daily_total_known(QStringLiteral("Error guardant tempdia: "));
    temporal_guardat = counter_text(_last_project_seconds);
    show_day_total();
    // A total stored but unreadable stays as it is: only the session is written.
    std::optional<QString> daily;
    if (known) {
        daily = m_day.text_to_store();
    }
    // The counter shows the whole session; what is recorded today is its part since the days before were recorded.
    const QString today = counter_text(m_day.session_rest(_last_project_seconds));
    const RecordResult result = record_session_rows(db, {dia(), projecte_actiu, today, daily});
    if (result.session_stored) {
        m_checkpoint.remove();
        return result;
    }
    // The checkpoint is all that is left of the session: it gets the session's last seconds and stays for the next
    // start, which records it. Until then no total this run writes counts the session, or it would count twice.
    m_checkpoint.write(projecte_actiu, dia(), m_day.session_rest(_last_project_seconds));
    // When the disk takes no checkpoint either, the one written before holds less than the session.
    const qint64 session = parse_duration(today).value_or(0);
    const qint64 kept = m_checkpoint.written_seconds();
    m_unkeptSession = kept < session ? std::optional<QString>(counter_text(double(kept))) : std::nullopt;
    m_checkpoint.keep();
    m_day.not_stored(session);
    return result;
}

void Toplevel1::tell_session_not_saved()
{
    guarded(QStringLiteral("Error a onExit: "), [this] {
        if (m_unkeptSession) {
            tell_session_not_kept(QStringLiteral("not_err_sortida_titol"));
            return;
        }
        Dialogs::instance().error(
            this, texts.get(QStringLiteral("not_err_sortida_titol")),
            fill(texts.get(QStringLiteral("not_err_sortida_text")),
                 {{QStringLiteral("projecte"), projecte_actiu}, {QStringLiteral("temps"), temporal_guardat}}));
    });
}

void Toplevel1::tell_session_not_kept(const QString &title, bool unbidden)
{
    // The notification's "not lost" would not be true: the user hears what part of the session is kept.
    const QString text = fill(texts.get(QStringLiteral("not_err_no_guardat_text")),
                              {{QStringLiteral("projecte"), projecte_actiu},
                               {QStringLiteral("temps"), temporal_guardat},
                               {QStringLiteral("guardat"), m_unkeptSession.value_or(QString())}});
    // After an automatic stop the user may be typing in another program: the box comes in front, as the window
    // does, without taking the keyboard.
    if (unbidden) {
        Dialogs::instance().error_without_focus(this, texts.get(title), text);
    } else {
        Dialogs::instance().error(this, texts.get(title), text);
    }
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
    // mnemonic key, pressed while the menu had the keyboard, must not change the project. Each key is tracked until
    // its own release, so letters typed quickly, whose presses and releases overlap, each choose.
    const bool pressedHere = m_selectorPresses.remove(key_identity(event));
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
    static const QString ca[] = {QStringLiteral("Dilluns"), QStringLiteral("Dimarts"),   QStringLiteral("Dimecres"),
                                 QStringLiteral("Dijous"),  QStringLiteral("Divendres"), QStringLiteral("Dissabte"),
                                 QStringLiteral("Diumenge")};
    static const QString es[] = {QStringLiteral("Lunes"),  QStringLiteral("Martes"),  QStringLiteral("Miércoles"),
                                 QStringLiteral("Jueves"), QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                                 QStringLiteral("Domingo")};
    static const QString en[] = {QStringLiteral("Monday"),   QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                                 QStringLiteral("Thursday"), QStringLiteral("Friday"),  QStringLiteral("Saturday"),
                                 QStringLiteral("Sunday")};
    const int i = date.dayOfWeek() - 1;
    if (lang == QLatin1String("ca_ES")) {
        return ca[i];
    }
    if (lang == QLatin1String("es_ES")) {
        return es[i];
    }
    return en[i];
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
    bool moved = see_pointer(contadorAutoParada, posMouse, posMousex, Pointer::position());
    // Typing counts as well, where the system says when the last input came: the pointer alone misses it.
    if (const std::optional<qint64> idle = Pointer::idleMilliseconds()) {
        const qint64 since = m_lastIdleLook.isValid() ? m_lastIdleLook.restart() : kTickMilliseconds;
        if (!m_lastIdleLook.isValid()) {
            m_lastIdleLook.start();
        }
        moved = see_idle_time(contadorAutoParada, *idle, since) || moved;
    }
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
    m_clock->start(int(kTickMilliseconds) + (entry_running ? kClockSlackMilliseconds : 0));
}
