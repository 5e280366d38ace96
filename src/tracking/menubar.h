#pragma once
// The main window's menu bar with its keyboard mnemonics (look::mnemonic) and its relabelling at a language switch, the
// footer, and the small commands only the menu bar runs. Built into any main window, from a text table and the commands
// to run.

#include "shell/texts.h"

#include <QString>

#include <functional>

class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

// The menu bar and its drop-down menus, named as the main window keeps them.
struct MenuBar {
    QMenuBar *menubar = nullptr;
    QMenu *filemenu = nullptr;
    QMenu *idioma_menu = nullptr;
    QMenu *gestio = nullptr;
    QMenu *men_bd = nullptr;
    QMenu *helpmenu = nullptr;
};

// What each entry runs. Each is called through the failure boundary, logged as "Error a <text key>: ".
struct MenuCommands {
    std::function<void()> configuracio;
    std::function<void()> logdoc;
    std::function<void()> exit;
    std::function<void()> canviar_idioma_ca;
    std::function<void()> canviar_idioma_es;
    std::function<void()> gestio_projectes;
    std::function<void()> gestio_hores_projectes;
    std::function<void()> gestio_hores_dies;
    std::function<void()> correction;
    std::function<void()> export_bd;
    std::function<void()> import_bd;
    std::function<void()> canvi_any;
    std::function<void()> open_web;
    std::function<void()> on_About;
};

// Builds the menu bar into `window`: four cascades, the File menu's Language cascade, each command an action named
// by its text key (the configuration and log entries in debug mode only).
MenuBar build_menubar(QMainWindow &window, const TextTable &texts, const MenuCommands &commands);
// Relabels every cascade and entry built from `texts`, and sizes the menus for their new labels.
void relabel_menubar(const MenuBar &menus, const TextTable &texts);

// The makers' rights notice of the footer.
inline const QString kRightsNotice = QStringLiteral("\u00A9 Quennet");
// The footer `Label1`, placed in `area`, with the footer text.
QLabel *build_footer(QWidget *area, const TextTable &texts);
// The footer text from the current run-time settings and the given rights text.
QString footer_text(const QString &txt_drets);

// The one-line description of the runtime shown in the about box.
QString runtime_version();
// The small commands: the about box, the web page, the settings file and the log opened by the system (an
// information box, over `parent`, when that fails).
void show_about(QWidget *parent, const TextTable &texts);
void open_web_page();
void open_settings_file(QWidget *parent);
void open_log_file(QWidget *parent);
