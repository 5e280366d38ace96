#include "tracking/ui.h"

#include "review/gestio_hores_dies.h"
#include "review/gestio_hores_projectes.h"
#include "review/gestio_projectes.h"
#include "shell/clock.h"
#include "shell/desktop.h"
#include "shell/dialogs.h"
#include "shell/ini.h"
#include "shell/keys.h"
#include "shell/log.h"
#include "shell/look.h"
#include "shell/notifications.h"
#include "shell/placer.h"
#include "shell/pointer.h"
#include "shell/variables.h"
#include "tracking/autocomplete_combobox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

const QString kStartGlyph = QStringLiteral("\u25B6  ");
const QString kStopGlyph = QStringLiteral("\u25A0  ");
const QString kRightsNotice = QStringLiteral("\u00A9 Quennet");

using look::arial;
using look::kStartGhost;
using look::kStartPrimary;
using look::kStopGhost;
using look::kStopPrimary;
using look::make_frame;
using look::make_label;
using look::set_button_style;

// Reads the first stored total of a day on a worker thread and hands it to the window.
void load_daily_total(Toplevel1 *window, Connexio db, QString day)
{
    try {
        const std::optional<QString> stored = db.load_daily_total(day);
        if (!stored) {
            return;
        }
        const std::optional<qint64> total = parse_duration(*stored);
        if (!total) {
            return;
        }
        const QString text = *stored;
        const double seconds = double(*total);
        ui_call(window, [window, seconds, text] {
            window->_daily_seconds = seconds;
            window->temporal_dia_guardat = text;
            window->temps_dia->setText(text);
        });
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error onLoad: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Reads the project names (on whatever thread calls it) and hands them to the window.
void load_projects(Toplevel1 *window, Connexio db)
{
    ui_call(window, [window] { window->projectes->setEnabled(false); });
    try {
        const QStringList names = db.get_projects();
        ui_call(window, [window, names] {
            window->projectes_llista = names;
            window->projectes->set_values(names);
            // A reload during a session keeps the selector locked until Stop.
            window->projectes->setEnabled(!window->entry_running);
            window->combo_search_index = 0;
        });
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error a dades_combobox: %1").arg(QString::fromUtf8(e.what())));
    }
}

// A whole decimal number as the settings file may hold it: blanks around, an optional sign, digits.
qint64 whole_number(const std::optional<QString> &text)
{
    if (!text) {
        throw std::runtime_error("segons_autoestop has no value");
    }
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok, 10);
    if (!ok) {
        throw std::runtime_error(
            QStringLiteral("segons_autoestop is not a whole number: '%1'").arg(*text).toStdString());
    }
    return value;
}

} // namespace

Toplevel1::Toplevel1(const TextTable &texts_, QWidget *parent) : QMainWindow(parent), texts(texts_)
{
    setObjectName(QStringLiteral("Toplevel1"));

    // The day of start: every row of this run is recorded under it.
    inici_temp_dia = QDateTime(Clock::now().date(), QTime(0, 0));

    setWindowTitle(look::kTitle);
    const QIcon icon(QCoreApplication::applicationDirPath() + QStringLiteral("/img/veltrum.ico"));
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    central->setFixedSize(511, 258);
    setCentralWidget(central);
    setMinimumSize(120, 1);
    setMaximumSize(1370, 729);
    setStyleSheet(QStringLiteral("QMainWindow#Toplevel1, QWidget#central { background-color: #d9d9d9; }"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xd9, 0xd9, 0xd9));
    setPalette(pal);

    timer = std::make_unique<TimerService>([this](double seconds) { _on_tick(seconds); }, 1.0);

    mouse = [] { return Pointer::position(); };
    try {
        posMouse = mouse();
    } catch (const std::exception &) {
        posMouse.reset();
    }
    build_styles();
    build_tracking_widgets();
    build_footer();
    build_menubar();
    // The window is as large as its contents and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    _ui_state_disabled();

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("rellotge_timer"));
    m_clock->setSingleShot(true);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, [this] { update_rellotge(); });
}

