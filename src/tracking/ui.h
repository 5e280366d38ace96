#pragma once
// The main window: the tracking session with its two counters, the date and clock with the inactivity auto-stop,
// the project selector, the footer and the menu bar.

#include "db/db_manager.h"
#include "review/projects_changed.h"
#include "safety/boxes.h"
#include "safety/db_files.h"
#include "safety/version_check.h"
#include "shell/texts.h"
#include "shell/ui_call.h"
#include "tracking/checkpoint.h"
#include "tracking/clock_timer.h"
#include "tracking/database_commands.h"
#include "tracking/day_totals.h"
#include "tracking/first_start_hint.h"
#include "tracking/input_look.h"
#include "tracking/language_switch.h"
#include "tracking/menubar.h"
#include "tracking/selector_keys.h"
#include "tracking/session_names.h"
#include "tracking/session_recording.h"
#include "tracking/session_state.h"
#include "tracking/startup_steps.h"
#include "tracking/timer_service.h"
#include "tracking/tracking_boxes.h"
#include "tracking/tracking_widgets.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class AutocompleteCombobox;
struct DbHealth;
struct ProjectNames;
class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class TrayIcon;
class VersionNotice;

// Toplevel1: the main window (the first top-level window): the project selector, Start and Stop, the session and day
// totals, the clock, the menu bar and the new-version notice; the program is put together here.
class Toplevel1 : public QMainWindow, public ProjectsChanged, public DatabaseWindow, public StartupWindow
{
  public:
    // Builds the window with the main window's text table. Throws TextError when a text the widgets need is
    // missing from it.
    // `tick_interval` is the session timer's, in seconds.
    explicit Toplevel1(const TextTable &texts, double tick_interval = 1.0, QWidget *parent = nullptr);
    ~Toplevel1() override;
    Toplevel1(const Toplevel1 &) = delete;
    Toplevel1 &operator=(const Toplevel1 &) = delete;

    // The start-up sequence: the database folder, the first clock tick, the start-up workers.
    void init_threads();

    // Tracking session.
    void select_combobox();
    void onclick_btn_start();
    void onclick_btn_stop();
    void _on_tick(double seconds);
    void _update_labels(double seconds);
    void dades_combobox() override;
    // The project list load: the selector is locked while it runs, then offers the names that arrived.
    void project_list_loading();
    void take_project_list(const ProjectNames &list);
    void onLoad();
    void onExit();
    void _ui_state_disabled();
    void _ui_state_ready();
    void _ui_state_running();

    // Clock and auto-stop.
    void update_rellotge();
    void refresh_rellotge();
    // The clock's timer fired: the tick it brings along, if any, then the clock tick.
    void clock_timeout();
    // A tick of the session timer, on the UI thread.
    void take_tick(double seconds);
    // Shows a tick held back for the clock's timer at once.
    void apply_held_tick();

    // Keys.
    void keypress(const QKeyEvent *event);
    void on_key_release(const QKeyEvent *event);

    // Menu commands.
    void on_About();
    void open_web();
    void configuracio();
    void logdoc();
    void gestio_projectes();
    void gestio_hores_projectes();
    void gestio_hores_dies();
    void export_bd();
    void import_bd();
    // canvi_any ("change of year"): Database > close the year, the year-end rollover of safety/rollover.h.
    void canvi_any();
    // The pre-update copy of the database; option 2 then opens the download page.
    void fer_copia_seguretat(int opcio = 1);
    void canviar_idioma_ca();
    void canviar_idioma_es();
    void notificacio(const QString &titol, const QString &txt, int t = 5);
    // Correcting recorded time: the correction window, and today's total moved by a correction that committed
    // (the running session's counter is left alone).
    void open_correction_window();
    void correct_daily_total(qint64 delta);
    // With no project yet, the project area says so and offers the project list instead of an empty selector.
    void show_first_start(bool no_projects);
    // The tray icon, where the desktop has a tray (`always`: in any case), made at start-up and kept in step with
    // the session.
    void start_tray(bool always = false);
    void update_tray();
    // Brings the window forward: shown, no longer minimised, raised and active, with an open modal window raised
    // above it (the tray's "show", and a second start of the program in this folder).
    void come_forward();
    // The stored total of the day `day` as loaded: added to what this run counted. Only the first arrival for the
    // window's current day counts; one for a day that has ended since is dropped. A total that cannot be read is
    // told once and never written over.
    void take_stored_daily_total(const QString &day, const StoredDayTotal &stored);
    // Follows the clock: at a change of day the part of a running session (`session`: its seconds) before local
    // midnight and the ended day's total are recorded under that day, and the counters go on with the new day.
    void follow_day(std::optional<double> session);
    // Project names the list load could not offer (a NUL byte, not UTF-8) are told in an error box, once.
    void tell_refused_names(const QStringList &refused);

    // The weekday name of a date for a language code.
    static QString weekday_name(const QDate &date, const QString &lang);

    // Tracking fields.
    Connexio db;
    QStringList projectes_llista;
    int combo_search_index = 0;

  private:
    // The session's state; only the rules of tracking/session_state.h change it (see session_event).
    SessionState m_session;

  public:
    // The session's state under the names the window has always had, read-only.
    // The chosen project, then the project of the running or last session; the project "No" until one is chosen.
    const QString &projecte_actiu = m_session.project;
    // A session runs.
    const bool &entry_running = m_session.running;
    // porces ("process"): the session state, Parat (ready), Marxa (running) or Stop (stopped automatically).
    const QString &porces = m_session.porces;
    // The daily counter and its text as shown and stored (copies of m_day's, set by show_day_total).
    double _daily_seconds = 0.0;
    double _last_project_seconds = 0.0;
    QString temporal_dia_guardat = QStringLiteral("00:00:00");
    QString temporal_guardat = QStringLiteral("00:00:00");
    int contadorAutoParada = 0;
    std::optional<QPoint> posMouse;
    std::optional<QPoint> posMousex;
    std::unique_ptr<TimerService> timer;

