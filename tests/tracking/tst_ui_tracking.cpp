// The main window's tracking session, clock and auto-stop, and its project selector, against a real database file.

#include "main_window_fixture.h"

#include "shell/clock.h"
#include "shell/log.h"
#include "shell/variables.h"
#include "tracking/autocomplete_combobox.h"
#include "tracking/tray_icon.h"

#include <QAbstractItemView>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <source_location>
#include <thread>

namespace {

// Sets the selector's text and then calls select_combobox() itself, so the name becomes the active
// project as after a pick by the user. The name is not checked against the loaded list here.
void choose(Toplevel1 *w, const QString &project)
{
    w->projectes->setText(project);
    w->select_combobox();
}

// A started-up window with one project, its session running under a quiet timer; null (the test failed) when the
// start-up did not complete.
Toplevel1 *start_session(MainWindowFixture &f, const QString &project,
                         std::source_location where = std::source_location::current())
{
    // An hour between timer ticks keeps the timer silent for the whole test, so the counters move
    // through tick() alone and the expected totals are exact.
    f.tickInterval = 3600.0;
    // The default argument is evaluated where start_session() is called, so passing it on lets a
    // failure be reported at the calling test's line instead of here.
    f.addProjects({project}, where);
    if (!f.startUp(where)) {
        // QVERIFY cannot be used in a function that returns a value, because on failure it
        // executes a bare return. Callers therefore check the pointer with their own QVERIFY
        // before using it.
        return nullptr;
    }
    Toplevel1 *w = f.window();
    choose(w, project);
    w->onclick_btn_start();
    return w;
}

// One tick of a running session, as the timer would report it.
void tick(Toplevel1 *w, double seconds)
{
    // The argument is the session's length so far, not a step. The project counter takes it over,
    // while the day's total grows by one second per tick, which is why tests that compare totals
    // call this once for each second.
    w->_update_labels(seconds);
}

// The selector's enabled changes as they happen, with the thread each one happens on.
class EnabledLog : public QObject
{
  public:
    // Entry i here and entry i in threads belong to the same change. The value is the state after
    // the change.
    QList<bool> states;
    QList<QThread *> threads;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            // The cast relies on the filter being installed on a widget. By the time this event is
            // sent, isEnabled() already gives the new state.
            states.append(static_cast<QWidget *>(watched)->isEnabled());
            // setEnabled() sends this event directly instead of queueing it, so the current thread
            // is the one that made the change.
            threads.append(QThread::currentThread());
        }
        // Returning false passes the event on to the selector; true would swallow it and alter the
        // behaviour being watched.
        return false;
    }
};

