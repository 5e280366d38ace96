// The yardstick of bench/startup and bench/all: the main window's widgets and nothing else. The same size, texts,
// fonts, frames, buttons, selector, menu bar and footer, made by the same look and placer, and a clock label
// repainted every second; no logic, no settings, no text table, no log, no database, no network. What veltrum takes
// beyond this window is the cost of the program itself, not of its widgets.

#include "shell/look.h"
#include "shell/placer.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>

using look::arial;
using look::make_frame;
using look::make_label;

namespace {

// The Catalan texts as installed (data/lang/ca_ES.json), written here so that nothing is read at start.
QMenu *cascade(QMenuBar *bar, const QString &title, const QStringList &entries)
{
    // The menu is a child of the bar, which deletes it. The returned pointer lets the caller hang
    // more on the menu, as main does with the languages submenu.
    auto *menu = new QMenu(bar);
    menu->setFont(QApplication::font(menu));
    menu->setTitle(title);
    for (const QString &entry : entries) {
        // An empty entry stands for a separator line: the QString() in the second menu of main
        // yields three actions with one line after the first.
        if (entry.isEmpty()) {
            menu->addSeparator();
        } else {
            menu->addAction(entry);
        }
    }
    // Adding the menu to the bar does not transfer ownership; the parent given at construction
    // does that.
    bar->addMenu(menu);
    return menu;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before any widget. Being declared first, it is also
    // destroyed last, after the timer and the window on this stack.
    QApplication app(argc, argv);
    look::use_flat_theme(app);

    QMainWindow window;
    window.setObjectName(QStringLiteral("Toplevel1"));
    window.setWindowTitle(QStringLiteral("Bare - Window"));
    auto *area = new QWidget(&window);
    area->setObjectName(QStringLiteral("central"));
    // The fixed size is the base for the whole layout: the fractions given to the placer below are
    // meant for an area of 511 by 258.
    area->setFixedSize(511, 258);
    window.setCentralWidget(area);
    window.setMinimumSize(120, 1);
    window.setMaximumSize(1370, 729);
    // The selectors rely on the two object names set above, so the grey background does not spread
    // to the child widgets. The sheet appended from look is set on the window, so it also reaches
    // the buttons created later.
    window.setStyleSheet(QStringLiteral("QMainWindow#Toplevel1, QWidget#central { background-color: #d9d9d9; }") +
                         look::button_style_sheet());
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, look::kBackground);
    window.setPalette(pal);

    // This placer serves the direct children of the central widget; labels inside a frame go
    // through that frame's own placer. The last two arguments are fractions for placeRelative
    // (0.303) and whole sizes for place (126, 20).
    Placer *place = Placer::of(area);
    QFrame *project = make_frame(area, QStringLiteral("Frame1"));
    place->placeRelative(project, 0.03, 0.037, 0.303, 0.323);
    QLabel *projectTitle = make_label(project, QStringLiteral("Label2"), arial(11, true), Qt::AlignLeft);
    projectTitle->setText(QStringLiteral("Temps projecte"));
    Placer::of(project)->place(projectTitle, 0.065, 0.1, 126, 20);
    QLabel *projectCounter = make_label(project, QStringLiteral("temps_proj"), arial(17, true), Qt::AlignHCenter);
    projectCounter->setText(QStringLiteral("00:00:00"));
    Placer::of(project)->place(projectCounter, 0.065, 0.443, 137, 30);

    QFrame *daily = make_frame(area, QStringLiteral("Frame1_4"));
    place->placeRelative(daily, 0.665, 0.037, 0.303, 0.323);
    QLabel *dailyTitle = make_label(daily, QStringLiteral("Label2_5"), arial(11, true), Qt::AlignLeft);
    dailyTitle->setText(QStringLiteral("Temps diari"));
    Placer::of(daily)->place(dailyTitle, 0.052, 0.1, 126, 20);
    QLabel *dailyCounter = make_label(daily, QStringLiteral("temps_dia"), arial(17, true), Qt::AlignHCenter);
    dailyCounter->setText(QStringLiteral("00:00:00"));
    Placer::of(daily)->place(dailyCounter, 0.058, 0.471, 137, 30);

    // The date and clock labels get no text here; the first tick fills them before the window is
    // shown.
    QLabel *date = make_label(area, QStringLiteral("data_txt"), arial(11), Qt::AlignHCenter);
    place->place(date, 0.35, 0.08, 150, 20);
    QLabel *clock = make_label(area, QStringLiteral("rellotge_txt"), arial(17, true), Qt::AlignHCenter);
    place->place(clock, 0.388, 0.17, 118, 30);

