// The correction window opened from the main window's Management menu, on a real database file: edits through the
// keyboard, typing mistakes and a locked database told with nothing written, deletes confirmed, undo and redo with
// their keys, and the main window's daily counter following a correction of today while a session runs.

#include "main_window_fixture.h"
#include "sqlite_tool.h"

#include "review/correction_window.h"
#include "review/gestio_hores_dies.h"
#include "review/gestio_hores_projectes.h"
#include "review/review_look.h"
#include "shell/startup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// The window is opened through the menu action, as a user would, and then searched for among the
// visible top-level windows. The result is null when none appears or when it does not become
// active in time, so callers check it before going on.
CorrectionWindow *open_correction(Toplevel1 *w)
{
    w->action(QStringLiteral("menu_correccio"))->trigger();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *window = dynamic_cast<CorrectionWindow *>(top); window && window->isVisible()) {
            // Keys reach the window's shortcuts only while it is the active one.
            window->activateWindow();
            return QTest::qWaitForWindowActive(window) ? window : nullptr;
        }
    }
    return nullptr;
}

void select_row(CorrectionWindow *c, int row)
{
    // Making the row current also fills the project, duration and day fields from it. Tests that
    // edit a session therefore select first and type afterwards; the other order would overwrite
    // what was typed.
    c->treelist->setFocus();
    c->treelist->setCurrentIndex(c->treelist->model()->index(row, 0));
}