// Counts lines, not occurrences: a line holding the needle twice adds one. The comparison is
// case-sensitive.
int count_matching(const QStringList &lines, const QString &needle)
{
    int n = 0;
    for (const QString &l : lines) {
        n += l.contains(needle) ? 1 : 0;
    }
    return n;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot ending in _data fills the
// table for the slot it is named after, which then runs once per row. Each test makes its own
// MainWindowFixture, so settings, window and recorded notifications are not carried from one to
// the next.
class TestUiTracking : public QObject
{
    Q_OBJECT

  private slots:
    void initialStateIsNoProject();
    void widgetPlacement_data();
    void widgetPlacement();
    void startAndStopWithinFirstSecond();
    void threeSessionsKeepOneDailyRow();
    void exitWithNothingTracked();
    void exitDuringSessionRecordsIt();
    void windowManagerClose_data();
    void windowManagerClose();
    void restartRestoresStoredTotal_data();
    void restartRestoresStoredTotal();
    void firstRowOfTheDayIsRestored();
    void projectNamedNoGetsNoSessionRow();
    void hundredHourCounter();
    void deletedProjectStaysShown();
    void lastProjectDeleted_data();
    void lastProjectDeleted();
    void tickAfterStopChangesNothing();
    void reloadDuringSessionKeepsSelectorLocked();
    void startWithEmptySelector();
    void realTimerTicksReachCounters();

    void autoStopAtThreshold();
    void autoStopOffNeverSamples_data();
    void autoStopOffNeverSamples();
    void autoStopThresholds_data();
    void autoStopThresholds();
    void typingDoesNotPreventAutoStop();
    void typingPreventsAutoStopWhereTheSystemTellsIdleTime();
    void autoStopNoticeOnNextMovement();
    void clockTicksEverySecond();
    void tickBringsTheClockAlong_data();
    void tickBringsTheClockAlong();
    void stopGivesTheClockItsOwnSecond();
    void clockChangesWithTheFirstTick();

    void typeAheadWorkedTable();
    void typeAheadOnDisabledSelector();
    void releaseOfKeyPressedElsewhereChoosesNothing();
    void escapeInSelectorRunsExit();
    void keyboardStaysWithTheWindow();

    void workersPostInOrderOnUiThread();
};

// Uses build() without startUp(), so it sees the window before the workers and the clock have
// filled anything in: the date is empty and the clock reads 00:00:00, where a started window shows
// 09:00:00.
void TestUiTracking::initialStateIsNoProject()
{
    MainWindowFixture f;
    Toplevel1 *w = f.build();
    QCOMPARE(w->windowTitle(), QStringLiteral("Veltrum - Quennet"));
    QCOMPARE(w->centralWidget()->size(), QSize(511, 258));
    QCOMPARE(w->porces, QStringLiteral("Parat"));
    // "No" stands for the absence of a project here, yet it is also a name a user can give;
    // projectNamedNoGetsNoSessionRow() covers that clash.
    QCOMPARE(w->projecte_actiu, QStringLiteral("No"));
    QVERIFY(!w->btn_start->isEnabled());
    QVERIFY(!w->btn_stop->isEnabled());
    QCOMPARE(w->btn_start->property("buttonStyle").toString(), QStringLiteral("Start.Ghost.TButton"));
    QCOMPARE(w->btn_stop->property("buttonStyle").toString(), QStringLiteral("Stop.Ghost.TButton"));
    // Just the symbol and its two spaces are compared, which leaves the wording after them free to
    // change.
    QVERIFY(w->btn_start->text().startsWith(QStringLiteral("\u25B6  ")));
    QVERIFY(w->btn_stop->text().startsWith(QStringLiteral("\u25A0  ")));
    QCOMPARE(w->temps_proj->text(), QStringLiteral("00:00:00"));
    QCOMPARE(w->temps_dia->text(), QStringLiteral("00:00:00"));
    QCOMPARE(w->rellotge_txt->text(), QStringLiteral("00:00:00"));
    QCOMPARE(w->data_txt->text(), QString());
    // The day is written without leading zeros. This exact text is the key of the day's rows in
    // the database, so another spelling of the same date would not be found.
    QCOMPARE(w->dia(), QStringLiteral("5/3/2024"));
}

void TestUiTracking::widgetPlacement_data()
{
    // Each widget's top-left corner is its fractions of its parent's width and height, rounded to the pixel; its
    // size is fixed, or fractions of the parent too. The window's area is 511 x 258 px, each counter frame 155 x 83.
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Frame1") << QStringLiteral("Frame1") << QStringLiteral("central") << QRect(15, 10, 155, 83);
    // Positions are relative to the parent named in the second column. Label2 at (10, 8) inside
    // Frame1 at (15, 10) therefore lies at (25, 18) in the central widget.
    QTest::newRow("Label2") << QStringLiteral("Label2") << QStringLiteral("Frame1") << QRect(10, 8, 126, 20);
    QTest::newRow("temps_proj") << QStringLiteral("temps_proj") << QStringLiteral("Frame1") << QRect(10, 37, 137, 30);
    QTest::newRow("Frame1_4") << QStringLiteral("Frame1_4") << QStringLiteral("central") << QRect(340, 10, 155, 83);
    QTest::newRow("Label2_5") << QStringLiteral("Label2_5") << QStringLiteral("Frame1_4") << QRect(8, 8, 126, 20);
    QTest::newRow("temps_dia") << QStringLiteral("temps_dia") << QStringLiteral("Frame1_4") << QRect(9, 39, 137, 30);
    QTest::newRow("data_txt") << QStringLiteral("data_txt") << QStringLiteral("central") << QRect(179, 21, 150, 20);
    QTest::newRow("rellotge_txt") << QStringLiteral("rellotge_txt") << QStringLiteral("central")
                                  << QRect(198, 44, 118, 30);
    QTest::newRow("Label6") << QStringLiteral("Label6") << QStringLiteral("central") << QRect(30, 126, 70, 15);
    QTest::newRow("projectes") << QStringLiteral("projectes") << QStringLiteral("central") << QRect(30, 149, 207, 31);
    QTest::newRow("btn_start") << QStringLiteral("btn_start") << QStringLiteral("central") << QRect(266, 141, 110, 40);
    QTest::newRow("btn_stop") << QStringLiteral("btn_stop") << QStringLiteral("central") << QRect(383, 141, 110, 40);
    QTest::newRow("Label1") << QStringLiteral("Label1") << QStringLiteral("central") << QRect(7, 235, 472, 20);
}

// Checks the parent as well as the geometry, because the same rectangle under a different parent
// would be a different place in the window.
void TestUiTracking::widgetPlacement()
{
    QFETCH(QString, widget);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    MainWindowFixture f;
    Toplevel1 *w = f.build();
    w->show();
    // The geometry is read once the window is really on screen, after any resizing that showing it
    // brings.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->centralWidget()->size(), QSize(511, 258));
    // The lookup goes by object name, so renaming a widget's object breaks its row in the table. A
    // widget that is not found fails the next check before it is dereferenced.
    auto *child = w->findChild<QWidget *>(widget);
    QVERIFY(child);
    QVERIFY(child->parentWidget());
    QCOMPARE(child->parentWidget()->objectName(), parent);
    QCOMPARE(child->geometry(), geometry);
}

// Stop follows Start before a first tick can arrive. A session of no length is still recorded: it
// gets its own row and creates the day's row, both at 00:00:00.
void TestUiTracking::startAndStopWithinFirstSecond()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QCOMPARE(w->projectes_llista, QStringList{QStringLiteral("Alfa")});
    choose(w, QStringLiteral("Alfa"));
    QVERIFY(w->btn_start->isEnabled());
    QCOMPARE(w->btn_start->property("buttonStyle").toString(), QStringLiteral("Start.Primary.TButton"));

    w->onclick_btn_start();
    QCOMPARE(w->porces, QStringLiteral("Marxa"));
    // porces and entry_running are checked separately because they can differ:
    // startWithEmptySelector() reaches "Marxa" without a running entry.
    QVERIFY(w->entry_running);
    QVERIFY(!w->projectes->isEnabled());
    QVERIFY(!w->btn_start->isEnabled());
    QVERIFY(w->btn_stop->isEnabled());
    QCOMPARE(w->btn_stop->property("buttonStyle").toString(), QStringLiteral("Stop.Primary.TButton"));
    // Start gives one notification and Stop a second one, so the sizes checked here and below also
    // rule out duplicates.
    QCOMPARE(f.notifications.size(), 1);
    QCOMPARE(f.notifications.at(0).duration, 8);
    QVERIFY(f.notifications.at(0).message.contains(QStringLiteral("Alfa")));

    w->onclick_btn_stop();
    QCOMPARE(w->porces, QStringLiteral("Parat"));
    QVERIFY(!w->entry_running);
    QVERIFY(w->projectes->isEnabled());
    QVERIFY(w->btn_start->isEnabled());
    QVERIFY(!w->btn_stop->isEnabled());
    QCOMPARE(f.notifications.size(), 2);
    QCOMPARE(f.notifications.at(1).duration, 8);
    // sql() gives one string per row with the columns joined by "|", so this comparison fixes the
    // number of rows as well as their content.
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
             QStringList{QStringLiteral("5/3/2024|Alfa|00:00:00")});
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia")), QStringList{QStringLiteral("5/3/2024|00:00:00")});
}