Toplevel1::~Toplevel1()
{
    // The timer's worker posts to this window; end it before the window goes.
    timer.reset();
}

QString Toplevel1::dia() const
{
    return day_text(inici_temp_dia.date());
}

void Toplevel1::build_styles()
{
    look::use_flat_theme(*qApp);
    setStyleSheet(styleSheet() + look::button_style_sheet());
}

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
    connect(projectes, &QComboBox::textActivated, this, [this] { select_combobox(); });
    projectes->on_key_press = [this](const QKeyEvent *event) {
        m_selectorPress = event->key();
        keypress(event);
    };
    projectes->on_key_release = [this](const QKeyEvent *event) { on_key_release(event); };

    btn_start = new QPushButton(kStartGlyph + texts.get(QStringLiteral("start_button")), area);
    btn_start->setObjectName(QStringLiteral("btn_start"));
    btn_start->setCursor(Qt::PointingHandCursor);
    set_button_style(btn_start, kStartPrimary);
    place->place(btn_start, 0.52, 0.545, 110, 40);
    connect(btn_start, &QPushButton::clicked, this, [this] { onclick_btn_start(); });

    btn_stop = new QPushButton(kStopGlyph + texts.get(QStringLiteral("stop_button")), area);
    btn_stop->setObjectName(QStringLiteral("btn_stop"));
    btn_stop->setCursor(Qt::PointingHandCursor);
    set_button_style(btn_stop, kStopGhost);
    place->place(btn_stop, 0.75, 0.545, 110, 40);
    connect(btn_stop, &QPushButton::clicked, this, [this] { onclick_btn_stop(); });
}

void Toplevel1::build_footer()
{
    Label1 = new QLabel(centralWidget());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(arial(10));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label1->setStyleSheet(QStringLiteral("QLabel { background-color: #d9d9d9; color: #333333; }"));
    Label1->setText(footer_text(texts.get(QStringLiteral("txt_drets"))));
    Placer::of(centralWidget())->place(Label1, 0.013, 0.912, 472, 20);
}

QString Toplevel1::footer_text(const QString &txt_drets)
{
    const Variables &v = variables();
    return v.any_actual.value_or(QString()) + QLatin1Char(' ') + kRightsNotice + QStringLiteral(" - ") + txt_drets +
           QStringLiteral(" - v") + v.versio;
}

QString with_mnemonic(const QString &text, QString &taken)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    int first = -1;
    for (int i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c == QLatin1Char('&') || !c.isLetterOrNumber()) {
            continue;
        }
        if (first < 0) {
            first = i;
        }
        if (!taken.contains(c.toLower())) {
            taken += c.toLower();
            return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
        }
    }
    if (first < 0) {
        return escaped;
    }
    return escaped.left(first) + QLatin1Char('&') + escaped.mid(first);
}

