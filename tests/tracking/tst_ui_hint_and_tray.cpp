// The main window's guides: with no project yet, its project area says so and opens the project list; the tray
// icon's tooltip and menu follow the session, and its menu starts and stops one as the buttons do.

#include "main_window_fixture.h"

#include "review/gestio_projectes.h"
#include "shell/startup.h"
#include "tracking/tray_icon.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>

namespace {

// What a menu entry shows: "&&" is one '&', a single '&' marks the mnemonic and is not shown.
QString shown_in_menu(const QString &label)
{
    QString shown;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == QLatin1Char('&') && i + 1 < label.size()) {
            ++i;
        }
        shown.append(label.at(i));
    }
    return shown;
}

// What a tooltip shows: the toolkit reads a text that looks like markup as rich text (the Windows notification
// area shows it as it is).
QString shown_as_tooltip(const QString &tooltip)
{
#ifdef Q_OS_WIN
    return tooltip;
#else
    if (!Qt::mightBeRichText(tooltip)) {
        return tooltip;
    }
    QTextDocument document;
    document.setHtml(tooltip);
    return document.toPlainText();
#endif
}

Toplevel4 *open_project_list()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *window = dynamic_cast<Toplevel4 *>(top); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

class TestUiHintAndTray : public QObject
{
    Q_OBJECT

  private slots:
    void firstStartShowsTheWay()
    {
        MainWindowFixture f;
        // The project list window takes the start-up language's table.
        const TextTable ca = load_language(QStringLiteral("ca_ES"));
        set_startup_texts({ca, ca, ca, ca});
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        QVERIFY(w->first_start_hint.button);
        QVERIFY(!w->first_start_hint.button->isHidden());
        QVERIFY(!w->first_start_hint.label->isHidden());
        QVERIFY(w->projectes->isHidden());
        QCOMPARE(w->first_start_hint.label->text(), QStringLiteral("Encara no hi ha cap projecte."));
        QCOMPARE(w->first_start_hint.button->text(), QStringLiteral("Obre la llista de projectes"));

        // Through the keyboard: the way is focused and Return opens the project list.
        w->first_start_hint.button->setFocus();
        QTest::keyClick(w->first_start_hint.button, Qt::Key_Return);
        Toplevel4 *list = open_project_list();
        QVERIFY(list);
        QTest::keyClicks(list->Entry1, QStringLiteral("Alfa"));
        QTest::keyClick(list->Entry1, Qt::Key_Return);
        // The selector comes back once the list has a project, ready to choose it.
        QTRY_VERIFY(!w->projectes->isHidden());
        QVERIFY(w->first_start_hint.button->isHidden());
        QVERIFY(w->first_start_hint.label->isHidden());
        QCOMPARE(w->projectes_llista, QStringList{QStringLiteral("Alfa")});
        list->close();

        // The last project deleted: the way is offered again.
        f.sql(QStringLiteral("DELETE FROM projectes;"));
        w->dades_combobox();
        QTRY_VERIFY(!w->first_start_hint.button->isHidden());
        QVERIFY(w->projectes->isHidden());
    }