// Sessions are stored one row each, even for a project timed twice, while the day has a single row
// that is updated at each Stop: 10 s, then 10 + 20 = 30 s, then 30 + 30 = 60 s, written 00:01:00.
void TestUiTracking::threeSessionsKeepOneDailyRow()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();

    struct Session {
        QString project;
        int seconds;
        QString dayTotal;
    };
    const Session sessions[] = {{QStringLiteral("Alfa"), 10, QStringLiteral("00:00:10")},
                                {QStringLiteral("Beta"), 20, QStringLiteral("00:00:30")},
                                {QStringLiteral("Alfa"), 30, QStringLiteral("00:01:00")}};
    for (const Session &session : sessions) {
        choose(w, session.project);
        w->onclick_btn_start();
        // One tick per second is needed, not a single tick with the final length: tick(w, 10)
        // alone would put 10 s on the project but 1 s on the day.
        for (int s = 1; s <= session.seconds; ++s) {
            tick(w, s);
        }
        w->onclick_btn_stop();
        // The day keeps one row, holding the total so far.
        QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{session.dayTotal});
    }
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps ORDER BY id")),
             (QStringList{QStringLiteral("Alfa|00:00:10"), QStringLiteral("Beta|00:00:20"),
                          QStringLiteral("Alfa|00:00:30")}));
    // A file written earlier with several rows for the day gets all of them set at exit.
    f.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '00:00:01')"));
    // The window is deleted in the course of exit. The QPointer turns null when that happens,
    // whereas w is left dangling and must not be used afterwards.
    QPointer<Toplevel1> guard(w);
    w->onExit();
    // Deletion may come after onExit() returns, so the event loop has to run before the file is
    // read.
    QTRY_VERIFY(guard.isNull());
    // Both rows hold the final total: the 00:00:01 just inserted has been overwritten, not added
    // to the minute.
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")),
             (QStringList{QStringLiteral("00:01:00"), QStringLiteral("00:01:00")}));
}

// Exit writes the day's row even when nothing was timed, with a total of zero, but no session row.
// Closing through the window manager differs: windowManagerClose() expects no row at all when
// idle.
void TestUiTracking::exitWithNothingTracked()
{
    MainWindowFixture f;
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    w->onExit();
    QTRY_VERIFY(w.isNull());
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia")), QStringList{QStringLiteral("5/3/2024|00:00:00")});
    QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM temps")), QStringList{QStringLiteral("0")});
}

void TestUiTracking::exitDuringSessionRecordsIt()
{
    MainWindowFixture f;
    QPointer<Toplevel1> w(start_session(f, QStringLiteral("Alfa")));
    QVERIFY(w);
    tick(w, 1);
    tick(w, 2);
    // Taken after Start has given its own notification, so the comparison at the end covers what
    // exit adds.
    const int before = f.notifications.size();
    w->onExit();
    QTRY_VERIFY(w.isNull());
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps")), QStringList{QStringLiteral("Alfa|00:00:02")});
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("00:00:02")});
    // Recorded as Stop records it, but without the Stop notification.
    QCOMPARE(f.notifications.size(), before);
}

void TestUiTracking::windowManagerClose_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("sessions");
    QTest::addColumn<QStringList>("totals");
    // An empty list means that the query returns no rows, which is not the same as a row holding
    // 00:00:00.
    QTest::newRow("idle saves nothing") << false << QStringList() << QStringList();
    QTest::newRow("running session is recorded")
        << true << QStringList{QStringLiteral("Alfa|00:00:03")} << QStringList{QStringLiteral("00:00:03")};
}

// Goes through the window's close(), not onExit(). An idle window leaves the tables untouched even
// with a project chosen; a running session is recorded in both of them.
void TestUiTracking::windowManagerClose()
{
    QFETCH(bool, running);
    QFETCH(QStringList, sessions);
    QFETCH(QStringList, totals);
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    choose(w, QStringLiteral("Alfa"));
    if (running) {
        w->onclick_btn_start();
        tick(w, 1);
        tick(w, 2);
        tick(w, 3);
    }
    w->show();
    // close() returns true when the close event was accepted, so this also shows that nothing held
    // the window open.
    QVERIFY(w->close());
    QTRY_VERIFY(w.isNull());
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps")), sessions);
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), totals);
}

// Each row gives the text in the file, the seconds restored from it, the label before any tick and
// the label after one. The two label columns differ in form because the stored text is shown
// unchanged, while a tick writes the total anew with two-digit fields.
void TestUiTracking::restartRestoresStoredTotal_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("afterOneTick");
    // 1 * 3600 + 2 * 60 + 3 = 3723 seconds.
    QTest::newRow("plain") << QStringLiteral("01:02:03") << 3723.0 << QStringLiteral("01:02:03")
                           << QStringLiteral("01:02:04");
    // 25 * 3600 + 10 * 60 = 90600 seconds. Hours do not wrap at 24, neither when read nor when
    // shown.
    QTest::newRow("past a day") << QStringLiteral("25:10:00") << 90600.0 << QStringLiteral("25:10:00")
                                << QStringLiteral("25:10:01");
    QTest::newRow("shown as stored") << QStringLiteral("1:02:03") << 3723.0 << QStringLiteral("1:02:03")
                                     << QStringLiteral("01:02:04");
    QTest::newRow("minutes and seconds of one digit")
        << QStringLiteral("1:2:3") << 3723.0 << QStringLiteral("1:2:3") << QStringLiteral("01:02:04");
    // Text that cannot be read as hours, minutes and seconds counts as zero and is not shown. The
    // test also expects no "Error onLoad" line in the log for it.
    QTest::newRow("not three numbers") << QStringLiteral("1:2") << 0.0 << QStringLiteral("00:00:00")
                                       << QStringLiteral("00:00:01");
    QTest::newRow("letters") << QStringLiteral("a:b:c") << 0.0 << QStringLiteral("00:00:00")
                             << QStringLiteral("00:00:01");
}

void TestUiTracking::restartRestoresStoredTotal()
{
    QFETCH(QString, stored);
    QFETCH(double, seconds);
    QFETCH(QString, shown);
    QFETCH(QString, afterOneTick);
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({});
    // The row of the day before comes first in the table, so restoring simply the first row would
    // show 09:00:00 and fail.
    f.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('4/3/2024', '09:00:00'), ('5/3/2024', '%1')")
              .arg(stored));
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    // The total can arrive after startUp() has returned, so it is waited for; the label and the
    // log are checked once it is there.
    QTRY_COMPARE(w->_daily_seconds, seconds);
    QCOMPARE(w->temps_dia->text(), shown);
    QCOMPARE(count_matching(f.logLines(), QStringLiteral("Error onLoad")), 0);

    // Counting goes on from the restored total.
    f.addProjects({QStringLiteral("Alfa")});
    // The window has not reloaded its list since Alfa was added. The session starts all the same,
    // because choose() sets the text directly.
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    // The restored seconds are the base for the day's total: 3723 becomes 3724, shown as 01:02:04.
    tick(w, 1);
    QCOMPARE(w->temps_dia->text(), afterOneTick);
}