void Toplevel1::build_menubar()
{
    menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setFont(arial(12));
    menubar->setStyleSheet(QStringLiteral("QMenuBar { background-color: #d9d9d9; color: #40729c; }"
                                          "QMenuBar::item { background: transparent; color: #40729c; }"
                                          "QMenuBar::item:selected { background-color: #c4c4c4; }"));
    setMenuBar(menubar);

    QString barTaken;
    auto cascade = [&](const QString &name, const QString &key) {
        auto *menu = new QMenu(menubar);
        menu->setObjectName(name);
        menu->setFont(QApplication::font(menu));
        menu->setTitle(with_mnemonic(texts.get(key), barTaken));
        menubar->addMenu(menu);
        return menu;
    };
    auto command = [this](QMenu *menu, QString &taken, const QString &key, auto slot) {
        auto *act = new QAction(with_mnemonic(texts.get(key), taken), menu);
        act->setObjectName(key);
        connect(act, &QAction::triggered, this, slot);
        menu->addAction(act);
        return act;
    };

    filemenu = cascade(QStringLiteral("filemenu"), QStringLiteral("menu_file"));
    QString fileTaken;
    if (variables().debugMode()) {
        command(filemenu, fileTaken, QStringLiteral("menu_config"), [this] { configuracio(); });
        command(filemenu, fileTaken, QStringLiteral("menu_log"), [this] { logdoc(); });
        filemenu->addSeparator();
    }
    command(filemenu, fileTaken, QStringLiteral("menu_exit"), [this] { onExit(); });
    idioma_menu = new QMenu(filemenu);
    idioma_menu->setObjectName(QStringLiteral("idioma_menu"));
    idioma_menu->setTitle(with_mnemonic(texts.get(QStringLiteral("menu_idioma")), fileTaken));
    idioma_menu->menuAction()->setObjectName(QStringLiteral("menu_idioma"));
    filemenu->addMenu(idioma_menu);
    QString langTaken;
    command(idioma_menu, langTaken, QStringLiteral("menu_idioma_cat"), [this] { canviar_idioma_ca(); });
    command(idioma_menu, langTaken, QStringLiteral("menu_idioma_es"), [this] { canviar_idioma_es(); });

    gestio = cascade(QStringLiteral("gestio"), QStringLiteral("menu_edit"));
    QString gestioTaken;
    command(gestio, gestioTaken, QStringLiteral("menu_projectes"), [this] { gestio_projectes(); });
    gestio->addSeparator();
    command(gestio, gestioTaken, QStringLiteral("menu_hores_projecte"), [this] { gestio_hores_projectes(); });
    command(gestio, gestioTaken, QStringLiteral("menu_hores_dies"), [this] { gestio_hores_dies(); });

    men_bd = cascade(QStringLiteral("men_bd"), QStringLiteral("menu_base_dades"));
    QString bdTaken;
    command(men_bd, bdTaken, QStringLiteral("menu_exporta"), [this] { export_bd(); });
    command(men_bd, bdTaken, QStringLiteral("menu_restaura"), [this] { import_bd(); });
    command(men_bd, bdTaken, QStringLiteral("menu_fiany"), [this] { canvi_any(); });

    helpmenu = cascade(QStringLiteral("helpmenu"), QStringLiteral("menu_help"));
    QString helpTaken;
    command(helpmenu, helpTaken, QStringLiteral("menu_web"), [this] { open_web(); });
    command(helpmenu, helpTaken, QStringLiteral("menu_sobre"), [this] { on_About(); });
}

QAction *Toplevel1::action(const QString &key) const
{
    return findChild<QAction *>(key);
}

void Toplevel1::_ui_state_disabled()
{
    set_button_style(btn_start, kStartGhost);
    set_button_style(btn_stop, kStopGhost);
    btn_start->setEnabled(false);
    btn_stop->setEnabled(false);
}

void Toplevel1::_ui_state_ready()
{
    set_button_style(btn_start, kStartPrimary);
    set_button_style(btn_stop, kStopGhost);
    btn_start->setEnabled(true);
    btn_stop->setEnabled(false);
}

void Toplevel1::_ui_state_running()
{
    set_button_style(btn_start, kStartGhost);
    set_button_style(btn_stop, kStopPrimary);
    btn_start->setEnabled(false);
    btn_stop->setEnabled(true);
}

void Toplevel1::init_threads()
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(variables().ruta_bd.toStdU16String()), ec);
    if (ec) {
        logger().error(QStringLiteral("No s'ha pogut crear la carpeta de BD: %1")
                           .arg(QString::fromLocal8Bit(ec.message().c_str())));
    }
    logger().info(QStringLiteral("Ruta base de dades: ") + db.db_path);

    update_rellotge();

    // The workers get copies of what they need: they may outlive the window.
    std::thread(load_projects, this, db).detach();
    std::thread(load_daily_total, this, Connexio(), dia()).detach();
}

void Toplevel1::notificacio(const QString &titol, const QString &txt, int t)
{
    show_notification(titol, txt, t);
}

void Toplevel1::select_combobox()
{
    projecte_actiu = projectes->text();
    if (!projecte_actiu.isEmpty()) {
        _ui_state_ready();
    } else {
        _ui_state_disabled();
    }
}