    QLabel *projectLabel = make_label(area, QStringLiteral("Label6"), arial(11), Qt::AlignHCenter);
    projectLabel->setText(QStringLiteral("Projecte"));
    place->place(projectLabel, 0.059, 0.49, 70, 15);
    // No item is added, so the selector stays empty, and both buttons below are disabled with
    // nothing connected to their clicks.
    auto *selector = new QComboBox(area);
    selector->setObjectName(QStringLiteral("projectes"));
    selector->setFont(arial(11));
    place->placeRelative(selector, 0.059, 0.576, 0.405, 0.12);

    auto *start = new QPushButton(QStringLiteral("\u25B6  Inicia"), area);
    start->setObjectName(QStringLiteral("btn_start"));
    start->setCursor(Qt::PointingHandCursor);
    look::set_button_style(start, look::kStartGhost);
    start->setEnabled(false);
    place->place(start, 0.52, 0.545, 110, 40);
    auto *stop = new QPushButton(QStringLiteral("\u25A0  Atura"), area);
    stop->setObjectName(QStringLiteral("btn_stop"));
    stop->setCursor(Qt::PointingHandCursor);
    look::set_button_style(stop, look::kStopGhost);
    stop->setEnabled(false);
    place->place(stop, 0.75, 0.545, 110, 40);

    auto *footer = new QLabel(area);
    footer->setObjectName(QStringLiteral("Label1"));
    footer->setFont(arial(10));
    footer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    footer->setStyleSheet(QStringLiteral("QLabel { background-color: #d9d9d9; color: #333333; }"));
    // The year is read once, at start, and tick does not refresh it. The version is joined to the
    // text at compile time, so VELTRUM_VERSION must be a string literal.
    footer->setText(QString::number(QDate::currentDate().year()) +
                    QStringLiteral(" \u00A9 Quennet - Tots els drets reservats - v" VELTRUM_VERSION));
    place->place(footer, 0.013, 0.912, 472, 20);

    QLabel *notice = make_label(area, QStringLiteral("Label3"), arial(11), Qt::AlignLeft);
    // Plain text keeps the label from examining the string for rich text markup.
    notice->setTextFormat(Qt::PlainText);
    notice->setText(QStringLiteral("Comprovació de versió"));
    notice->setStyleSheet(QStringLiteral("QLabel { background-color: #d9d9d9; color: #40729c; }"));
    place->place(notice, 0.039, 0.761, 370, 21);

    auto *bar = new QMenuBar(&window);
    bar->setObjectName(QStringLiteral("menubar"));
    bar->setFont(arial(12));
    bar->setStyleSheet(QStringLiteral("QMenuBar { background-color: #d9d9d9; color: #40729c; }"
                                      "QMenuBar::item { background: transparent; color: #40729c; }"
                                      "QMenuBar::item:selected { background-color: #c4c4c4; }"));
    window.setMenuBar(bar);
    QMenu *file = cascade(bar, QStringLiteral("&Fitxer"), {QStringLiteral("&Surt")});
    // Built by hand because cascade would hang the menu on the bar; this one belongs to the first
    // menu and opens from it, below its only action.
    auto *languages = new QMenu(file);
    languages->setTitle(QStringLiteral("&Idioma"));
    languages->addAction(QStringLiteral("&Català"));
    languages->addAction(QStringLiteral("C&astellà"));
    file->addMenu(languages);
    cascade(bar, QStringLiteral("&Gestió"),
            {QStringLiteral("&Projectes"), QString(), QStringLiteral("&Hores per projecte"),
             QStringLiteral("H&ores per dia")});
    cascade(bar, QStringLiteral("&Base de dades"),
            {QStringLiteral("&Exporta la base de dades"), QStringLiteral("&Restaura la base de dades"),
             QStringLiteral("&Tanca l'any")});
    cascade(bar, QStringLiteral("&Ajuda"), {QStringLiteral("&Pàgina web"), QStringLiteral("&Quant a Veltrum")});
    // With this constraint the layout fixes the window at its size hint, which follows from the
    // central widget and the menu bar. It takes over from the minimum and maximum sizes set above,
    // and the user cannot resize the window.
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The clock: the one thing the idle main window does, once a second.
    const auto tick = [clock, date] {
        // Both label pointers are captured by value and stay valid as long as the window that owns
        // the labels.
        clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        date->setText(QStringLiteral("Dilluns ") + QDate::currentDate().toString(QStringLiteral("d/M/yyyy")));
    };
    // Single shot and restarted after each tick, so a late tick cannot queue up others; the period
    // is 1000 ms plus the time the tick takes.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(1000);
    // The references to tick and timer hold because both live in main until exec returns. The
    // timer is destroyed before the window, so no timeout can reach a deleted label.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        tick();
        timer.start();
    });
    // Called once by hand, or the two labels would stay blank for the first second.
    tick();
    timer.start();

    window.show();
    return app.exec();
}