// With several rows for the day, the first one inserted gives the total: 00:10:00, neither the
// 00:30:00 sum of the first two nor the later 00:20:00. The third row spells the date with leading
// zeros and so belongs to another key.
void TestUiTracking::firstRowOfTheDayIsRestored()
{
    MainWindowFixture f;
    f.addProjects({});
    f.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '00:10:00'), ('5/3/2024', '00:20:00'), "
                         "('05/03/2024', '00:30:00')"));
    QVERIFY(f.startUp());
    QTRY_COMPARE(f.window()->temps_dia->text(), QStringLiteral("00:10:00"));
}

// A project called "No" carries the same value as having no project. Its time is counted on screen
// and added to the day, but no session row is written.
void TestUiTracking::projectNamedNoGetsNoSessionRow()
{
    MainWindowFixture f;
    Toplevel1 *w = start_session(f, QStringLiteral("No"));
    QVERIFY(w);
    tick(w, 1);
    tick(w, 2);
    w->onclick_btn_stop();
    QCOMPARE(w->temps_proj->text(), QStringLiteral("00:00:02"));
    QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM temps")), QStringList{QStringLiteral("0")});
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("00:00:02")});
}

void TestUiTracking::hundredHourCounter()
{
    MainWindowFixture f;
    Toplevel1 *w = start_session(f, QStringLiteral("Alfa"));
    QVERIFY(w);
    tick(w, 100 * 3600 + 0.5); // halfway rounds to the even second
    QCOMPARE(w->temps_proj->text(), QStringLiteral("100:00:00"));
    // 360001.5 lies halfway between 360001 and 360002 and goes to the even 360002, just as
    // 360000.5 went down to 360000. The counter therefore steps from 100:00:00 to 100:00:02.
    tick(w, 100 * 3600 + 1.5);
    QCOMPARE(w->temps_proj->text(), QStringLiteral("100:00:02"));
    w->onclick_btn_stop();
    // The hours field grows to three digits in the database as well as on screen.
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM temps")), QStringList{QStringLiteral("100:00:02")});
}

// A reload replaces the list but leaves the chosen text alone. The deleted project can still be
// timed, and its session is stored under the name.
void TestUiTracking::deletedProjectStaysShown()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    choose(w, QStringLiteral("Alfa"));
    f.sql(QStringLiteral("DELETE FROM projectes WHERE nom = 'Alfa'"));
    w->dades_combobox();
    // Waiting for the new list makes sure the reload has taken effect; without that, the checks on
    // the text below would pass before it had a chance to change anything.
    QTRY_COMPARE(w->projectes_llista, QStringList{QStringLiteral("Beta")});
    QCOMPARE(w->projectes->text(), QStringLiteral("Alfa"));
    QVERIFY(w->projectes->isEnabled());
    w->onclick_btn_start();
    tick(w, 4);
    w->onclick_btn_stop();
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps")), QStringList{QStringLiteral("Alfa|00:00:04")});
}

void TestUiTracking::lastProjectDeleted_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("while chosen") << false;
    QTest::newRow("during its session") << true;
}

// The list loses its last project: a running session goes on under its project, shown until Stop records it; then,
// as when it was only chosen, nothing can be started and the project area offers the way to the project list.
void TestUiTracking::lastProjectDeleted()
{
    QFETCH(bool, running);
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    // The tray has to be started before its Start action can be examined and triggered further
    // down.
    w->start_tray(true);
    choose(w, QStringLiteral("Alfa"));
    if (running) {
        w->onclick_btn_start();
        tick(w, 4);
    }
    f.sql(QStringLiteral("DELETE FROM projectes"));
    w->dades_combobox();
    // The expected enabled state depends on the row: when idle the selector ends up unlocked, and
    // during a session it has to stay locked, so there the condition waits for false.
    QTRY_VERIFY(w->projectes_llista.isEmpty() && w->projectes->isEnabled() == !running);
    if (running) {
        QVERIFY(!w->projectes->isHidden());
        QCOMPARE(w->projectes->text(), QStringLiteral("Alfa"));
        // sense_projectes may still be null at this point, so the pointer is tested before it is
        // used.
        QVERIFY(!w->sense_projectes || w->sense_projectes->isHidden());
        QVERIFY(w->btn_stop->isEnabled());
        // Stop is what moves the window on to its empty state here: the same checks below hold at
        // once in the idle row, but in the running row not until the session is recorded.
        w->onclick_btn_stop();
        QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps")),
                 QStringList{QStringLiteral("Alfa|00:00:04")});
    }
    QVERIFY(w->sense_projectes && !w->sense_projectes->isHidden());
    QVERIFY(w->projectes->isHidden());
    QVERIFY(!w->btn_start->isEnabled());
    QVERIFY(!w->btn_stop->isEnabled());
    QVERIFY(!w->tray->start_action()->isEnabled());
    // Start from the keyboard or the tray times nothing.
    w->onclick_btn_start();
    w->tray->start_action()->trigger();
    // entry_running tells whether time is being counted. A check of porces would not do, since
    // Start changes it even with an empty selector.
    QVERIFY(!w->entry_running);

    // A project added again is offered, with nothing chosen.
    f.addProjects({QStringLiteral("Beta")});
    w->dades_combobox();
    QTRY_COMPARE(w->projectes_llista, QStringList{QStringLiteral("Beta")});
    QVERIFY(!w->projectes->isHidden());
    QVERIFY(w->sense_projectes->isHidden());
    // Even a list with a single project leaves the selector empty, so Start stays disabled until
    // the user picks it.
    QCOMPARE(w->projectes->text(), QString());
    QVERIFY(!w->btn_start->isEnabled());
    choose(w, QStringLiteral("Beta"));
    QVERIFY(w->btn_start->isEnabled());
}

// A tick already queued when Stop is pressed is still delivered afterwards. It has to be dropped,
// or the counters on screen would run one second ahead of the totals Stop has stored.
void TestUiTracking::tickAfterStopChangesNothing()
{
    MainWindowFixture f;
    Toplevel1 *w = start_session(f, QStringLiteral("Alfa"));
    QVERIFY(w);
    tick(w, 1);
    tick(w, 2);
    w->onclick_btn_stop();
    tick(w, 3); // posted before Stop, handled after it
    QCOMPARE(w->_last_project_seconds, 2.0);
    QCOMPARE(w->_daily_seconds, 2.0);
    QCOMPARE(w->temps_proj->text(), QStringLiteral("00:00:02"));
    QCOMPARE(w->temps_dia->text(), QStringLiteral("00:00:02"));
}

