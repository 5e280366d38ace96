// The main window's menu bar with its keyboard mnemonics, the footer, the small commands only the menu bar uses,
// and the live language switch.

#include "tracking/ui.h"

#include "review/correction_window.h"
#include "review/gestio_hores_dies.h"
#include "review/gestio_hores_projectes.h"
#include "review/gestio_projectes.h"

#include "shell/clock.h"
#include "shell/desktop.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "shell/ini.h"
#include "shell/log.h"
#include "shell/look.h"
#include "shell/placer.h"
#include "shell/variables.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QUrl>

#include <cstdio>

using look::arial;

// Label1 is a child of the central widget, so Qt deletes it with that widget. The pointer is kept
// because actualitza_textos sets the footer again through it, so this has to run before the first
// language switch.
void Toplevel1::build_footer()
{
    Label1 = new QLabel(centralWidget());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(arial(10));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label1->setStyleSheet(look::footer_label_sheet());
    Label1->setText(footer_text(texts.get(QStringLiteral("txt_drets"))));
    Placer::of(centralWidget())->place(Label1, 0.013, 0.912, 472, 20);
}

// Takes the rights text as an argument instead of reading texts, so that build_footer can pass the
// start-up table's text and actualitza_textos the new language's. A missing any_actual counts as
// empty, and the footer then begins with the space that follows it.
QString Toplevel1::footer_text(const QString &txt_drets)
{
    const Variables &v = variables();
    return v.any_actual.value_or(QString()) + QLatin1Char(' ') + Toplevel1::kRightsNotice + QStringLiteral(" - ") +
           txt_drets + QStringLiteral(" - v") + v.versio;
}

// Each menu has its own "taken" string, handed from one label to the next, so the mnemonics depend
// on the order in which the labels are made. actualitza_textos goes through the same keys in the
// same order; an entry added or moved here has to be added or moved there too, or it keeps its old
// text or may get another mnemonic after a switch.
void Toplevel1::build_menubar()
{
    menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setFont(arial(12));
    menubar->setStyleSheet(look::menu_bar_sheet());
    setMenuBar(menubar);

    QString barTaken;
    // Makes a top-level menu of the bar. The titles share barTaken, since they are all reached
    // from the same bar.
    auto cascade = [&](const QString &name, const QString &key) {
        auto *menu = new QMenu(menubar);
        menu->setObjectName(name);
        menu->setFont(QApplication::font(menu));
        menu->setTitle(look::mnemonic(texts.get(key), barTaken));
        menubar->addMenu(menu);
        return menu;
    };
    // The text key serves three times: for the label, as the object name by which action() finds
    // the entry again, and in the log prefix, as in "Error a menu_exit: ". A key must therefore
    // stay unique in the window. The slot runs inside guard.
    auto command = [this](QMenu *menu, QString &taken, const QString &key, auto slot) {
        auto *act = new QAction(look::mnemonic(texts.get(key), taken), menu);
        act->setObjectName(key);
        connect(act, &QAction::triggered, this, guard(QStringLiteral("Error a %1: ").arg(key), slot));
        menu->addAction(act);
        return act;
    };

    filemenu = cascade(QStringLiteral("filemenu"), QStringLiteral("menu_file"));
    QString fileTaken;
    // Asked again in actualitza_textos, which lists these two keys under the same condition.
    if (variables().debugMode()) {
        command(filemenu, fileTaken, QStringLiteral("menu_config"), [this] { configuracio(); });
        command(filemenu, fileTaken, QStringLiteral("menu_log"), [this] { logdoc(); });
        filemenu->addSeparator();
    }
    command(filemenu, fileTaken, QStringLiteral("menu_exit"), [this] { onExit(); });
    // Not made with cascade, which would put it on the bar: it is an entry of the File menu, so
    // its title draws on fileTaken, after the exit entry.
    idioma_menu = new QMenu(filemenu);
    idioma_menu->setObjectName(QStringLiteral("idioma_menu"));
    idioma_menu->setTitle(look::mnemonic(texts.get(QStringLiteral("menu_idioma")), fileTaken));
    idioma_menu->menuAction()->setObjectName(QStringLiteral("menu_idioma"));
    filemenu->addMenu(idioma_menu);
    // The entries inside the submenu are a menu of their own and start with no letters taken.
    QString langTaken;
    command(idioma_menu, langTaken, QStringLiteral("menu_idioma_cat"), [this] { canviar_idioma_ca(); });
    command(idioma_menu, langTaken, QStringLiteral("menu_idioma_es"), [this] { canviar_idioma_es(); });

    gestio = cascade(QStringLiteral("gestio"), QStringLiteral("menu_edit"));
    QString gestioTaken;
    command(gestio, gestioTaken, QStringLiteral("menu_projectes"), [this] { gestio_projectes(); });
    gestio->addSeparator();
    command(gestio, gestioTaken, QStringLiteral("menu_hores_projecte"), [this] { gestio_hores_projectes(); });
    command(gestio, gestioTaken, QStringLiteral("menu_hores_dies"), [this] { gestio_hores_dies(); });
    gestio->addSeparator();
    command(gestio, gestioTaken, QStringLiteral("menu_correccio"), [this] { open_correction_window(); });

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

// findChild searches the whole tree below the window, so it reaches actions owned by menus that
// the menu bar owns. The result is null for an entry that was not built, such as menu_config
// outside debug mode.
QAction *Toplevel1::action(const QString &key) const
{
    return findChild<QAction *>(key);
}

// qVersion() is the Qt library loaded at run time, QT_VERSION_STR the one whose headers were
// compiled in; the two can differ when Qt is a shared library.
QString Toplevel1::runtime_version()
{
    return QStringLiteral("Qt %1 (built with Qt %2, %3)")
        .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR), QStringLiteral(VELTRUM_COMPILER));
}