    void withProjectsNoHint()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        QVERIFY(!w->first_start_hint.button || w->first_start_hint.button->isHidden());
        QVERIFY(!w->projectes->isHidden());
    }

    // The hint in the other language after a switch.
    void firstStartRelabelled()
    {
        MainWindowFixture f;
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        w->action(QStringLiteral("menu_idioma_es"))->trigger();
        QCOMPARE(w->first_start_hint.label->text(), QStringLiteral("Todavía no hay ningún proyecto."));
        QCOMPARE(w->first_start_hint.button->text(), QStringLiteral("Abrir la lista de proyectos"));
    }

    void trayTooltip_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("running") << true << "Alfa"
                                 << "01:02:03"
                                 << "Veltrum: Alfa, 01:02:03";
        QTest::newRow("braces in the name") << true << "{projecte}"
                                            << "00:00:01"
                                            << "Veltrum: {projecte}, 00:00:01";
        QTest::newRow("stopped") << false << "Alfa"
                                 << "01:02:03"
                                 << "Veltrum: cap sessió en marxa";
    }

    void trayTooltip()
    {
        QFETCH(bool, running);
        QFETCH(QString, project);
        QFETCH(QString, time);
        QFETCH(QString, tooltip);
        const TextTable texts = load_language(QStringLiteral("ca_ES"), QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"));
        TrayState state;
        state.running = running;
        state.projecte = project;
        state.temps = time;
        QCOMPARE(tray_tooltip(texts, state), tooltip);
    }

    // A project's name shows as it is in the tray's tooltip and menu: no markup read from it, no '&' taken for a
    // mnemonic.
    void trayShowsNamesAsTheyAre_data()
    {
        QTest::addColumn<QString>("project");
        QTest::newRow("a tag") << QStringLiteral("<b>Alfa</b>");
        QTest::newRow("an unclosed tag") << QStringLiteral("<i>Beta");
        QTest::newRow("an ampersand") << QStringLiteral("R&D");
        QTest::newRow("two ampersands") << QStringLiteral("R&&D");
        QTest::newRow("a character reference") << QStringLiteral("A&lt;B&gt;");
        QTest::newRow("a less-than sign") << QStringLiteral("x<y");
        QTest::newRow("plain") << QStringLiteral("Alfa");
    }

    void trayShowsNamesAsTheyAre()
    {
        QFETCH(QString, project);
        MainWindowFixture f;
        f.tickInterval = 3600.0;
        f.addProjects({project});
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        w->start_tray(true);
        TrayIcon *tray = w->tray;
        QVERIFY(tray);
        w->projectes->setText(project);
        w->select_combobox();
        QCOMPARE(shown_in_menu(tray->start_action()->text()), QStringLiteral("\u25B6  Inicia ") + project);
        QCOMPARE(QKeySequence::mnemonic(tray->start_action()->text()), QKeySequence());
        tray->start_action()->trigger();
        QVERIFY(w->entry_running);
        w->_update_labels(1);
        const QString tooltip = QStringLiteral("Veltrum: ") + project + QStringLiteral(", 00:00:01");
        QCOMPARE(shown_as_tooltip(tray->icon()->toolTip()), tooltip);
        // A name that cannot pass for markup leaves the tooltip a plain text.
        if (!Qt::mightBeRichText(tooltip)) {
            QCOMPARE(tray->icon()->toolTip(), tooltip);
        }
        for (QAction *entry : tray->menu()->actions()) {
            QCOMPARE(QKeySequence::mnemonic(entry->text()), QKeySequence());
        }
        tray->stop_action()->trigger();
        QCOMPARE(f.sql(QStringLiteral("SELECT projecte FROM temps")), QStringList{project});
    }

    // Before anything is chosen, the tray's Start offers the project recorded last, while it is in the list.
    void trayStartsTheLastRecorded_data()
    {
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("startText");
        QTest::newRow("in the list") << "('1/3/2024', 'Beta', '01:00:00'), ('2/3/2024', 'Alfa', '00:10:00')"
                                     << "\u25B6  Inicia Alfa";
        QTest::newRow("deleted since") << "('2/3/2024', 'Vell', '00:10:00')"
                                       << "\u25B6  Inicia";
        QTest::newRow("nothing recorded") << ""
                                          << "\u25B6  Inicia";
        // Read whole, the name is not one of the list; cut at its zero byte it would pass for Alfa.
        QTest::newRow("a name with a zero byte") << "('2/3/2024', 'Alfa' || char(0) || 'x', '00:10:00')"
                                                 << "\u25B6  Inicia";
    }

    void trayStartsTheLastRecorded()
    {
        QFETCH(QString, recorded);
        QFETCH(QString, startText);
        MainWindowFixture f;
        f.tickInterval = 3600.0;
        f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        if (!recorded.isEmpty()) {
            f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES %1;").arg(recorded));
        }
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        w->start_tray(true);
        w->dades_combobox();
        // The list arrived first: a Start not offered is then the answer, not a list still on its way.
        QTRY_COMPARE(w->projectes_llista.size(), 2);
        QTRY_COMPARE(w->tray->start_action()->text(), startText);
        const bool offered = startText.endsWith(QLatin1String("Alfa"));
        QCOMPARE(w->tray->start_action()->isEnabled(), offered);
        w->tray->start_action()->trigger();
        QCOMPARE(w->entry_running, offered);
        if (offered) {
            QCOMPARE(w->projecte_actiu, QStringLiteral("Alfa"));
            QCOMPARE(w->projectes->text(), QStringLiteral("Alfa"));
        }
    }

    // The tray menu starts the project the selector shows and stops it, as the buttons do; the tooltip follows
    // each tick.
    void trayMenuStartsAndStops()
    {
        MainWindowFixture f;
        f.tickInterval = 3600.0;
        f.addProjects({QStringLiteral("Alfa")});
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        w->start_tray(true);
        QVERIFY(w->tray);
        TrayIcon *tray = w->tray;
        QCOMPARE(tray->icon()->toolTip(), QStringLiteral("Veltrum: cap sessió en marxa"));
        QVERIFY(!tray->start_action()->isEnabled());
        QVERIFY(!tray->stop_action()->isEnabled());

        w->projectes->setText(QStringLiteral("Alfa"));
        w->select_combobox();
        QVERIFY(tray->start_action()->isEnabled());
        QCOMPARE(tray->start_action()->text(), QStringLiteral("\u25B6  Inicia Alfa"));
        tray->start_action()->trigger();
        QVERIFY(w->entry_running);
        QVERIFY(w->btn_stop->isEnabled());
        QVERIFY(!tray->start_action()->isEnabled());
        QVERIFY(tray->stop_action()->isEnabled());
        QCOMPARE(f.notifications.size(), 1);
        w->_update_labels(1);
        w->_update_labels(2);
        QCOMPARE(tray->icon()->toolTip(), QStringLiteral("Veltrum: Alfa, 00:00:02"));

        tray->stop_action()->trigger();
        QVERIFY(!w->entry_running);
        QCOMPARE(tray->icon()->toolTip(), QStringLiteral("Veltrum: cap sessió en marxa"));
        QCOMPARE(f.sql(QStringLiteral("SELECT dia || '|' || projecte || '|' || temps FROM temps;")),
                 QStringList{"5/3/2024|Alfa|00:00:02"});
        // Started again from the tray: the last project.
        QCOMPARE(tray->start_action()->text(), QStringLiteral("\u25B6  Inicia Alfa"));
        QVERIFY(tray->start_action()->isEnabled());
        // A stop from the tray with nothing running does nothing.
        tray->stop_action()->trigger();
        QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM temps;")), QStringList{"1"});

        // The menu and tooltip in the language switched to.
        w->action(QStringLiteral("menu_idioma_es"))->trigger();
        QCOMPARE(tray->icon()->toolTip(), QStringLiteral("Veltrum: ninguna sesión en marcha"));
        QCOMPARE(tray->start_action()->text(), QStringLiteral("\u25B6  Iniciar Alfa"));
        QCOMPARE(tray->show_action()->text(), QStringLiteral("Mostrar la ventana"));

        // Showing the main window from the tray.
        w->hide();
        tray->show_action()->trigger();
        QVERIFY(w->isVisible());
    }
};

QTEST_MAIN(TestUiHintAndTray)
#include "tst_ui_hint_and_tray.moc"