// A reload locks the selector while it reads and unlocks it at the end. That unlock must not apply
// during a session, where the project has to stay fixed until Stop.
void TestUiTracking::reloadDuringSessionKeepsSelectorLocked()
{
    MainWindowFixture f;
    Toplevel1 *w = start_session(f, QStringLiteral("Alfa"));
    QVERIFY(w);
    f.addProjects({QStringLiteral("Beta")});
    // From a worker, as the start-up load and the project list window do.
    std::thread([w] { w->dades_combobox(); }).join();
    // join() guarantees that the call has returned, not that its changes have been made: they are
    // posted to this thread and need the event loop, which the waiting comparison runs.
    QTRY_COMPARE(w->projectes_llista, (QStringList{QStringLiteral("Alfa"), QStringLiteral("Beta")}));
    QVERIFY(!w->projectes->isEnabled());
    w->onclick_btn_stop();
    QVERIFY(w->projectes->isEnabled());
}

// Start without a project reports an error and times nothing, although porces does change to
// "Marxa". Stop then just brings porces back: no second notification and no row for the day.
void TestUiTracking::startWithEmptySelector()
{
    MainWindowFixture f;
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    w->onclick_btn_start();
    QCOMPARE(w->porces, QStringLiteral("Marxa"));
    QVERIFY(!w->entry_running);
    QCOMPARE(f.notifications.size(), 1);
    QCOMPARE(f.notifications.at(0).duration, 5);
    QCOMPARE(f.notifications.at(0).title, w->texts.get(QStringLiteral("not_err_start_titol")));
    w->onclick_btn_stop();
    QCOMPARE(w->porces, QStringLiteral("Parat"));
    QCOMPARE(f.notifications.size(), 1);
    QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM tempdia")), QStringList{QStringLiteral("0")});
}

// Leaves the fixture's tick interval alone, so the session's own timer drives the counters instead
// of tick(). This covers the way from the timer to the labels that the other tests step over.
void TestUiTracking::realTimerTicksReachCounters()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    // The wait is generous for slow machines and ends as soon as two ticks have been counted.
    QTRY_VERIFY_WITH_TIMEOUT(w->_daily_seconds >= 2.0, 10000);
    QVERIFY(w->_last_project_seconds >= 1.0);
    w->onclick_btn_stop();
    // The session's length depends on the machine; what is stored is a duration of a second or more, as shown.
    const QStringList stored = f.sql(QStringLiteral("SELECT temps FROM temps"));
    QCOMPARE(stored.size(), 1);
    // Accepts 00:00:00 to 00:09:59; the next check excludes zero.
    QVERIFY2(QRegularExpression(QStringLiteral("^00:0[0-9]:[0-5][0-9]$")).match(stored[0]).hasMatch(),
             qPrintable(stored[0]));
    QVERIFY(stored[0] != QLatin1String("00:00:00"));
    QCOMPARE(stored[0], w->temps_proj->text());
}

// Each update_rellotge() call is one clock tick, and each one that finds the pointer at rest adds
// one to contadorAutoParada. With a threshold of 5, counts 1 to 4 leave the session running and
// the fifth stops it.
void TestUiTracking::autoStopAtThreshold()
{
    MainWindowFixture f({{QStringLiteral("segons_autoestop"), QStringLiteral("5")}});
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp()); // the first clock tick sees the pointer for the first time
    Toplevel1 *w = f.window();
    QCOMPARE(w->contadorAutoParada, 0);
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    // Gives the session one second, so the row written by the automatic stop can be told from an
    // empty session.
    tick(w, 1);
    for (int still = 1; still <= 4; ++still) {
        w->update_rellotge();
        QCOMPARE(w->contadorAutoParada, still);
        QVERIFY(w->entry_running);
    }
    w->update_rellotge();
    QCOMPARE(w->contadorAutoParada, 5);
    QVERIFY(!w->entry_running);
    QCOMPARE(w->porces, QStringLiteral("Parat"));
    QVERIFY(w->btn_start->isEnabled());
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps")), QStringList{QStringLiteral("Alfa|00:00:01")});
    // The counter goes on past the threshold; no second stop.
    w->update_rellotge();
    QCOMPARE(w->contadorAutoParada, 6);
    // The count has passed the threshold while the timer stands still, and the session must not be
    // stored a second time.
    QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM temps")), QStringList{QStringLiteral("1")});
    // Movement resets the counter.
    f.pointer = QPoint(1, 2);
    w->update_rellotge();
    QCOMPARE(w->contadorAutoParada, 0);
}

// Every way of writing zero turns the watch off: a session runs on while the pointer moves and rests.
void TestUiTracking::autoStopOffNeverSamples_data()
{
    QTest::addColumn<QString>("threshold");
    QTest::newRow("0") << QStringLiteral("0");
    QTest::newRow("00") << QStringLiteral("00");
    QTest::newRow("+0") << QStringLiteral("+0");
    QTest::newRow("-0") << QStringLiteral("-0");
    QTest::newRow("blanks around") << QStringLiteral(" 0 ");
}

// With the watch off, a clock tick does not read the pointer at all, so neither movement nor rest
// leaves a trace in the counter.
void TestUiTracking::autoStopOffNeverSamples()
{
    QFETCH(QString, threshold);
    MainWindowFixture f({{QStringLiteral("segons_autoestop"), threshold}});
    Toplevel1 *w = start_session(f, QStringLiteral("Alfa"));
    QVERIFY(w);
    // Taken after start-up and Start, so the comparison below covers the six clock ticks of the
    // loop.
    const int readsAtStart = f.pointerReads;
    for (int i = 0; i < 3; ++i) {
        // Moves the pointer in each round, while the second update of the round finds it at rest;
        // both cases are covered.
        f.pointer += QPoint(i % 2, 1);
        w->update_rellotge();
        Clock::advance(1);
        w->update_rellotge();
        Clock::advance(1);
    }
    QVERIFY(w->entry_running);
    QCOMPARE(f.pointerReads, readsAtStart);
    QCOMPARE(w->contadorAutoParada, 0);
    // Six updates show 09:00:00 to 09:00:05. The last advance of the clock comes after the last
    // update and is not shown.
    QCOMPARE(w->rellotge_txt->text(), QStringLiteral("09:00:05"));
    // The unusual spellings of zero must be accepted as numbers and not end up as errors in the
    // log.
    QCOMPARE(count_matching(f.logLines(), QStringLiteral("auto-stop")), 0);
}

