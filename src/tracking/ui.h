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
#include "tracking/day_totals.h"
#include "tracking/session_names.h"
#include "tracking/session_recording.h"
#include "tracking/session_state.h"
#include "tracking/timer_service.h"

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

// Toplevel1: the main window (the first top-level window): the project selector, Start and Stop, the session and day
// totals, the clock, the menu bar and the new-version notice; the program is put together here.
class Toplevel1 : public QMainWindow, public ProjectsChanged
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

    // The glyphs before the Start and Stop texts, and the makers' rights notice of the footer.
    static inline const QString kStartGlyph = QStringLiteral("\u25B6  ");
    static inline const QString kStopGlyph = QStringLiteral("\u25A0  ");
    static inline const QString kRightsNotice = QStringLiteral("\u00A9 Quennet");

    // The footer text from the current run-time settings and the given rights text.
    static QString footer_text(const QString &txt_drets);
    // The one-line description of the runtime shown in the about box.
    static QString runtime_version();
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
    QLabel *sense_projectes = nullptr;
    QPushButton *btn_projectes = nullptr;
    TrayIcon *tray = nullptr;
    // The project of the last recorded session, which the tray's Start offers while the selector shows none.
    QString ultim_projecte;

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
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // The data-safety flows' boxes, shown over this window.
    Boxes boxes();
    // A running session is recorded, as Stop records it, before the database file is replaced or cleared.
    void finish_running_session();
    // Today's total as the database now holds it (after an import or a rollover replaced the records).
    void reload_daily_total();
    // The start-up steps that may replace, refuse or complete the database before anything reads it: the restore of
    // a pending pre-update copy, then, once the file has been checked, what the check found, the year check and the
    // checkpoint recovery (run inside the rollover, just before the year copy, when the year is closed).
    void restore_pending_copy();
    void prepare_database(const DbHealth &health);
    // Once the window is on the screen: the restore, then the check of the file on a worker.
    void start_database_steps();
    // After the check of the database file: the steps above, then the start-up loads.
    void finish_startup(const DbHealth &health);
    // The import once its worker has extracted and checked the archive's database: the swap, the boxes, the reloads.
    void finish_import(const safety::FileResult &extracted);
    // Reloads the project selector from a thread of its own, as at start-up: the window never waits for the read.
    void reload_projects_in_background();
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void build_styles();
    // The window's icon, from img/veltrum.ico beside the program.
    void set_program_icon();
    void build_tracking_widgets();
    void build_footer();
    void build_notice();
    void apply_notice(const NoticeState &state);
    void build_menubar();
    void show_first_start_step(bool no_projects);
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
    void notify(const QString &title_key, const QString &text_key, Fields fields, int t = 5);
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
    std::optional<NoticeTexts> m_noticeTexts;
    // The running session's checkpoint, rewritten every 30 s, so a crash costs at most that much of it.
    SessionCheckpoint m_checkpoint;
    QTimer *m_checkpointTimer = nullptr;
    NoticeState m_notice;
    QTimer *m_clock = nullptr;
    // A tick of the session timer waiting for the clock's timer, about to fire, to show it with the clock.
    std::optional<double> m_heldTick;
    // When the system's idle time was last looked at.
    QElapsedTimer m_lastIdleLook;
    bool m_exiting = false;
    bool m_topmost = false;
    // The window's day and its total (tracking/day_totals.h): no total is written over a stored one not read yet or
    // unreadable.
    DayTotals m_day;
    // The unreadable stored totals told, as "day|text".
    QSet<QString> m_unreadableTold;
    // The refused project names last told.
    QStringList m_refusedNamesTold;
    // After a session that could not be recorded: what its checkpoint keeps of it, when that is less than the
    // session (the disk took no checkpoint either).
    std::optional<QString> m_unkeptSession;
    // The keys pressed in the selector or its open list and not yet released there.
    QSet<quint64> m_selectorPresses;
};

// The language switch: relabels the main window from the new language's table and records the choice.
void canviar_idioma(Toplevel1 &window, const QString &code);
void actualitza_textos(Toplevel1 &window, const TextTable &switch_table);
// The texts of the first start's hint and of the tray icon in the new language.
void actualitza_textos_guia(Toplevel1 &window, const TextTable &switch_table);
// Writes the language into config.ini; on failure prints the failure line on standard output.
void actualitzar_config_idioma(const QString &code);
