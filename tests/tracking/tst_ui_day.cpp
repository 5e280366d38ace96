// The main window's day and its total against a real database file: the day changes at local midnight while the
// program runs (a running session split there, the new day's counter from its stored total, the checkpoint on the
// new day, the year question at New Year), and a stored total the program cannot read is never written over.

#include "main_window_fixture.h"

#include "shell/clock.h"
#include "tracking/checkpoint.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

void choose(Toplevel1 *w, const QString &project)
{
    w->projectes->setText(project);
    w->select_combobox();
}

// One second of the program: the clock moves on, the running session's tick comes with the clock's own tick.
void one_second(Toplevel1 *w, double &session)
{
    Clock::advance(1);
    if (w->entry_running) {
        session += 1;
        w->_update_labels(session);
    }
    w->update_rellotge();
}

void seconds(Toplevel1 *w, double &session, int n)
{
    for (int i = 0; i < n; ++i) {
        one_second(w, session);
    }
}

int count_containing(const QStringList &lines, const QString &needle)
{
    int n = 0;
    for (const QString &line : lines) {
        n += line.contains(needle) ? 1 : 0;
    }
    return n;
}

int year_questions(const ScriptedDialogs *dialogs, const Toplevel1 *w)
{
    const QString question = w->texts.get(QStringLiteral("not_canvi_any_pergunta"));
    int n = 0;
    for (const ScriptedDialogs::Shown &box : dialogs->shown) {
        n += box.kind == QLatin1String("question") && box.text.contains(question) ? 1 : 0;
    }
    return n;
}

int boxes_titled(const ScriptedDialogs *dialogs, const QString &title)
{
    int n = 0;
    for (const ScriptedDialogs::Shown &box : dialogs->shown) {
        n += box.title == title ? 1 : 0;
    }
    return n;
}

} // namespace

class TestUiDay : public QObject
{
    Q_OBJECT

  private slots:
    void sessionAcrossMidnight_data();
    void sessionAcrossMidnight();
    void threeDaysInOneRun();
    void endedDayTotalReadWhenNotLoaded();
    void newYearAsksTheYearQuestion_data();
    void newYearAsksTheYearQuestion();
    void unreadableStoredTotal_data();
    void unreadableStoredTotal();
};

void TestUiDay::sessionAcrossMidnight_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("Stop") << QStringLiteral("stop");
    QTest::newRow("exit") << QStringLiteral("exit");
    QTest::newRow("window-manager close") << QStringLiteral("close");
    QTest::newRow("Stop before the clock shows the new day") << QStringLiteral("late stop");
}

void TestUiDay::sessionAcrossMidnight()
{
    QFETCH(QString, end);
    MainWindowFixture f({}, QDateTime(QDate(2024, 3, 5), QTime(23, 59, 58)));
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    // The new day already has a total (another run of the program that day).
    f.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00'), ('6/3/2024', '00:30:00')"));
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    double session = 0;
    if (end == QLatin1String("late stop")) {
        // Midnight has passed, but no clock tick has seen it yet.
        Clock::advance(3);
        for (double s : {1.0, 2.0, 3.0}) {
            w->_update_labels(s);
        }
        w->onclick_btn_stop();
        QCOMPARE(w->data_txt->text(), QStringLiteral("Dimecres 6/3/2024"));
        QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps ORDER BY id")),
                 (QStringList{QStringLiteral("5/3/2024|Alfa|00:00:02"), QStringLiteral("6/3/2024|Alfa|00:00:01")}));
        QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia ORDER BY id")),
                 (QStringList{QStringLiteral("5/3/2024|01:00:02"), QStringLiteral("6/3/2024|00:30:01")}));
        return;
    }
    seconds(w, session, 2); // 00:00:00: the day changes
    QCOMPARE(w->data_txt->text(), QStringLiteral("Dimecres 6/3/2024"));
    QCOMPARE(w->dia(), QStringLiteral("6/3/2024"));
    // The ended day has its part of the session and its total, the new day's counter starts from its stored total.
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
             QStringList{QStringLiteral("5/3/2024|Alfa|00:00:02")});
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia ORDER BY id")),
             (QStringList{QStringLiteral("5/3/2024|01:00:02"), QStringLiteral("6/3/2024|00:30:00")}));
    QCOMPARE(w->temps_dia->text(), QStringLiteral("00:30:00"));
    // The checkpoint follows the new day with what the session has on it.
    const CheckpointFile checkpoint =
        read_checkpoint(QDir(f.dir.path()).filePath(QStringLiteral("bd/session.checkpoint")));
    QVERIFY2(checkpoint.data, qPrintable(checkpoint.error));
    QCOMPARE(checkpoint.data->dia, QStringLiteral("6/3/2024"));
    QCOMPARE(checkpoint.data->segons, qint64(0));

    seconds(w, session, 3);
    // The session's counter shows the whole session, the daily counter the new day.
    QCOMPARE(w->temps_proj->text(), QStringLiteral("00:00:05"));
    QCOMPARE(w->temps_dia->text(), QStringLiteral("00:30:03"));
    if (end == QLatin1String("stop")) {
        w->onclick_btn_stop();
    } else if (end == QLatin1String("exit")) {
        w->onExit();
        QTRY_VERIFY(w.isNull());
    } else {
        w->close();
        QTRY_VERIFY(w.isNull());
    }
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps ORDER BY id")),
             (QStringList{QStringLiteral("5/3/2024|Alfa|00:00:02"), QStringLiteral("6/3/2024|Alfa|00:00:03")}));
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia ORDER BY id")),
             (QStringList{QStringLiteral("5/3/2024|01:00:02"), QStringLiteral("6/3/2024|00:30:03")}));
    QVERIFY(!QFile::exists(QDir(f.dir.path()).filePath(QStringLiteral("bd/session.checkpoint"))));
}