// None of these values stops a session, but they differ in the log. A negative number is valid and
// silent; text that is not a whole number, the empty one included, is reported.
void TestUiTracking::autoStopThresholds_data()
{
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<bool>("logs");
    QTest::newRow("negative") << QStringLiteral("-5") << false;
    QTest::newRow("letters") << QStringLiteral("abc") << true;
    QTest::newRow("fraction") << QStringLiteral("2.5") << true;
    QTest::newRow("empty") << QString() << true;
}

void TestUiTracking::autoStopThresholds()
{
    QFETCH(QString, threshold);
    QFETCH(bool, logs);
    MainWindowFixture f({{QStringLiteral("segons_autoestop"), threshold}});
    Toplevel1 *w = start_session(f, QStringLiteral("Alfa"));
    QVERIFY(w);
    // The clock ticks during start-up may already have logged the error, so the lines present so
    // far are subtracted below.
    const int before = count_matching(f.logLines(), QStringLiteral("Error a auto-stop: "));
    for (int i = 0; i < 8; ++i) {
        w->update_rellotge();
    }
    QVERIFY(w->entry_running);
    // The counter and the pointer fields are updated all the same.
    QCOMPARE(w->contadorAutoParada, 8);
    // The value is examined again at each clock tick: 8 ticks, 8 lines.
    QCOMPARE(count_matching(f.logLines(), QStringLiteral("Error a auto-stop: ")) - before, logs ? 8 : 0);
}

void TestUiTracking::typingDoesNotPreventAutoStop()
{
    MainWindowFixture f({{QStringLiteral("segons_autoestop"), QStringLiteral("3")}});
    Toplevel1 *w = start_session(f, QStringLiteral("Alfa"));
    QVERIFY(w);
    for (int i = 0; i < 3; ++i) {
        // The key changes neither the pointer nor the fixture's idle time, so each round counts as
        // rest and the third reaches the threshold.
        QTest::keyClick(w, Qt::Key_A);
        w->update_rellotge();
    }
    QVERIFY(!w->entry_running);
}

// With an idle time available, input from any program counts as activity even though the pointer
// rests. The session stops once the idle time shows three clock ticks in a row without input.
void TestUiTracking::typingPreventsAutoStopWhereTheSystemTellsIdleTime()
{
    MainWindowFixture f({{QStringLiteral("segons_autoestop"), QStringLiteral("3")}});
    // The idle time is in milliseconds. A minute of it, gathered before Start, is well past the
    // threshold of 3 s and must not stop the new session.
    f.idle = 60000; // away from the keyboard since before the start
    Toplevel1 *w = start_session(f, QStringLiteral("Alfa"));
    QVERIFY(w);
    // Typing in another program without touching the mouse: the pointer rests, the idle time stays short.
    for (int i = 0; i < 6; ++i) {
        // Runs from 150 to 650 ms. Each value is under a second, so there was input since the
        // previous clock tick and the counter goes back to 0.
        f.idle = 150 + 100 * i;
        w->update_rellotge();
        QCOMPARE(w->contadorAutoParada, 0);
        QVERIFY(w->entry_running);
    }
    // Then nothing at all: stopped at the third tick.
    f.idle = 1200;
    // Idle times of 1200, 2200 and 3200 ms mean that no input came within the last second. These
    // are the three counts, and the third one stops the session.
    w->update_rellotge();
    f.idle = 2200;
    w->update_rellotge();
    QVERIFY(w->entry_running);
    f.idle = 3200;
    w->update_rellotge();
    QVERIFY(!w->entry_running);
    // The pointer has not moved in the whole test, so the idle time alone decided both the resets
    // and the stop.
    QCOMPARE(f.pointer, QPoint(100, 100));
    // The first key after the stop tells why the timer stands still.
    const int afterStop = f.notifications.size();
    f.idle = 40;
    w->update_rellotge();
    QCOMPARE(f.notifications.size(), afterStop + 1);
    QCOMPARE(f.notifications.last().message, w->texts.get(QStringLiteral("not_stop_text2")));
}

// After an automatic stop the explanation is held back until the user is seen again, then given
// once: the clock tick at rest adds nothing, the first movement gives the notice and the second
// movement no further one.
void TestUiTracking::autoStopNoticeOnNextMovement()
{
    MainWindowFixture f({{QStringLiteral("segons_autoestop"), QStringLiteral("2")}});
    Toplevel1 *w = start_session(f, QStringLiteral("Alfa"));
    QVERIFY(w);
    w->update_rellotge();
    w->update_rellotge();
    QVERIFY(!w->entry_running);
    // Counted after the stop, so notifications given by Start and by the stop itself are left out.
    const int afterStop = f.notifications.size();
    w->update_rellotge(); // still away: nothing yet
    QCOMPARE(f.notifications.size(), afterStop);
    f.pointer = QPoint(300, 200);
    w->update_rellotge();
    QCOMPARE(f.notifications.size(), afterStop + 1);
    QCOMPARE(f.notifications.last().title, w->texts.get(QStringLiteral("not_stop_titol")));
    QCOMPARE(f.notifications.last().message, w->texts.get(QStringLiteral("not_stop_text2")));
    QCOMPARE(f.notifications.last().duration, 3);
    f.pointer = QPoint(301, 200);
    w->update_rellotge();
    QCOMPARE(f.notifications.size(), afterStop + 1); // once
}

void TestUiTracking::clockTicksEverySecond()
{
    MainWindowFixture f;
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QCOMPARE(w->data_txt->text(), QStringLiteral("Dimarts 5/3/2024"));
    QCOMPARE(w->rellotge_txt->text(), QStringLiteral("09:00:00"));
    // This moves the clock's time, not the label; the label follows at the timer's next shot. 61
    // seconds carry into the minutes: 09:00:00 becomes 09:01:01.
    Clock::advance(61);
    QTRY_COMPARE_WITH_TIMEOUT(w->rellotge_txt->text(), QStringLiteral("09:01:01"), 10000);
    // A still pointer: one count per tick.
    const int count = w->contadorAutoParada;
    QTRY_COMPARE_WITH_TIMEOUT(w->contadorAutoParada, count + 1, 10000);
}