// canviar_idioma loads the new language into a table of its own and leaves texts alone, which is
// what keeps this box in the start-up language.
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

// The name is relative, so the file is looked for in the working directory. The URL is made from
// the absolute path, because a file URL from a relative path would not say where the file is. The
// box appears both when the file is missing and when the system cannot open it.
void Toplevel1::configuracio()
{
    const QFileInfo config(QStringLiteral("config.ini"));
    if (!config.isFile() || !Desktop::open(QUrl::fromLocalFile(config.absoluteFilePath()))) {
        Dialogs::instance().information(this, QStringLiteral("Info"),
                                        QStringLiteral("Obre manualment el fitxer config.ini"));
    }
}

// The path comes from the logger, so the file opened is the one it names. Otherwise this works as
// configuracio does.
void Toplevel1::logdoc()
{
    const QFileInfo log(logger().filePath());
    if (!log.isFile() || !Desktop::open(QUrl::fromLocalFile(log.absoluteFilePath()))) {
        Dialogs::instance().information(this, QStringLiteral("Info"), QStringLiteral("No s'ha trobat file.log"));
    }
}

// The secondary windows and the database commands come with their own units.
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
             // dia() is read when the callback runs, not when the window was opened, so a change
             // of day in between is respected. A day without an entry gives 0: corrections to
             // other days alone do nothing here, while an entry of -600 for this day calls
             // correct_daily_total(-600).
             if (const qint64 delta = deltas.value(dia(), 0); delta != 0) {
                 correct_daily_total(delta);
             }
         },
         Clock::now().date(), texts))
        ->show();
}

// The code is both the name of the language file, here lang/ca_ES.json, and the value written to
// config.ini.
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
        // Qt's own texts (the buttons of boxes, the file dialogs, the edit menu of a text field) stay in the
        // start-up language until the next start, as every box and secondary window does: a box or a window never
        // speaks two languages. The main window, relabelled here, shows none of Qt's texts.
        const TextTable table = load_language(code);
        actualitza_textos(window, table);
    } catch (const std::exception &) {
        // What was relabelled stays; the rest keeps its text and the choice is not recorded.
        return;
    }
    // Reached only when the table was loaded and every label set, so config.ini does not get a
    // language that failed on the way.
    actualitzar_config_idioma(code);
}