void TestUiDay::threeDaysInOneRun()
{
    MainWindowFixture f({}, QDateTime(QDate(2024, 3, 5), QTime(23, 59, 58)));
    f.tickInterval = 3600.0;
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    double session = 0;
    // Idle over the first midnight: the ended day keeps its total, as an exit would have stored it.
    seconds(w, session, 3);
    QCOMPARE(w->data_txt->text(), QStringLiteral("Dimecres 6/3/2024"));
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia")), QStringList{QStringLiteral("5/3/2024|00:00:00")});
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    seconds(w, session, 2);
    w->onclick_btn_stop();
    // Late that day a session runs over the second midnight.
    Clock::setNow(QDateTime(QDate(2024, 3, 6), QTime(23, 59, 59)));
    w->update_rellotge();
    session = 0;
    w->onclick_btn_start();
    seconds(w, session, 3);
    QCOMPARE(w->data_txt->text(), QStringLiteral("Dijous 7/3/2024"));
    w->onclick_btn_stop();
    w->onExit();
    QTRY_VERIFY(w.isNull());
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps ORDER BY id")),
             (QStringList{QStringLiteral("6/3/2024|Alfa|00:00:02"), QStringLiteral("6/3/2024|Alfa|00:00:01"),
                          QStringLiteral("7/3/2024|Alfa|00:00:02")}));
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia ORDER BY id")),
             (QStringList{QStringLiteral("5/3/2024|00:00:00"), QStringLiteral("6/3/2024|00:00:03"),
                          QStringLiteral("7/3/2024|00:00:02")}));
}

void TestUiDay::endedDayTotalReadWhenNotLoaded()
{
    MainWindowFixture f({}, QDateTime(QDate(2024, 3, 5), QTime(23, 59, 58)));
    f.tickInterval = 3600.0;
    f.addProjects({QStringLiteral("Alfa")});
    f.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00')"));
    // The start-up load of the day's total has not come when midnight does.
    Toplevel1 *w = f.build();
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    double session = 0;
    seconds(w, session, 3);
    QCOMPARE(w->dia(), QStringLiteral("6/3/2024"));
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia ORDER BY id")),
             QStringList{QStringLiteral("5/3/2024|01:00:02")});
    w->onclick_btn_stop();
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps ORDER BY id")),
             (QStringList{QStringLiteral("5/3/2024|Alfa|00:00:02"), QStringLiteral("6/3/2024|Alfa|00:00:01")}));
}

void TestUiDay::newYearAsksTheYearQuestion_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("the year closed") << true;
    QTest::newRow("the year kept") << false;
}

