#include "tracking/menubar.h"

#include "shell/desktop.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "shell/log.h"
#include "shell/look.h"
#include "shell/placer.h"
#include "shell/variables.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

using look::arial;

QLabel *build_footer(QWidget *area, const TextTable &texts)
{
    auto *footer = new QLabel(area);
    footer->setObjectName(QStringLiteral("Label1"));
    footer->setFont(arial(10));
    footer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    footer->setStyleSheet(look::footer_label_sheet());
    footer->setText(footer_text(texts.get(QStringLiteral("txt_drets"))));
    Placer::of(area)->place(footer, 0.013, 0.912, 472, 20);
    return footer;
}

QString footer_text(const QString &txt_drets)
{
    const Variables &v = variables();
    return v.any_actual.value_or(QString()) + QLatin1Char(' ') + kRightsNotice + QStringLiteral(" - ") + txt_drets +
           QStringLiteral(" - v") + v.versio;
}

MenuBar build_menubar(QMainWindow &window, const TextTable &texts, const MenuCommands &commands)
{
    MenuBar menus;
    menus.menubar = new QMenuBar(&window);
    QMenuBar *bar = menus.menubar;
    bar->setObjectName(QStringLiteral("menubar"));
    bar->setFont(arial(12));
    bar->setStyleSheet(look::menu_bar_sheet());
    window.setMenuBar(bar);

    QString barTaken;
    auto cascade = [&](const QString &name, const QString &key) {
        auto *menu = new QMenu(bar);
        menu->setObjectName(name);
        menu->setFont(QApplication::font(menu));
        menu->setTitle(look::mnemonic(texts.get(key), barTaken));
        bar->addMenu(menu);
        return menu;
    };
    auto command = [&](QMenu *menu, QString &taken, const QString &key, const std::function<void()> &slot) {
        auto *act = new QAction(look::mnemonic(texts.get(key), taken), menu);
        act->setObjectName(key);
        QObject::connect(act, &QAction::triggered, &window, guard(QStringLiteral("Error a %1: ").arg(key), slot));
        menu->addAction(act);
        return act;
    };

    menus.filemenu = cascade(QStringLiteral("filemenu"), QStringLiteral("menu_file"));
    QString fileTaken;
    if (variables().debugMode()) {
        command(menus.filemenu, fileTaken, QStringLiteral("menu_config"), commands.configuracio);
        command(menus.filemenu, fileTaken, QStringLiteral("menu_log"), commands.logdoc);
        menus.filemenu->addSeparator();
    }
    command(menus.filemenu, fileTaken, QStringLiteral("menu_exit"), commands.exit);
    menus.idioma_menu = new QMenu(menus.filemenu);
    menus.idioma_menu->setObjectName(QStringLiteral("idioma_menu"));
    menus.idioma_menu->setTitle(look::mnemonic(texts.get(QStringLiteral("menu_idioma")), fileTaken));
    menus.idioma_menu->menuAction()->setObjectName(QStringLiteral("menu_idioma"));
    menus.filemenu->addMenu(menus.idioma_menu);
    QString langTaken;
    command(menus.idioma_menu, langTaken, QStringLiteral("menu_idioma_cat"), commands.canviar_idioma_ca);
    command(menus.idioma_menu, langTaken, QStringLiteral("menu_idioma_es"), commands.canviar_idioma_es);

    menus.gestio = cascade(QStringLiteral("gestio"), QStringLiteral("menu_edit"));
    QString gestioTaken;
    command(menus.gestio, gestioTaken, QStringLiteral("menu_projectes"), commands.gestio_projectes);
    menus.gestio->addSeparator();
    command(menus.gestio, gestioTaken, QStringLiteral("menu_hores_projecte"), commands.gestio_hores_projectes);
    command(menus.gestio, gestioTaken, QStringLiteral("menu_hores_dies"), commands.gestio_hores_dies);
    menus.gestio->addSeparator();
    command(menus.gestio, gestioTaken, QStringLiteral("menu_correccio"), commands.correction);

    menus.men_bd = cascade(QStringLiteral("men_bd"), QStringLiteral("menu_base_dades"));
    QString bdTaken;
    command(menus.men_bd, bdTaken, QStringLiteral("menu_exporta"), commands.export_bd);
    command(menus.men_bd, bdTaken, QStringLiteral("menu_restaura"), commands.import_bd);
    command(menus.men_bd, bdTaken, QStringLiteral("menu_fiany"), commands.canvi_any);

    menus.helpmenu = cascade(QStringLiteral("helpmenu"), QStringLiteral("menu_help"));
    QString helpTaken;
    command(menus.helpmenu, helpTaken, QStringLiteral("menu_web"), commands.open_web);
    command(menus.helpmenu, helpTaken, QStringLiteral("menu_sobre"), commands.on_About);
    return menus;
}