void Toplevel1::onclick_btn_start()
{
    porces = QStringLiteral("Marxa");
    const QString chosen = projectes->text();
    if (chosen.isEmpty()) {
        notificacio(texts.get(QStringLiteral("not_err_start_titol")), texts.get(QStringLiteral("not_err_start_text")));
        return;
    }
    projecte_actiu = chosen;
    notificacio(texts.get(QStringLiteral("not_start_titol")),
                fill(texts.get(QStringLiteral("not_start_text")), {{QStringLiteral("projecte"), projecte_actiu}}), 8);
    projectes->setEnabled(false);
    _ui_state_running();
    timer->reset();
    _last_project_seconds = 0.0;
    entry_running = true;
    timer->start();
}

void Toplevel1::_on_tick(double seconds)
{
    ui_call(this, [this, seconds] { _update_labels(seconds); });
}

void Toplevel1::_update_labels(double seconds)
{
    if (entry_running) {
        _last_project_seconds = seconds;
    }
    temporal_guardat = counter_text(_last_project_seconds);
    temps_proj->setText(temporal_guardat);
    if (entry_running) {
        _daily_seconds += 1.0;
    }
    temporal_dia_guardat = counter_text(_daily_seconds);
    temps_dia->setText(temporal_dia_guardat);
}

void Toplevel1::set_topmost(bool on)
{
    if (m_topmost == on) {
        return;
    }
    m_topmost = on;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        show();
        if (on) {
            raise();
            activateWindow();
        }
    }
    QCoreApplication::processEvents();
}