void TestUiDay::newYearAsksTheYearQuestion()
{
    QFETCH(bool, close);
    MainWindowFixture f({}, QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
    f.tickInterval = 3600.0;
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    QCOMPARE(year_questions(f.dialogs, w), 0);
    // Whether to close the year, then whether to go on.
    f.dialogs->answers = {close, close};
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    double session = 0;
    seconds(w, session, 2); // midnight
    QTRY_COMPARE(year_questions(f.dialogs, w), 1);
    seconds(w, session, 2);
    w->onclick_btn_stop();
    const QString copy = QDir(f.dir.path()).filePath(QStringLiteral("Backup/veltrumbd_2026.db"));
    if (close) {
        // The closed year's copy has the session's part of that year; the new year has the rest.
        QVERIFY(QFile::exists(copy));
        QCOMPARE(f.sql(QStringLiteral("ATTACH '%1' AS closed; SELECT dia, projecte, temps FROM closed.temps; "
                                      "SELECT dia, temps FROM closed.tempdia")
                           .arg(copy)),
                 (QStringList{QStringLiteral("31/12/2026|Alfa|00:00:02"), QStringLiteral("31/12/2026|00:00:02")}));
        QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
                 QStringList{QStringLiteral("1/1/2027|Alfa|00:00:02")});
        QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia")),
                 QStringList{QStringLiteral("1/1/2027|00:00:02")});
    } else {
        QVERIFY(!QFile::exists(copy));
        QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps ORDER BY id")),
                 (QStringList{QStringLiteral("31/12/2026|Alfa|00:00:02"), QStringLiteral("1/1/2027|Alfa|00:00:02")}));
    }
    // Asked once, at the change of day.
    seconds(w, session, 2);
    QTest::qWait(50);
    QCOMPARE(year_questions(f.dialogs, w), 1);
}

void TestUiDay::unreadableStoredTotal_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("shown");   // the daily counter once the total has arrived
    QTest::addColumn<QString>("written"); // the day's total after a second counted
    QTest::addColumn<QString>("end");
    struct Stored {
        const char *name;
        QString text;
        bool readable;
        QString shown;
        QString written;
    };
    const Stored rows[] = {
        {"fields of one digit", QStringLiteral("1:5:3"), true, QStringLiteral("1:5:3"), QStringLiteral("01:05:04")},
        {"letters", QStringLiteral("abc"), false, QStringLiteral("00:00:00"), QStringLiteral("abc")},
        {"two fields", QStringLiteral("1:2"), false, QStringLiteral("00:00:00"), QStringLiteral("1:2")},
        {"minute of 75", QStringLiteral("00:75:00"), false, QStringLiteral("00:00:00"), QStringLiteral("00:75:00")},
        {"empty", QString(), false, QStringLiteral("00:00:00"), QString()},
    };
    for (const Stored &row : rows) {
        for (const char *end : {"stop", "exit", "stop and exit"}) {
            QTest::addRow("%s, %s", row.name, end) << row.text << row.readable << row.shown << row.written << end;
        }
    }
}

void TestUiDay::unreadableStoredTotal()
{
    QFETCH(QString, stored);
    QFETCH(bool, readable);
    QFETCH(QString, shown);
    QFETCH(QString, written);
    QFETCH(QString, end);
    MainWindowFixture f;
    f.tickInterval = 3600.0;
    f.addProjects({QStringLiteral("Alfa")});
    f.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('4/3/2024', '09:00:00'), ('5/3/2024', '%1')")
              .arg(stored));
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    const QString title = w->texts.get(QStringLiteral("not_err_total_dia_titol"));
    if (readable) {
        QTRY_COMPARE(w->temps_dia->text(), shown);
    } else {
        QTRY_COMPARE(boxes_titled(f.dialogs, title), 1);
        QCOMPARE(w->temps_dia->text(), shown);
    }
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    w->_update_labels(1.0);
    if (end != QLatin1String("exit")) {
        w->onclick_btn_stop();
        QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia ORDER BY id")),
                 (QStringList{QStringLiteral("4/3/2024|09:00:00"), QStringLiteral("5/3/2024|") + written}));
    }
    if (end != QLatin1String("stop")) {
        w->onExit();
        QTRY_VERIFY(w.isNull());
    }
    // The session is written in every case; the stored total only when it could be read.
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
             QStringList{QStringLiteral("5/3/2024|Alfa|00:00:01")});
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia ORDER BY id")),
             (QStringList{QStringLiteral("4/3/2024|09:00:00"), QStringLiteral("5/3/2024|") + written}));
    // Told once, in a box and in the log.
    QCOMPARE(boxes_titled(f.dialogs, title), readable ? 0 : 1);
    QCOMPARE(count_containing(f.logLines(), QStringLiteral("no es pot llegir")), readable ? 0 : 1);
}

QTEST_MAIN(TestUiDay)
#include "tst_ui_day.moc"