// The column names what happens while a tick is held back, and so which branch of the test runs.
void TestUiTracking::tickBringsTheClockAlong_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("the clock's timer shows it") << QStringLiteral("clock");
    QTest::newRow("Stop before the clock's timer") << QStringLiteral("stop");
    QTest::newRow("exit before the clock's timer") << QStringLiteral("exit");
}

// A tick taken by take_tick() is held until the clock's timer fires, so that counters and clock
// change together. If Stop or exit comes first, the held tick must still be counted before the
// session is stored.
void TestUiTracking::tickBringsTheClockAlong()
{
    QFETCH(QString, then);
    MainWindowFixture f;
    QPointer<Toplevel1> w(start_session(f, QStringLiteral("Alfa")));
    QVERIFY(w);
    auto *cycle = w->findChild<QTimer *>(QStringLiteral("rellotge_timer"));
    QVERIFY(cycle);
    // Most of the clock's second has gone when the tick comes: the tick waits for the clock's timer.
    cycle->start(5000);
    // Lets 600 ms pass so that the tick falls late in the clock's second. The 5 s timer cannot
    // fire by itself in that time, so the shot that follows is the one take_tick() asks for.
    QTest::qWait(600);
    Clock::advance(1);
    const int still = w->contadorAutoParada;
    w->take_tick(5.0);
    // An interval of 0 makes the timer fire at the next pass of the event loop. No event runs
    // between here and the branches, so Stop and exit really do come before it.
    QCOMPARE(cycle->interval(), 0);

    if (then == QLatin1String("clock")) {
        QTRY_COMPARE(w->temps_proj->text(), QStringLiteral("00:00:05"));
        // Shown together with the clock, and the clock ticked once, not twice.
        QCOMPARE(w->rellotge_txt->text(), QStringLiteral("09:00:01"));
        QCOMPARE(w->contadorAutoParada, still + 1);
        // The single tick reports a session of 5 s but adds one second to the day.
        QCOMPARE(w->temps_dia->text(), QStringLiteral("00:00:01"));
        w->onclick_btn_stop();
    } else if (then == QLatin1String("stop")) {
        w->onclick_btn_stop();
        // Compared without waiting: Stop itself has to bring the held tick to the counter.
        QCOMPARE(w->temps_proj->text(), QStringLiteral("00:00:05"));
    } else {
        w->onExit();
        QTRY_VERIFY(w.isNull());
    }
    // The tick taken counts in the session stored.
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps")), QStringList{QStringLiteral("Alfa|00:00:05")});
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("00:00:01")});
}

// During a session the clock's timer is a fallback with a delay of more than a second. Stop has to
// rearm it, or the clock would skip beats while the long delay runs out.
void TestUiTracking::stopGivesTheClockItsOwnSecond()
{
    MainWindowFixture f;
    Toplevel1 *w = start_session(f, QStringLiteral("Alfa"));
    QVERIFY(w);
    auto *cycle = w->findChild<QTimer *>(QStringLiteral("rellotge_timer"));
    QVERIFY(cycle);
    // While the session runs, its tick brings the clock and the clock's timer waits longer than a second.
    w->update_rellotge();
    // This is the precondition for the check after Stop: if the remaining time were already short,
    // that check would prove nothing.
    QVERIFY(cycle->remainingTime() > 1000);
    w->onclick_btn_stop();
    // Without a tick any more, the next second comes from the clock's timer within the second.
    QVERIFY(cycle->isActive());
    QVERIFY2(cycle->remainingTime() <= 1000, qPrintable(QString::number(cycle->remainingTime())));
}

void TestUiTracking::clockChangesWithTheFirstTick()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    choose(w, QStringLiteral("Alfa"));
    // Start comes a little after the clock's tick, so the session's first tick comes early in the clock's second.
    w->update_rellotge();
    // Start comes about 0.3 s into the clock's second, so the session's first tick is due about
    // 1.3 s after the last clock update.
    QTest::qWait(300);
    w->onclick_btn_start();
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTest::qWait(850);
    Clock::advance(1);
    // Waits in small steps until a full second has passed since Start, however long the earlier
    // wait really took, so the tick is not given too early.
    while (sinceStart.elapsed() < 1000) {
        QTest::qWait(10);
    }
    // Unlike tick(), this goes through the code that brings the clock along with the counters.
    w->take_tick(1.0);
    // The clock shows the next second with the session's first tick, not a quarter of a second after it.
    QTRY_COMPARE_WITH_TIMEOUT(w->rellotge_txt->text(), QStringLiteral("09:00:01"), 200);
    QCOMPARE(w->temps_proj->text(), QStringLiteral("00:00:01"));
}

void TestUiTracking::typeAheadWorkedTable()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alba"), QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Bosc"),
                   QStringLiteral("Cel")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->projectes->setFocus();
    QTRY_VERIFY(w->projectes->hasFocus());

    // One key press and the state expected after it: buffer is the text typed so far, index the
    // position among the names starting with the typed letter, and active the project Start would
    // time.
    struct Row {
        Qt::Key key;
        QString buffer;
        QString text;
        int index;
        QString active;
    };
    // Each letter moves the index on by one, wrapping at the number of names with that initial: A
    // goes to 1 (Alfa), then 0 (Alba); B to 1 (Bosc, after Beta); C has a single name, so 0.
    // Backspace shortens the buffer and leaves the active project alone; the text changes to Alba
    // when the buffer is down to "a".
    const Row rows[] = {
        {Qt::Key_A, QStringLiteral("a"), QStringLiteral("Alfa"), 1, QStringLiteral("Alfa")},
        {Qt::Key_A, QStringLiteral("aa"), QStringLiteral("Alba"), 0, QStringLiteral("Alba")},
        {Qt::Key_B, QStringLiteral("aab"), QStringLiteral("Bosc"), 1, QStringLiteral("Bosc")},
        {Qt::Key_C, QStringLiteral("aabc"), QStringLiteral("Cel"), 0, QStringLiteral("Cel")},
        {Qt::Key_Backspace, QStringLiteral("aab"), QStringLiteral("Cel"), 0, QStringLiteral("Cel")},
        {Qt::Key_Backspace, QStringLiteral("aa"), QStringLiteral("Cel"), 0, QStringLiteral("Cel")},
        {Qt::Key_Backspace, QStringLiteral("a"), QStringLiteral("Alba"), 0, QStringLiteral("Cel")},
    };
    for (const Row &row : rows) {
        // With the list open the keys go to it, as they do for the user.
        QWidget *target = w->projectes->view()->isVisible() ? static_cast<QWidget *>(w->projectes->view())
                                                            : static_cast<QWidget *>(w->projectes);
        QTest::keyClick(target, row.key);
        QCOMPARE(w->projectes->_buffer, row.buffer);
        QCOMPARE(w->projectes->text(), row.text);
        QCOMPARE(w->combo_search_index, row.index);
        QCOMPARE(w->projecte_actiu, row.active);
    }
    QVERIFY(w->btn_start->isEnabled());
}