// Uses the window's labels, buttons and menus without checking them, so build_footer and
// build_menubar must have run.
void actualitza_textos(Toplevel1 &w, const TextTable &t)
{
    w.setWindowTitle(t.get(QStringLiteral("app_name")));
    // setText replaces the whole label, so the glyph has to be put in front again.
    w.btn_start->setText(Toplevel1::kStartGlyph + t.get(QStringLiteral("start_button")));
    w.btn_stop->setText(Toplevel1::kStopGlyph + t.get(QStringLiteral("stop_button")));
    w.Label2->setText(t.get(QStringLiteral("temps_projecte")));
    w.Label2_5->setText(t.get(QStringLiteral("temps_diari")));
    w.Label6->setText(t.get(QStringLiteral("projecte")));
    w.Label1->setText(Toplevel1::footer_text(t.get(QStringLiteral("txt_drets"))));

    // Starts empty, so the letters used by the old language do not limit the new one.
    QString barTaken;
    w.filemenu->setTitle(look::mnemonic(t.get(QStringLiteral("menu_file")), barTaken));
    w.gestio->setTitle(look::mnemonic(t.get(QStringLiteral("menu_edit")), barTaken));
    w.men_bd->setTitle(look::mnemonic(t.get(QStringLiteral("menu_base_dades")), barTaken));
    w.helpmenu->setTitle(look::mnemonic(t.get(QStringLiteral("menu_help")), barTaken));

    // One call stands for one menu: taken starts empty each time and passes along the keys in the
    // order given. A key without an action is skipped before mnemonic is called, so it uses up no
    // letter.
    auto relabel = [&](const QStringList &keys) {
        QString taken;
        for (const QString &key : keys) {
            QAction *act = key == QLatin1String("menu_idioma") ? w.idioma_menu->menuAction() : w.action(key);
            if (act) {
                act->setText(look::mnemonic(t.get(key), taken));
            }
        }
    };
    QStringList fileKeys;
    if (variables().debugMode()) {
        fileKeys << QStringLiteral("menu_config") << QStringLiteral("menu_log");
    }
    // The exit entry comes before the language submenu, as in build_menubar, although both follow
    // the debug entries.
    fileKeys << QStringLiteral("menu_exit") << QStringLiteral("menu_idioma");
    relabel(fileKeys);
    relabel({QStringLiteral("menu_idioma_cat"), QStringLiteral("menu_idioma_es")});
    relabel({QStringLiteral("menu_projectes"), QStringLiteral("menu_hores_projecte"), QStringLiteral("menu_hores_dies"),
             QStringLiteral("menu_correccio")});
    relabel({QStringLiteral("menu_exporta"), QStringLiteral("menu_restaura"), QStringLiteral("menu_fiany")});
    relabel({QStringLiteral("menu_web"), QStringLiteral("menu_sobre")});
    // Every menu takes the size of its new labels at once, one open right now or sized by an earlier popup too.
    for (QMenu *menu : {w.filemenu, w.idioma_menu, w.gestio, w.men_bd, w.helpmenu}) {
        menu->adjustSize();
    }
    w.menubar->updateGeometry();

    actualitza_textos_guia(w, t);
    w.refresh_rellotge();
}

// A failed write is only printed; the caller is not told, and the window keeps its new labels for
// this run.
void actualitzar_config_idioma(const QString &code)
{
    const Outcome written =
        ini::set_value(QStringLiteral("config.ini"), QStringLiteral("General"), QStringLiteral("language"), code);
    if (!written) {
        // Converted to the system's local encoding, since fwrite sends the bytes as they are.
        const QByteArray line =
            QStringLiteral("Error en actualitzar l'idioma al fitxer config.ini: %1\n").arg(written.error).toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        // Without the flush the line could wait in the buffer when standard output is a pipe or a
        // file.
        std::fflush(stdout);
    }
}