    // The text table of the start-up language.
    TextTable texts;

    // Widgets.
    // Frame1: the frame of the session's time (Label2 above temps_proj).
    QFrame *Frame1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *temps_proj = nullptr;
    // Frame1_4: the frame of the day's time (Label2_5 above temps_dia).
    QFrame *Frame1_4 = nullptr;
    QLabel *Label2_5 = nullptr;
    QLabel *temps_dia = nullptr;
    QLabel *data_txt = nullptr;
    // The day and the language data_txt shows the day's line for.
    QDate m_shownDay;
    QString m_shownDayLang;
    QLabel *rellotge_txt = nullptr;
    // Label6: the caption "Project" above the project selector.
    QLabel *Label6 = nullptr;
    AutocompleteCombobox *projectes = nullptr;
    QPushButton *btn_start = nullptr;
    QPushButton *btn_stop = nullptr;
    // Label1: the footer: the stored year, the rights notice and text, the version.
    QLabel *Label1 = nullptr;
    // Label3: the new-version notice (a click on a newer version's notice opens the download page).
    QLabel *Label3 = nullptr;
    // The first start's way to the project list, and the tray icon (none without a tray).
    FirstStartHint first_start_hint;
    TrayIcon *tray = nullptr;
    // The project of the last recorded session, which the tray's Start offers while the selector shows none.
    QString last_project;

    QMenuBar *menubar = nullptr;
    QMenu *filemenu = nullptr;
    QMenu *idioma_menu = nullptr;
    QMenu *gestio = nullptr;
    QMenu *men_bd = nullptr;
    QMenu *helpmenu = nullptr;

    // The day text of the window's day: the day of start, then each day the clock has moved to since.
    QString dia() const;
    // The menu action that runs a command, by its text key ("menu_exit", ...); nullptr when it is not built.
    QAction *action(const QString &key) const;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    // What the database commands ask of the window.
    QWidget *window_widget() override;
    void finish_running_session() override;
    void reload_daily_total() override;
    void reload_projects_in_background() override;
    // What the start-up steps ask of the window: the checkpoint recovery (run inside the rollover, just before the
    // year copy, when the year is closed), then the start-up loads.
    CheckpointRecovery recover_checkpoints() override;
    void start_loads() override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void build_tracking_widgets();
    void build_notice();
    void apply_notice(const NoticeState &state);
    void build_menubar();
    // Records the session that has just ended (Stop, the exit): pauses the timer, saves the day's total and the
    // session.
    RecordResult record_session();
    // The daily counter shown from m_day.
    void show_day_total();
    // A day's stored total that cannot be read is told, once for each day and text.
    void tell_unreadable_total(const QString &day, const QString &text);
    // The year question at a day that begins a new year, after the ended year's part of the session is recorded.
    void check_year_at_new_day();
    // The error box of an exit that could not record the running session.
    void tell_session_not_saved();
    // `unbidden`: told after an automatic stop, without taking the keyboard.
    void tell_session_not_kept(const QString &title, bool unbidden = false);
    // Makes sure today's stored total is known before a total is written over it; false when it cannot be read
    // (logged with `line_start`).
    bool daily_total_known(const QString &line_start);
    // Reads today's stored total now if the start-up load has not brought it.
    void know_daily_total();
    // A notification from the window's text table; a text that cannot be filled is logged and not shown.
    void notify(const QString &title_key, const QString &text_key, Fields fields, int t = 5) override;
    void set_topmost(bool on);
    // Gives the keyboard to an enabled control, or to the window, when nothing of the window can take keys.
    void keep_keyboard();
    void auto_stop_step();
    // Hands an event to the session's rules (tracking/session_state.h) and takes the new state; returns what the
    // window must do for it. A tick already taken counts in a session that ends here.
    SessionEffects session_event(const SessionEvent &event);
    // Shows the session's state: the selector's lock, and the buttons when the event sets them.
    void show_session(const SessionEffects &effects);
    // The session's notification, if any.
    void notify_session(SessionNotice notice);
    // A session begins: the timer from zero, the first checkpoint and its timer.
    void begin_session();

    UiCallTarget m_uiTarget{this};
    // The export, import, rollover and pre-update copy, over this window.
    DatabaseCommands m_database{*this, texts, db};
    // The start-up steps over the database, begun once the window is on the screen.
    StartupSteps m_startup{*this, texts, db};
    // The running session's checkpoint, rewritten every 30 s, so a crash costs at most that much of it.
    SessionCheckpoint m_checkpoint;
    QTimer *m_checkpointTimer = nullptr;
    // The new-version notice behind Label3.
    VersionNotice *m_notice = nullptr;
    // The clock's timer, which a running session's tick brings along.
    ClockTimer m_clock{this, [this] { clock_timeout(); }};
    // The automatic stop's look at the pointer and the system's idle time.
    InputLook m_inputLook;
    bool m_exiting = false;
    bool m_topmost = false;
    // The window's day and its total (tracking/day_totals.h): no total is written over a stored one not read yet or
    // unreadable.
    DayTotals m_day;
    // The error boxes of the tracking, each told as often as it says.
    TrackingBoxes m_boxes{this, texts};
    // After a session that could not be recorded: what its checkpoint keeps of it, when that is less than the
    // session (the disk took no checkpoint either).
    std::optional<QString> m_unkeptSession;
    // The keys pressed in the selector or its open list and not yet released there.
    SelectorKeys m_selectorPresses;
};