void type_into(QLineEdit *field, const QString &text)
{
    // Real key events make the field behave as under a user's hands, including signals such as
    // textEdited that setText() does not send. The old content is selected and erased first, so
    // the new text replaces it.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

// Each test builds its own MainWindowFixture, whose today is 5/3/2024. Boxes are not shown for
// real: f.dialogs records them in "shown" and replies to questions from "answers". Most checks
// look at three places that must agree: the session rows, the stored totals and the main window's
// daily counter, temps_dia.
class TestCorrectionWindow : public QObject
{
    Q_OBJECT

  private slots:
    void opensOnTodayWithTotals()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        // Today has two sessions, 1:00 + 0:30, and a matching total of 01:30:00. Yesterday has a
        // session but no total row, so its summary must say "cap" and not a zero time.
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00'),"
                             "('5/3/2024', 'Beta', '00:30:00'), ('4/3/2024', 'Alfa', '02:00:00');"
                             "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:30:00');"));
        QVERIFY(f.startUp());
        CorrectionWindow *c = open_correction(f.window());
        QVERIFY(c);
        // Not modal, so the main window stays usable, which correcting while a session runs
        // depends on.
        QVERIFY(!c->isModal());
        QCOMPARE(c->windowTitle(), QStringLiteral("Veltrum - Quennet"));
        QCOMPARE(c->day_picker->date(), QDate(2024, 3, 5));
        QCOMPARE(c->treelist->model()->rowCount(), 2);
        QCOMPARE(c->summary->text(), QStringLiteral("Sessions: 01:30:00   Total desat: 01:30:00"));
        QCOMPARE(c->day_field->text(), QStringLiteral("5/3/2024"));
        // The previous day through its button, with no stored total.
        c->btn_previous->click();
        // One session on 4/3/2024; going forward again must bring back both sessions of 5/3/2024.
        QCOMPARE(c->treelist->model()->rowCount(), 1);
        QCOMPARE(c->summary->text(), QStringLiteral("Sessions: 02:00:00   Total desat: cap"));
        c->btn_next->click();
        QCOMPARE(c->treelist->model()->rowCount(), 2);
        // Every control the keyboard reaches has a name a screen reader can say.
        for (QWidget *control : {static_cast<QWidget *>(c->day_picker), static_cast<QWidget *>(c->btn_previous),
                                 static_cast<QWidget *>(c->treelist), static_cast<QWidget *>(c->project_field),
                                 static_cast<QWidget *>(c->duration_field), static_cast<QWidget *>(c->day_field),
                                 static_cast<QWidget *>(c->btn_undo)}) {
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
    }

    // The window has the review windows' look however it is reached: also as the first secondary window of the
    // run, before any window has set the look for the whole program.
    void firstWindowOfTheRun_hasTheReviewLook()
    {
        // This depends on the order of the tests. Qt Test runs the slots as they are declared, so
        // a test that sets the look for the whole program has to come after this one.
        QVERIFY(!review_look::themed_styles_applied());
        MainWindowFixture f;
        QVERIFY(f.startUp());
        CorrectionWindow *c = open_correction(f.window());
        QVERIFY(c);
        // The session list (empty) is drawn in the dark field colour, as in the hours windows.
        const QImage list = c->treelist->viewport()->grab().toImage();
        // Half way across and five pixels above the bottom edge: the list has no rows, so the
        // pixel there is plain background and no text can fall on it.
        const QPoint inside(list.width() / 2, list.height() - 5);
        QCOMPARE(list.pixelColor(inside).name(), QStringLiteral("#3e4451"));
        // Still not applied for the whole program, so the colour seen above came with the window
        // itself.
        QVERIFY(!review_look::themed_styles_applied());
    }

    // While a session runs, a correction of today moves the daily counter by as much at once and leaves the
    // session's counter and timer alone; the Stop that follows records both as the window shows them.
    void todayCorrectedDuringSession_data()
    {
        // An action is one or more steps parted by ", ": "edit <row> <duration> <day>", "add
        // <duration> <day>", "delete <row>", "undo" or "redo". Rows count from 0 in the list.
        // "dailyShown" is what the counter must read before Stop.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dailyShown");
        QTest::addColumn<QStringList>("sessionsAfterStop");
        QTest::addColumn<QStringList>("totalsAfterStop");

        // Today starts at 01:00:00 and the running session has 5 seconds. Half an hour more makes
        // 01:30:05, and Stop leaves the day with one total row holding just that.
        QTest::newRow("longer") << "edit 0 1:30:00 5/3/2024"
                                << "01:30:05" << QStringList{"5/3/2024|Alfa|01:30:00", "5/3/2024|Beta|00:00:05"}
                                << QStringList{"5/3/2024|01:30:05"};
        // The corrected hour leaves today, so only the 5 running seconds remain. Yesterday had no
        // total, so its row is created and comes after today's in id order.
        QTest::newRow("moved to yesterday")
            << "edit 0 01:00:00 4/3/2024"
            << "00:00:05" << QStringList{"4/3/2024|Alfa|01:00:00", "5/3/2024|Beta|00:00:05"}
            << QStringList{"5/3/2024|00:00:05", "4/3/2024|01:00:00"};
        // 1:00 stored, 1:00 added and 5 seconds running make 02:00:05. The added session is stored
        // before Stop records Beta, which explains the order of the rows.
        QTest::newRow("an hour added by hand")
            << "add 1:00:00 5/3/2024"
            << "02:00:05" << QStringList{"5/3/2024|Alfa|01:00:00", "5/3/2024|Alfa|01:00:00", "5/3/2024|Beta|00:00:05"}
            << QStringList{"5/3/2024|02:00:05"};
        // Time given to another day must not reach the counter: it stays at 01:00:05 while
        // 1/3/2024 gets a total of its own.
        QTest::newRow("added to another day")
            << "add 1:00:00 1/3/2024"
            << "01:00:05" << QStringList{"5/3/2024|Alfa|01:00:00", "1/3/2024|Alfa|01:00:00", "5/3/2024|Beta|00:00:05"}
            << QStringList{"5/3/2024|01:00:05", "1/3/2024|01:00:00"};
        QTest::newRow("deleted") << "delete 0"
                                 << "00:00:05" << QStringList{"5/3/2024|Beta|00:00:05"}
                                 << QStringList{"5/3/2024|00:00:05"};
        // The counter goes up two hours and down again, and the 5 seconds already counted survive
        // both moves.
        QTest::newRow("undone") << "edit 0 3:00:00 5/3/2024, undo"
                                << "01:00:05" << QStringList{"5/3/2024|Alfa|01:00:00", "5/3/2024|Beta|00:00:05"}
                                << QStringList{"5/3/2024|01:00:05"};
        QTest::newRow("undone and redone")
            << "edit 0 3:00:00 5/3/2024, undo, redo"
            << "03:00:05" << QStringList{"5/3/2024|Alfa|03:00:00", "5/3/2024|Beta|00:00:05"}
            << QStringList{"5/3/2024|03:00:05"};
    }

    void todayCorrectedDuringSession()
    {
        QFETCH(QString, action);
        QFETCH(QString, dailyShown);
        QFETCH(QStringList, sessionsAfterStop);
        QFETCH(QStringList, totalsAfterStop);

        MainWindowFixture f;
        // With so long an interval the seconds come from the loop below, which hands them over one
        // at a time. A tick from the timer itself would make the expected 00:00:05 uncertain.
        f.tickInterval = 3600.0;
        f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00');"
                             "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00');"));
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        QCOMPARE(w->temps_dia->text(), QStringLiteral("01:00:00"));
        w->projectes->setText(QStringLiteral("Beta"));
        w->select_combobox();
        w->onclick_btn_start();
        // Five updates bring the session to 5 seconds and the daily counter from 01:00:00 to
        // 01:00:05, the state each action starts from.
        for (int s = 1; s <= 5; ++s) {
            w->_update_labels(s);
        }
        QCOMPARE(w->temps_dia->text(), QStringLiteral("01:00:05"));

        CorrectionWindow *c = open_correction(w);
        QVERIFY(c);
        // A yes for the delete question. The other actions are expected to ask nothing, which the
        // count of boxes checks after the loop.
        f.dialogs->answers = {true};
        for (const QString &step : action.split(QStringLiteral(", "))) {
            const QStringList words = step.split(QLatin1Char(' '));
            if (words[0] == QLatin1String("edit") || words[0] == QLatin1String("add")) {
                if (words[0] == QLatin1String("edit")) {
                    select_row(c, words[1].toInt());
                } else {
                    // Without a selected row the fields describe a new session. The project has to
                    // be chosen here, as there is no row to take it from.
                    c->treelist->clearSelection();
                    c->project_field->setCurrentText(QStringLiteral("Alfa"));
                }
                // Duration and day are the last two words of both "edit 0 1:30:00 5/3/2024" and
                // "add 1:00:00 5/3/2024", so counting from the end serves for both.
                type_into(c->duration_field, words[words.size() - 2]);
                type_into(c->day_field, words[words.size() - 1]);
                // Return follows the selection: with a row selected it saves that session, with
                // none it adds a new one.
                QTest::keyClick(c->day_field, Qt::Key_Return);
            } else if (words[0] == QLatin1String("delete")) {
                select_row(c, words[1].toInt());
                QTest::keyClick(c->treelist, Qt::Key_Delete);
            } else if (words[0] == QLatin1String("undo")) {
                // The focus leaves the text fields first, because a QLineEdit takes Ctrl+Z for its
                // own typing and the window's undo would not be reached.
                c->treelist->setFocus();
                QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier);
            } else {
                c->treelist->setFocus();
                QTest::keyClick(c, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            }
        }
        QCOMPARE(f.dialogs->shown.size(), action.startsWith(QLatin1String("delete")) ? 1 : 0);
        QCOMPARE(w->temps_dia->text(), dailyShown);
        // The session's own counter and timer go on untouched.
        QCOMPARE(w->temps_proj->text(), QStringLiteral("00:00:05"));
        QVERIFY(w->entry_running);
        // Stop writes the running session and the day's total. If it used a total remembered from
        // Start, the correction made in between would be lost.
        w->onclick_btn_stop();
        QCOMPARE(f.sql(QStringLiteral("SELECT dia || '|' || projecte || '|' || temps FROM temps ORDER BY id;")),
                 sessionsAfterStop);
        QCOMPARE(f.sql(QStringLiteral("SELECT dia || '|' || temps FROM tempdia ORDER BY id;")), totalsAfterStop);
    }

    // A typing mistake is told and nothing is written; the field keeps what was typed.
    void typingMistake_data()
    {
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("message");
        // In each row one field is wrong and the other is good, so the message must come from the
        // wrong one. It quotes the text as typed and gives an example of the right form.
        QTest::newRow("minutes past 59") << "1:75:00"
                                         << "5/3/2024"
                                         << "«1:75:00» no és una durada. Escriu-la com H:MM:SS, per exemple 1:30:00. "
                                            "No s'ha desat res.";
        QTest::newRow("hours and minutes only") << "1:30"
                                                << "5/3/2024"
                                                << "«1:30» no és una durada. Escriu-la com H:MM:SS, per exemple "
                                                   "1:30:00. No s'ha desat res.";
        QTest::newRow("no such day") << "1:00:00"
                                     << "30/2/2024"
                                     << "«30/2/2024» no és un dia. Escriu-lo com D/M/AAAA, per exemple 5/3/2024. "
                                        "No s'ha desat res.";
        QTest::newRow("day in another form") << "1:00:00"
                                             << "2024-03-05"
                                             << "«2024-03-05» no és un dia. Escriu-lo com D/M/AAAA, per exemple "
                                                "5/3/2024. No s'ha desat res.";
    }

    void typingMistake()
    {
        QFETCH(QString, duration);
        QFETCH(QString, day);
        QFETCH(QString, message);
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00');"
                             "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00');"));
        QVERIFY(f.startUp());
        CorrectionWindow *c = open_correction(f.window());
        QVERIFY(c);
        // The same mistake is tried twice, with Save on a selected session and with Add and no
        // selection, since both buttons must check the fields before writing.
        for (const bool edit : {true, false}) {
            // Emptied on each pass, so that exactly one box is expected for Save and one for Add.
            f.dialogs->shown.clear();
            if (edit) {
                select_row(c, 0);
            } else {
                c->treelist->clearSelection();
            }
            type_into(c->duration_field, duration);
            type_into(c->day_field, day);
            (edit ? c->btn_save : c->btn_add)->click();
            QCOMPARE(f.dialogs->shown.size(), 1);
            QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("error"));
            QCOMPARE(f.dialogs->shown[0].text, message);
            // Both statements run in one call and their rows come back in a single list: first the
            // session, then the day's total.
            QCOMPARE(f.sql(QStringLiteral("SELECT dia || '|' || temps FROM temps; SELECT temps FROM tempdia;")),
                     (QStringList{"5/3/2024|01:00:00", "01:00:00"}));
            QCOMPARE(f.window()->temps_dia->text(), QStringLiteral("01:00:00"));
            // Undo stays disabled, as a refused change leaves nothing to take back.
            QVERIFY(!c->btn_undo->isEnabled());
        }
    }

    void deleteAsksNamingTheSessions()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00'),"
                             "('5/3/2024', 'Beta', '00:20:00'), ('5/3/2024', 'Gamma', '00:10:00');"
                             "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:30:00');"));
        QVERIFY(f.startUp());
        CorrectionWindow *c = open_correction(f.window());
        QVERIFY(c);
        select_row(c, 0);
        // Shift+Down stretches the selection from the first row to the second, so Alfa and Beta
        // are selected and Gamma is not.
        QTest::keyClick(c->treelist, Qt::Key_Down, Qt::ShiftModifier);
        // The first reply is no: the question must name both sessions with their durations, and
        // all three rows must still be there afterwards.
        f.dialogs->answers = {false};
        c->btn_delete->click();
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("question"));
        QCOMPARE(f.dialogs->shown[0].text,
                 QStringLiteral("Vols eliminar aquestes sessions del 5/3/2024?\n\nAlfa  01:00:00\nBeta  00:20:00"));
        QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM temps;")), QStringList{"3"});
        f.dialogs->answers = {true};
        // This second click relies on the selection having survived the refusal. Deleting 1:00 +
        // 0:20 from 01:30:00 leaves 00:10:00, which the stored total, the counter and the summary
        // must all show.
        c->btn_delete->click();
        QCOMPARE(f.sql(QStringLiteral("SELECT projecte FROM temps; SELECT temps FROM tempdia;")),
                 (QStringList{"Gamma", "00:10:00"}));
        QCOMPARE(f.window()->temps_dia->text(), QStringLiteral("00:10:00"));
        QCOMPARE(c->summary->text(), QStringLiteral("Sessions: 00:10:00   Total desat: 00:10:00"));
    }

    // Another program holds the database: the user is told, nothing is half-written, and the same change goes
    // through once the lock is gone.
    void lockedDatabaseIsTold()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00');"
                             "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00');"));
        QVERIFY(f.startUp());
        CorrectionWindow *c = open_correction(f.window());
        QVERIFY(c);
        select_row(c, 0);
        // Selecting and typing come before the lock, so that Save is the one step that meets it.
        type_into(c->duration_field, QStringLiteral("2:00:00"));
        {
            SqliteLock lock(f.dbPath(), "BEGIN EXCLUSIVE;");
            // Checked because without a lock in force the save would succeed and the rest would
            // test nothing.
            QVERIFY(lock.held());
            c->btn_save->click();
        }
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("error"));
        // The reason in the user's words, not SQLite's English ones.
        QCOMPARE(
            f.dialogs->shown[0].text,
            QStringLiteral("No s'ha pogut desar el canvi a la base de dades; no s'ha desat res.\n\n"
                           "Un altre programa té el fitxer en ús. Tanca'l o espera que acabi i torna-ho a provar."));
        // Read once the block has ended and the lock with it; the stored hour must be untouched in
        // both tables.
        QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM temps; SELECT temps FROM tempdia;")),
                 (QStringList{"01:00:00", "01:00:00"}));
        QCOMPARE(f.window()->temps_dia->text(), QStringLiteral("01:00:00"));
        QVERIFY(!c->btn_undo->isEnabled());
        // The typed duration is still in the field, so the second Save needs no new typing and
        // sends the same change.
        QCOMPARE(c->duration_field->text(), QStringLiteral("2:00:00"));
        c->btn_save->click();
        QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM temps; SELECT temps FROM tempdia;")),
                 (QStringList{"02:00:00", "02:00:00"}));
        QCOMPARE(f.window()->temps_dia->text(), QStringLiteral("02:00:00"));
        QVERIFY(c->btn_undo->isEnabled());
    }

    // After corrections through the window, the daily hours window, the project hours window and the main
    // window's daily counter all tell the corrected time.
    void hoursWindowsAgree()
    {
        MainWindowFixture f;
        const TextTable ca = load_language(QStringLiteral("ca_ES"));
        set_startup_texts({ca, ca, ca, ca});
        f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        // Beta has 2:00 today and Alfa 1:00 yesterday, each matching its day's total, so
        // differences found later can only come from the corrections.
        f.sql(QStringLiteral(
            "INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Beta', '02:00:00'),"
            "('4/3/2024', 'Alfa', '01:00:00');"
            "INSERT INTO tempdia(dia, temps) VALUES('4/3/2024', '01:00:00'), ('5/3/2024', '02:00:00');"));
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        CorrectionWindow *c = open_correction(w);
        QVERIFY(c);
        // The wrong project, and too long: Alfa, 1:15:00.
        select_row(c, 0);
        c->project_field->setCurrentText(QStringLiteral("Alfa"));
        type_into(c->duration_field, QStringLiteral("1:15:00"));
        // This first correction takes 45 minutes from today, 02:00:00 to 01:15:00, and gives the
        // session to Alfa.
        c->btn_save->click();
        // Half an hour away from the computer, yesterday.
        type_into(c->duration_field, QStringLiteral("0:30:00"));
        type_into(c->day_field, QStringLiteral("4/3/2024"));
        // The project field is still on Alfa, so the added half hour goes there and brings
        // yesterday from 01:00:00 to 01:30:00.
        c->btn_add->click();
        QCOMPARE(f.dialogs->shown.size(), 0);
        // The counter shows today alone, so yesterday's half hour must not appear in it.
        QCOMPARE(w->temps_dia->text(), QStringLiteral("01:15:00"));

        auto *daily = new Toplevel3(nullptr, w);
        daily->calcula_total_hores();
        // Taken from the day totals: 1:15 today and 1:30 yesterday.
        QCOMPARE(daily->Text2->toPlainText(), QStringLiteral("TOTAL: 2:45:00"));
        delete daily;
        auto *hours = new Toplevel2(nullptr, w);
        hours->projectes2->setCurrentText(QStringLiteral("Alfa"));
        hours->select_projecte();
        hours->calcula_total_hores();
        // Taken from Alfa's sessions: 1:15 + 1:00 + 0:30, the same 2:45 reached by another way.
        QCOMPARE(hours->Text2->toPlainText(), QStringLiteral("TOTAL: 2:45:00"));
        hours->projectes2->setCurrentText(QStringLiteral("Beta"));
        hours->select_projecte();
        hours->calcula_total_hores();
        // Beta's one session now belongs to Alfa, so nothing may remain counted under Beta.
        QCOMPARE(hours->Text2->toPlainText(), QStringLiteral("TOTAL: 0:00:00"));
        delete hours;
    }

    // With no project in the list there is nothing to add a session to: one box, no row, no total moved.
    void addWithNoProject_isRefused()
    {
        MainWindowFixture f;
        QVERIFY(f.startUp());
        CorrectionWindow *c = open_correction(f.window());
        QVERIFY(c);
        QCOMPARE(c->project_field->count(), 0);
        // A valid duration is typed, so the refusal cannot be blamed on that field and must come
        // from the empty project list.
        type_into(c->duration_field, QStringLiteral("1:00:00"));
        c->btn_add->click();
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("error"));
        QCOMPARE(f.dialogs->shown[0].text, QStringLiteral("Tria un projecte de la llista. No s'ha desat res."));
        // Both tables are counted, because a total row left behind without a session would be just
        // as wrong as the session itself.
        QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM temps; SELECT count(*) FROM tempdia;")),
                 (QStringList{"0", "0"}));
        QCOMPARE(f.window()->temps_dia->text(), QStringLiteral("00:00:00"));
        QVERIFY(!c->btn_undo->isEnabled());
    }

    // A session changed by someone else while the window lists it: Save is refused once, the list then shows what
    // is stored, and the same edit made again goes through.
    void changedMeanwhile_listReadAgain()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00');"
                             "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00');"));
        QVERIFY(f.startUp());
        CorrectionWindow *c = open_correction(f.window());
        QVERIFY(c);
        // Changes the session and its total together behind the window's back, so the stored data
        // still agree with each other and just the list is out of date.
        f.sql(QStringLiteral("UPDATE temps SET temps = '01:20:00'; UPDATE tempdia SET temps = '01:20:00';"));
        select_row(c, 0);
        // Selecting a row shows what was read when the window opened; it does not look at the
        // database again.
        QCOMPARE(c->duration_field->text(), QStringLiteral("01:00:00"));
        type_into(c->duration_field, QStringLiteral("2:00:00"));
        // The change carries 01:00:00 as the value before, the row now holds 01:20:00, and so the
        // write is refused.
        c->btn_save->click();
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown[0].text, QStringLiteral("Les sessions del 5/3/2024 han canviat mentrestant. S'han "
                                                          "tornat a llegir; no s'ha desat res."));
        QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM temps; SELECT temps FROM tempdia;")),
                 (QStringList{"01:20:00", "01:20:00"}));
        const QAbstractItemModel *model = c->treelist->model();
        // Column 1 of the list holds the duration; it must show the new value without the user
        // reopening the window or changing the day.
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("01:20:00"));
        QCOMPARE(c->summary->text(), QStringLiteral("Sessions: 01:20:00   Total desat: 01:20:00"));

        // The row is selected again after the list has been read anew, so that the edit starts
        // from 01:20:00.
        select_row(c, 0);
        type_into(c->duration_field, QStringLiteral("2:00:00"));
        c->btn_save->click();
        // Still the one box from the first attempt. The total moves by 40 minutes, from 01:20:00
        // to 02:00:00; working from the old hour would have added 60 and given 02:20:00.
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM temps; SELECT temps FROM tempdia;")),
                 (QStringList{"02:00:00", "02:00:00"}));
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("02:00:00"));
    }

    // A project changed alone keeps a stored duration the program cannot read; moving that duration is refused.
    void unreadableDuration()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '1h');"
                             "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00');"));
        QVERIFY(f.startUp());
        CorrectionWindow *c = open_correction(f.window());
        QVERIFY(c);
        select_row(c, 0);
        // Text that cannot be read as a duration is shown as stored, not blanked or replaced by
        // zero.
        QCOMPARE(c->duration_field->text(), QStringLiteral("1h"));
        c->project_field->setCurrentText(QStringLiteral("Beta"));
        // The duration field still holds the stored "1h", so it is kept as it is and not told as a
        // typing mistake. The day's total does not move, so its length is not needed.
        c->btn_save->click();
        QCOMPARE(f.dialogs->shown.size(), 0);
        QCOMPARE(f.sql(QStringLiteral("SELECT projecte || '|' || temps FROM temps;")), QStringList{"Beta|1h"});
        type_into(c->day_field, QStringLiteral("4/3/2024"));
        // A different day needs the session's length for both totals. "1h" gives none, so the save
        // is refused, and the row keeps the earlier change to Beta.
        c->btn_save->click();
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown[0].text,
                 QStringLiteral("Una durada desada d'aquest dia no es pot llegir («1h»), així que el total del dia no "
                                "es pot corregir. No s'ha desat res."));
        QCOMPARE(f.sql(QStringLiteral("SELECT dia || '|' || projecte || '|' || temps FROM temps;")),
                 QStringList{"5/3/2024|Beta|1h"});
    }
};

// These tests draw widgets and send keys, so they need the full QApplication this macro sets up.
QTEST_MAIN(TestCorrectionWindow)
#include "tst_correction_window.moc"