// During a session neither a key click nor a direct call of the release handler may change the
// project, or the time would be stored under another name.
void TestUiTracking::typeAheadOnDisabledSelector()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alba"), QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    choose(w, QStringLiteral("Alba"));
    w->onclick_btn_start();
    QTest::keyClick(w->projectes, Qt::Key_A);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // Qt keeps key events from a disabled widget's handlers, so the window's handler is called
    // directly to test its own check as well.
    w->on_key_release(&release);
    QCOMPARE(w->projectes->text(), QStringLiteral("Alba"));
    QCOMPARE(w->projecte_actiu, QStringLiteral("Alba"));
    QCOMPARE(w->combo_search_index, 0);
    QVERIFY(w->btn_stop->isEnabled());
}

// A release counts as typing when the selector has seen the key go down as well. Otherwise a stray
// release of A would replace Beta by Alfa.
void TestUiTracking::releaseOfKeyPressedElsewhereChoosesNothing()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    choose(w, QStringLiteral("Beta"));
    // A menu mnemonic typed while the menu has the keyboard: only its release reaches the selector.
    QTest::keyRelease(w->projectes, Qt::Key_A);
    QCOMPARE(w->projectes->text(), QStringLiteral("Beta"));
    QCOMPARE(w->projecte_actiu, QStringLiteral("Beta"));
    // The same key, now pressed and released on the selector, does choose Alfa, so the checks
    // above did not pass merely because the key has no effect.
    QTest::keyClick(w->projectes, Qt::Key_A);
    QCOMPARE(w->projecte_actiu, QStringLiteral("Alfa"));
}

void TestUiTracking::escapeInSelectorRunsExit()
{
    MainWindowFixture f;
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->projectes->setFocus();
    QTest::keyClick(w->projectes, Qt::Key_Escape);
    QTRY_VERIFY(w.isNull());
    // The zero row shows that Escape took the exit path, since closing an idle window writes none.
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("00:00:00")});
}

// Disabling the focused button would otherwise let the keyboard wander off, possibly to the menu
// bar, where Space and Escape do something else. The test follows the focus through Start, Stop
// and a change of window.
void TestUiTracking::keyboardStaysWithTheWindow()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    choose(w, QStringLiteral("Alfa"));
    // Start and Stop pressed from the keyboard disable themselves: the keyboard goes to the other button.
    w->btn_start->setFocus();
    QTest::keyClick(w->btn_start, Qt::Key_Space);
    QVERIFY(w->entry_running);
    QCOMPARE(w->focusWidget(), w->btn_stop);
    QTest::keyClick(w->btn_stop, Qt::Key_Space);
    QVERIFY(!w->entry_running);
    // No fixed target is demanded here, just an enabled widget outside the menu bar; the disabled
    // Stop button cannot keep the focus.
    QVERIFY(w->focusWidget() && w->focusWidget()->isEnabled() && w->focusWidget() != w->menubar);

    // Back from another window (a box) with the keyboard left in the menu bar: it comes back to the window, and
    // Escape exits.
    w->menubar->setFocus();
    QWidget box;
    box.show();
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    box.close();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The focus may move after the window has become active, so the change is waited for before
    // the exact widget is compared.
    QTRY_VERIFY(w->focusWidget() != w->menubar);
    QCOMPARE(w->focusWidget(), w->btn_start);
    QPointer<Toplevel1> alive(w);
    QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!alive);
}

void TestUiTracking::workersPostInOrderOnUiThread()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
    f.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '00:00:42')"));
    // build() instead of startUp() leaves the workers unstarted, so the probe and the filter are
    // in place before the first change.
    Toplevel1 *w = f.build();
    // Every change the workers ask for runs on the UI thread, in the order asked.
    QList<QThread *> threads;
    QObject probe;
    // The probe is the connection's context. It is declared after the list and so destroyed before
    // it, which cuts the connection before the list it writes to is gone.
    connect(w->projectes, &QComboBox::currentTextChanged, &probe, [&] { threads.append(QThread::currentThread()); });
    EnabledLog selector;
    w->projectes->installEventFilter(&selector);
    w->init_threads();
    // The list arrives in the load's last post: by then the selector has been locked and unlocked again.
    QTRY_COMPARE(w->projectes_llista, (QStringList{QStringLiteral("Alfa"), QStringLiteral("Beta")}));
    // Exactly two changes in this order: locked for the read, then unlocked. A swapped pair would
    // leave the selector disabled.
    QCOMPARE(selector.states, (QList<bool>{false, true}));
    QTRY_COMPARE(w->temps_dia->text(), QStringLiteral("00:00:42"));
    threads += selector.threads;
    for (QThread *t : threads) {
        QCOMPARE(t, qApp->thread());
    }
    // A reload's lock and unlock arrive in that order, however fast the read.
    for (int i = 0; i < 20; ++i) {
        selector.states.clear();
        // The worker has ended before any of its posts is handled, so the order seen is that of
        // the queue and not of a lucky race; repeating it 20 times varies the timing.
        std::thread([w] { w->dades_combobox(); }).join();
        QVERIFY(w->projectes->isEnabled()); // nothing has run yet
        // A single pass of the event loop has to handle both the lock and the unlock.
        QCoreApplication::processEvents();
        QVERIFY(w->projectes->isEnabled());
        QCOMPARE(selector.states, (QList<bool>{false, true}));
    }
    w->projectes->removeEventFilter(&selector);
}

// Supplies main(), which creates the application object and runs the slots. The .moc file is
// included after it because a Q_OBJECT class defined in a .cpp needs its generated code in the
// same file.
QTEST_MAIN(TestUiTracking)
#include "tst_ui_tracking.moc"