void Toplevel1::record_session(bool notify)
{
    entry_running = false;
    timer->pause();
    if (notify) {
        notificacio(texts.get(QStringLiteral("not_stop_titol")),
                    fill(texts.get(QStringLiteral("not_stop_text")), {{QStringLiteral("projecte"), projecte_actiu}}),
                    8);
    }
    temporal_guardat = counter_text(_last_project_seconds);
    temporal_dia_guardat = counter_text(_daily_seconds);
    // The day's total replaces the stored one, so the day keeps one total however often it is stopped.
    try {
        db.store_daily_total(dia(), temporal_dia_guardat);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error guardant tempdia: %1").arg(QString::fromUtf8(e.what())));
    }
    if (projecte_actiu != QLatin1String("No")) {
        try {
            db.save_project_time(dia(), projecte_actiu, temporal_guardat);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Error guardant temps projecte: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

void Toplevel1::onclick_btn_stop()
{
    const bool automatic = porces == QLatin1String("Stop");
    if (automatic) {
        set_topmost(true);
    }
    porces = QStringLiteral("Parat");
    if (!entry_running) {
        set_topmost(false);
        return;
    }
    record_session(true);
    if (automatic) {
        m_autoStopUntold = true;
    }
    projectes->setEnabled(true);
    _ui_state_ready();
    set_topmost(false);
}

void Toplevel1::dades_combobox()
{
    load_projects(this, db);
}

void Toplevel1::onLoad()
{
    load_daily_total(this, Connexio(), dia());
}

void Toplevel1::onExit()
{
    if (m_exiting) {
        return;
    }
    m_exiting = true;
    // A session still running is recorded first, as Stop records it.
    if (entry_running) {
        record_session(false);
    }
    try {
        Connexio().store_daily_total(dia(), temporal_dia_guardat);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error onExit guardant tempdia: %1").arg(QString::fromUtf8(e.what())));
    }
    hide();
    deleteLater();
}

void Toplevel1::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager: nothing is saved, except that a running session is not thrown away.
    if (!m_exiting && entry_running) {
        record_session(false);
    }
    m_exiting = true;
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void Toplevel1::keyPressEvent(QKeyEvent *event)
{
    keypress(event);
    QMainWindow::keyPressEvent(event);
}

void Toplevel1::keypress(const QKeyEvent *event)
{
    keypress_handler(event, [this] { onExit(); });
}

void Toplevel1::on_key_release(const QKeyEvent *event)
{
    // Only the release of a key pressed in the selector chooses: the release of a menu's mnemonic key, pressed
    // while the menu had the keyboard, must not change the project.
    const bool pressedHere = event->key() == m_selectorPress;
    m_selectorPress = 0;
    if (!projectes->isEnabled() || !pressedHere) {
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
    static const QString ca[] = {QStringLiteral("Dilluns"),   QStringLiteral("Dimarts"),  QStringLiteral("Dimecres"),
                                 QStringLiteral("Dijous"),    QStringLiteral("Divendres"), QStringLiteral("Dissabte"),
                                 QStringLiteral("Diumenge")};
    static const QString es[] = {QStringLiteral("Lunes"),   QStringLiteral("Martes"),  QStringLiteral("Miércoles"),
                                 QStringLiteral("Jueves"),  QStringLiteral("Viernes"), QStringLiteral("Sábado"),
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
    const QString lang = variables().lang.value_or(QString());
    rellotge_txt->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
    data_txt->setText(weekday_name(now.date(), lang) + QLatin1Char(' ') + day_text(now.date()));
}

void Toplevel1::auto_stop_step()
{
    const std::optional<QString> &threshold = variables().segons_autoestop;
    if (threshold && *threshold == QLatin1String("0")) {
        return;
    }
    posMouse = mouse();
    contadorAutoParada += 1;
    if (posMouse != posMousex) {
        contadorAutoParada = 0;
    }
    posMousex = posMouse;
    // The first movement after an automatic stop tells the user why the timer is no longer running.
    if (m_autoStopUntold && contadorAutoParada == 0) {
        m_autoStopUntold = false;
        notificacio(texts.get(QStringLiteral("not_stop_titol")), texts.get(QStringLiteral("not_stop_text2")), 3);
    }
    if (contadorAutoParada == whole_number(threshold) && porces == QLatin1String("Marxa")) {
        porces = QStringLiteral("Stop");
        onclick_btn_stop();
    }
}

void Toplevel1::update_rellotge()
{
    refresh_rellotge();
    try {
        auto_stop_step();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error a auto-stop: %1").arg(QString::fromUtf8(e.what())));
    }
    m_clock->start();
}

QString Toplevel1::runtime_version()
{
    return QStringLiteral("Qt %1 (built with Qt %2, %3)")
        .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR), QStringLiteral(VELTRUM_COMPILER));
}

void Toplevel1::on_About()
{
    const Variables &v = variables();
    Dialogs::instance().information(this, texts.get(QStringLiteral("titol_about_info")),
                                    fill(texts.get(QStringLiteral("text_about_info")),
                                         {{QStringLiteral("versio"), v.versio},
                                          {QStringLiteral("runtime_version"), runtime_version()},
                                          {QStringLiteral("any_actual"), v.any_actual.value_or(QString())}}));
}

void Toplevel1::open_web()
{
    Desktop::open(QUrl(variables().urlact.value_or(QString())));
}

void Toplevel1::configuracio()
{
    const QFileInfo config(QStringLiteral("config.ini"));
    if (!config.isFile() || !Desktop::open(QUrl::fromLocalFile(config.absoluteFilePath()))) {
        Dialogs::instance().information(this, QStringLiteral("Info"), QStringLiteral("Obre manualment el fitxer config.ini"));
    }
}

void Toplevel1::logdoc()
{
    const QFileInfo log(logger().filePath());
    if (!log.isFile() || !Desktop::open(QUrl::fromLocalFile(log.absoluteFilePath()))) {
        Dialogs::instance().information(this, QStringLiteral("Info"), QStringLiteral("No s'ha trobat file.log"));
    }
}

// Each entry opens a new window; the main window keeps no reference to it (it closes itself, and with the main
// window).
void Toplevel1::gestio_projectes()
{
    try {
        (new Toplevel4(this, this))->show();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error obrint la finestra de projectes: %1").arg(QString::fromUtf8(e.what())));
    }
}

void Toplevel1::gestio_hores_projectes()
{
    try {
        (new Toplevel2(this, this))->show();
    } catch (const std::exception &e) {
        logger().error(
            QStringLiteral("Error obrint la finestra d'hores per projecte: %1").arg(QString::fromUtf8(e.what())));
    }
}

void Toplevel1::gestio_hores_dies()
{
    try {
        (new Toplevel3(this, this))->show();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error obrint la finestra d'hores per dia: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The database commands come with their own units.
void Toplevel1::export_bd() {}
void Toplevel1::import_bd() {}
void Toplevel1::canvi_any() {}

void Toplevel1::canviar_idioma_ca()
{
    canviar_idioma(*this, QStringLiteral("ca_ES"));
}

void Toplevel1::canviar_idioma_es()
{
    canviar_idioma(*this, QStringLiteral("es_ES"));
}

void canviar_idioma(Toplevel1 &window, const QString &code)
{
    variables().lang = code;
    const QString file = QStringLiteral("lang/%1.json").arg(code);
    if (!QFileInfo(file).isFile()) {
        Dialogs::instance().error(&window, QStringLiteral("Error"),
                                  fill(QStringLiteral("No s'ha trobat el fitxer d'idioma per a {idioma}"),
                                       {{QStringLiteral("idioma"), code}}));
        return;
    }
    try {
        const TextTable table = load_language(code);
        actualitza_textos(window, table);
    } catch (const std::exception &) {
        // What was relabelled stays; the rest keeps its text and the choice is not recorded.
        return;
    }
    actualitzar_config_idioma(code);
}

void actualitza_textos(Toplevel1 &w, const TextTable &t)
{
    w.setWindowTitle(t.get(QStringLiteral("app_name")));
    w.btn_start->setText(kStartGlyph + t.get(QStringLiteral("start_button")));
    w.btn_stop->setText(kStopGlyph + t.get(QStringLiteral("stop_button")));
    w.Label2->setText(t.get(QStringLiteral("temps_projecte")));
    w.Label2_5->setText(t.get(QStringLiteral("temps_diari")));
    w.Label6->setText(t.get(QStringLiteral("projecte")));
    w.Label1->setText(Toplevel1::footer_text(t.get(QStringLiteral("txt_drets"))));

    QString barTaken;
    w.filemenu->setTitle(with_mnemonic(t.get(QStringLiteral("menu_file")), barTaken));
    w.gestio->setTitle(with_mnemonic(t.get(QStringLiteral("menu_edit")), barTaken));
    w.men_bd->setTitle(with_mnemonic(t.get(QStringLiteral("menu_base_dades")), barTaken));
    w.helpmenu->setTitle(with_mnemonic(t.get(QStringLiteral("menu_help")), barTaken));

    auto relabel = [&](const QStringList &keys) {
        QString taken;
        for (const QString &key : keys) {
            QAction *act = key == QLatin1String("menu_idioma") ? w.idioma_menu->menuAction() : w.action(key);
            if (act) {
                act->setText(with_mnemonic(t.get(key), taken));
            }
        }
    };
    QStringList fileKeys;
    if (variables().debugMode()) {
        fileKeys << QStringLiteral("menu_config") << QStringLiteral("menu_log");
    }
    fileKeys << QStringLiteral("menu_exit") << QStringLiteral("menu_idioma");
    relabel(fileKeys);
    relabel({QStringLiteral("menu_idioma_cat"), QStringLiteral("menu_idioma_es")});
    relabel({QStringLiteral("menu_projectes"), QStringLiteral("menu_hores_projecte"), QStringLiteral("menu_hores_dies")});
    relabel({QStringLiteral("menu_exporta"), QStringLiteral("menu_restaura"), QStringLiteral("menu_fiany")});
    relabel({QStringLiteral("menu_web"), QStringLiteral("menu_sobre")});

    w.refresh_rellotge();
}

void actualitzar_config_idioma(const QString &code)
{
    QString error;
    if (!ini::set_value(QStringLiteral("config.ini"), QStringLiteral("General"), QStringLiteral("language"), code,
                        &error)) {
        const QByteArray line = QStringLiteral("Error en actualitzar l'idioma al fitxer config.ini: %1\n")
                                    .arg(error)
                                    .toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
}