void relabel_menubar(const MenuBar &menus, const TextTable &t)
{
    QString barTaken;
    menus.filemenu->setTitle(look::mnemonic(t.get(QStringLiteral("menu_file")), barTaken));
    menus.gestio->setTitle(look::mnemonic(t.get(QStringLiteral("menu_edit")), barTaken));
    menus.men_bd->setTitle(look::mnemonic(t.get(QStringLiteral("menu_base_dades")), barTaken));
    menus.helpmenu->setTitle(look::mnemonic(t.get(QStringLiteral("menu_help")), barTaken));

    auto relabel = [&](const QStringList &keys) {
        QString taken;
        for (const QString &key : keys) {
            QAction *act = key == QLatin1String("menu_idioma") ? menus.idioma_menu->menuAction()
                                                               : menus.menubar->findChild<QAction *>(key);
            if (act) {
                act->setText(look::mnemonic(t.get(key), taken));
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
    relabel({QStringLiteral("menu_projectes"), QStringLiteral("menu_hores_projecte"), QStringLiteral("menu_hores_dies"),
             QStringLiteral("menu_correccio")});
    relabel({QStringLiteral("menu_exporta"), QStringLiteral("menu_restaura"), QStringLiteral("menu_fiany")});
    relabel({QStringLiteral("menu_web"), QStringLiteral("menu_sobre")});
    // Every menu takes the size of its new labels at once, one open right now or sized by an earlier popup too.
    for (QMenu *menu : {menus.filemenu, menus.idioma_menu, menus.gestio, menus.men_bd, menus.helpmenu}) {
        menu->adjustSize();
    }
    menus.menubar->updateGeometry();
}

QString runtime_version()
{
    return QStringLiteral("Qt %1 (built with Qt %2, %3)")
        .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR), QStringLiteral(VELTRUM_COMPILER));
}

void show_about(QWidget *parent, const TextTable &texts)
{
    const Variables &v = variables();
    Dialogs::instance().information(parent, texts.get(QStringLiteral("titol_about_info")),
                                    fill(texts.get(QStringLiteral("text_about_info")),
                                         {{QStringLiteral("versio"), v.versio},
                                          {QStringLiteral("runtime_version"), runtime_version()},
                                          {QStringLiteral("any_actual"), v.any_actual.value_or(QString())}}));
}

void open_web_page()
{
    Desktop::open(QUrl(variables().urlact.value_or(QString())));
}

void open_settings_file(QWidget *parent)
{
    const QFileInfo config(QStringLiteral("config.ini"));
    if (!config.isFile() || !Desktop::open(QUrl::fromLocalFile(config.absoluteFilePath()))) {
        Dialogs::instance().information(parent, QStringLiteral("Info"),
                                        QStringLiteral("Obre manualment el fitxer config.ini"));
    }
}

void open_log_file(QWidget *parent)
{
    const QFileInfo log(logger().filePath());
    if (!log.isFile() || !Desktop::open(QUrl::fromLocalFile(log.absoluteFilePath()))) {
        Dialogs::instance().information(parent, QStringLiteral("Info"), QStringLiteral("No s'ha trobat file.log"));
    }
}
