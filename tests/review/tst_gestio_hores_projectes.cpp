// The project hours window on a real database file: the project and month boxes, one project's sessions over
// several years, both totals, bad rows, the save dialogs of the three reports and their failures, the keyboard,
// and the dark tables that only a project list window brings.

#include "colours.h"
#include "main_window_fixture.h"
#include "review/gestio_hores_projectes.h"
#include "review/gestio_projectes.h"
#include "review/review_look.h"
#include "review_fixture.h"
#include "review_windows.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

using review_test::choose;
using review_test::click_row;
using review_test::type_into;

namespace {

using test_colours::kAccent;
using test_colours::kDarkField;

// Except for the last test, which goes through the menu, the tests get their window here, opened
// over the main window that f.build() returned.
Toplevel2 *open_hours(Toplevel1 *main)
{
    return open_over<Toplevel2>(main, "project hours");
}

// Joins the three cells of a row with single spaces and keeps the order of the model. An empty
// cell still leaves its space, so a row without a day reads " Alfa 02:00:00" and one without a
// duration ends in a space.
QStringList listed(const Toplevel2 *w)
{
    QStringList rows;
    for (int r = 0; r < w->model()->rowCount(); ++r) {
        rows.append(
            QStringList{w->model()->cell(r, 0), w->model()->cell(r, 1), w->model()->cell(r, 2)}.join(QLatin1Char(' ')));
    }
    return rows;
}

// Item texts in box order, with duplicates kept, so a comparison checks sorting and repeated names
// as well as content.
QStringList items(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) {
        out.append(combo->itemText(i));
    }
    return out;
}

// Projects and sessions: "day|project|duration".
void store(const MainWindowFixture &f, const QStringList &projects, const QStringList &sessions)
{
    // The table definitions come first, then all inserts inside one transaction. On new tables the
    // session ids follow the order of the list from 1, which the test of the bad rows relies on
    // when it names ids in the log.
    QString sql = review_test::kTables + QStringLiteral("BEGIN;");
    for (const QString &p : projects) {
        sql += QStringLiteral("INSERT INTO projectes(nom) VALUES(%1);").arg(review_test::lit(p));
    }
    // A session may name a project that is missing from the projects list; nothing here ties the
    // two, and the test of the deleted project needs exactly that state.
    for (const QString &s : sessions) {
        // A session text needs both bars, because the three parts are read by index without a
        // check. A value that contains a bar itself cannot be stored this way.
        const QStringList v = s.split(QLatin1Char('|'));
        // The form of arg() with three values replaces all the markers in one pass, so a value
        // that happens to contain %2 is not filled in again.
        sql += QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES(%1, %2, %3);")
                   .arg(review_test::lit(v[0]), review_test::lit(v[1]), review_test::lit(v[2]));
    }
    f.sql(sql + QStringLiteral("COMMIT;"));
}

// The scripted dialogs, also keeping the file types each save dialog offered.
class RecordingDialogs : public ScriptedDialogs
{
  public:
    // Notes the request first and then leaves the answer to the scripted base class, so a
    // cancelled dialog is recorded too and the base still keeps its own list of shown dialogs.
    QString saveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override
    {
        filters.append(filter);
        folders.append(dir);
        return ScriptedDialogs::saveFile(parent, title, dir, filter);
    }
    QStringList filters;
    QStringList folders;

    // Puts a recording set of dialogs in place of the one in use. Dialogs::install takes
    // ownership, so the returned pointer is a plain view that must not be deleted. Call it before
    // scripting names or answers, because those set earlier stay with the previous object.
    static RecordingDialogs *install(MainWindowFixture &f)
    {
        auto owned = std::make_unique<RecordingDialogs>();
        RecordingDialogs *raw = owned.get();
        Dialogs::install(std::move(owned));
        // Without this the fixture's pointer would still lead to the dialogs used before, and
        // names or answers set through f.dialogs would not reach the recording object.
        f.dialogs = raw;
        return raw;
    }
};

// Durations run from one to eight hours, so a wrong total hints at which rows were summed: Alfa
// has 1+2+3+4+5 = 15 hours, alfa 6, Beta 7+8 = 15. The dates are out of order and pair days with
// months that look alike (13/3 and 3/12, 11/1 and 1/11), so a filter that mixes up day and month
// lists the wrong rows.
const QStringList kYears = {
    "13/3/2024|Alfa|01:00:00", "3/12/2024|Alfa|02:00:00", "11/1/2024|Alfa|03:00:00", "1/11/2024|Alfa|04:00:00",
    "2/3/2023|Alfa|05:00:00",  "20/3/2024|alfa|06:00:00", "21/3/2025|Beta|07:00:00", "5/12/2024|Beta|08:00:00",
};

} // namespace

// Qt Test calls the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. Each test builds its own MainWindowFixture, so
// database, scripted dialogs and log belong to that test. What lives in the whole process does not
// start afresh, which is why the test of the dark tables has to stay first.
class TestGestioHoresProjectes : public QObject
{
    Q_OBJECT

  private slots:
    // Test mode sends the writable QStandardPaths locations to separate test folders, away from
    // the user's own. The Catalan texts are loaded here because the expected titles, month names
    // and messages below are written in Catalan.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        use_catalan_texts();
    }

    // First: nothing in this run has opened a project list window yet.
    void tablesTurnDarkOnlyAfterAProjectListWindow()
    {
        MainWindowFixture f;
        store(f, {"Alfa"}, {"5/3/2024|Alfa|01:00:00"});
        Toplevel1 *main = f.build();
        // This window stays open to the end of the test; the later check uses a second one, opened
        // after the list window has come and gone.
        Toplevel2 *before = open_hours(main);
        // Choosing the project puts a row in the table, so the colours are measured on a list with
        // content.
        QVERIFY(choose(before->projectes2, QStringLiteral("Alfa")));
        QVERIFY(review_test::field_colour(before->treelist) != kDarkField);
        QCOMPARE(review_test::pixels_of(before->treelist->viewport(), kAccent), 0);

        // Creating and closing the list window is enough; nothing is done in it. The QPointer
        // turns null when the window object is destroyed, and the wait below lets the event loop
        // carry out that deletion.
        QPointer<Toplevel4> list = new Toplevel4(main, main);
        list->close();
        QTRY_VERIFY(list.isNull());

        Toplevel2 *after = open_hours(main);
        QVERIFY(choose(after->projectes2, QStringLiteral("Alfa")));
        // Retried while events run, because the colours are read from a window that has just been
        // opened. The pixel check that follows depends on this wait having passed.
        QTRY_COMPARE(review_test::field_colour(after->treelist), kDarkField);
        QVERIFY(review_test::pixels_of(after->treelist->viewport(), kAccent) > 0);
    }

    void opensModalWithNothingChosen()
    {
        MainWindowFixture f;
        // The names are stored out of order on purpose. The expected list is sorted by character
        // code, not by the rules of a language: capitals (Beta, Zeta) come before small letters
        // (alfa), and the accented À comes last.
        store(f, {"alfa", "Zeta", "Àrea", "Beta", "Beta"}, kYears);
        Toplevel1 *main = f.build();
        Toplevel2 *w = open_hours(main);
        QCOMPARE(w->windowTitle(), QStringLiteral("Veltrum - Quennet"));
        QCOMPARE(w->centralWidget()->size(), QSize(600, 450));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(QApplication::activeModalWidget(), w);
        QCOMPARE(w->Label1->text(), QStringLiteral("Hores per projecte"));
        QCOMPARE(w->Label2->text(), QStringLiteral("Projecte"));
        QCOMPARE(w->Label3->text(), QStringLiteral("Mes"));
        QVERIFY(!w->projectes2->isEditable());
        // A name stored twice is offered twice.
        QCOMPARE(items(w->projectes2), QStringList({"Beta", "Beta", "Zeta", "alfa", "Àrea"}));
        // A QComboBox selects its first item when it is filled, so the empty text shows that the
        // window took that selection back.
        QCOMPARE(w->projectes2->currentText(), QString());
        // The month box stays disabled until a project is chosen, although its twelve names are
        // already there. Being editable, it also accepts a typed month.
        QVERIFY(!w->TCombobox2->isEnabled());
        QVERIFY(w->TCombobox2->isEditable());
        QCOMPARE(items(w->TCombobox2), QStringList({"Gener", "Febrer", "Març", "Abril", "Maig", "Juny", "Juliol",
                                                    "Agost", "Setembre", "Octubre", "Novembre", "Desembre"}));
        QCOMPARE(w->TCombobox2->currentText(), QString());
        QCOMPARE(w->model()->rowCount(), 0);
        QCOMPARE(w->Text2->toPlainText(), QString());
        QCOMPARE(w->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Data"));
        QCOMPARE(w->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Projecte"));
        QCOMPARE(w->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Temps"));
        QCOMPARE(w->btn_excel->text(), QStringLiteral("Excel"));
        QCOMPARE(w->btn_pdf->text(), QStringLiteral("PDF"));
        QCOMPARE(w->btn_html->text(), QStringLiteral("Html"));
        // The three exports can be pressed before any project is chosen; the test of the save
        // dialogs relies on that.
        QVERIFY(w->btn_excel->isEnabled() && w->btn_pdf->isEnabled() && w->btn_html->isEnabled());
        // The widgets are looked up by object name, as the report tests do with their buttons, so
        // renaming one breaks those tests as well. The name is passed as the message, to show
        // which one was not found.
        for (const char *name : {"Label1", "Frame1", "Label2", "projectes2", "Label3", "TCombobox2", "btn_excel",
                                 "btn_pdf", "btn_html", "Frame2", "treelist", "Text2", "total_button", "menubar2"}) {
            QVERIFY2(w->findChild<QWidget *>(QString::fromLatin1(name)), name);
        }
    }

    void projectAndMonth_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("month"); // empty: none chosen
        QTest::addColumn<QStringList>("expected");
        // The rows come back in the order of their insertion: 3/12/2024 stands before 11/1/2024,
        // and the session of 2023 comes last.
        QTest::newRow("every month, storage order")
            << "Alfa"
            << ""
            << QStringList{"13/3/2024 Alfa 01:00:00", "3/12/2024 Alfa 02:00:00", "11/1/2024 Alfa 03:00:00",
                           "1/11/2024 Alfa 04:00:00", "2/3/2023 Alfa 05:00:00"};
        // March must match the second field of the day. 13/3/2024 and 2/3/2023 have 3 there;
        // 3/12/2024 has it as the day of the month and stays out.
        QTest::newRow("March of every year: 13/3, not 3/12")
            << "Alfa"
            << "Març" << QStringList{"13/3/2024 Alfa 01:00:00", "2/3/2023 Alfa 05:00:00"};
        // The month must match as a whole number. A text search for "/1" would find 11/1/2024, but
        // also 1/11/2024 and 3/12/2024.
        QTest::newRow("January: 11/1, never 1/11") << "Alfa"
                                                   << "Gener" << QStringList{"11/1/2024 Alfa 03:00:00"};
        QTest::newRow("November") << "Alfa"
                                  << "Novembre" << QStringList{"1/11/2024 Alfa 04:00:00"};
        // Alfa and alfa are two projects. A comparison that ignored case would list six rows for
        // either, instead of five and one.
        QTest::newRow("names differing only in case") << "alfa"
                                                      << "" << QStringList{"20/3/2024 alfa 06:00:00"};
        // Beta has sessions in March and December but none in July, so the list is empty rather
        // than falling back to all months.
        QTest::newRow("a month without sessions") << "Beta"
                                                  << "Juliol" << QStringList{};
    }

    void projectAndMonth()
    {
        QFETCH(QString, project);
        QFETCH(QString, month);
        QFETCH(QStringList, expected);
        MainWindowFixture f;
        store(f, {"Alfa", "alfa", "Beta"}, kYears);
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, project));
        QCOMPARE(w->projecteSeleccionat, project);
        // Choosing a project is what enables the month box, so this has to hold before a month can
        // be picked below.
        QVERIFY(w->TCombobox2->isEnabled());
        // An empty month leaves the box untouched, so those rows test the list with no month
        // filter set at all.
        if (!month.isEmpty()) {
            QVERIFY(choose(w->TCombobox2, month));
        }
        QCOMPARE(listed(w), expected);
    }

    // The month filter outlives a change of project. If it were dropped, Beta would also list its
    // session of 5/12/2024.
    void anotherProjectKeepsTheMonth()
    {
        MainWindowFixture f;
        store(f, {"Alfa", "Beta"}, kYears);
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Març")));
        // The month is held as the text of its number, without a leading zero, and not as the name
        // shown in the box.
        QCOMPARE(w->mesSeleccionat, QStringLiteral("3"));
        QVERIFY(choose(w->projectes2, QStringLiteral("Beta")));
        QCOMPARE(listed(w), QStringList{"21/3/2025 Beta 07:00:00"});
        QCOMPARE(w->mesSeleccionat, QStringLiteral("3"));
    }

    void typedMonth()
    {
        MainWindowFixture f;
        store(f, {"Alfa"}, kYears);
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Gener")));
        // A text that names no month keeps the filter.
        type_into(w->TCombobox2, QStringLiteral("Enero"));
        QCOMPARE(w->mesSeleccionat, QStringLiteral("1"));
        QCOMPARE(listed(w), QStringList{"11/1/2024 Alfa 03:00:00"});
        // Sets the text and calls the slot directly, without key presses, so the slot itself is
        // shown to reject an unknown name. "Marc" without the cedilla is not Març: the filter
        // stays at 1 and does not become 3.
        w->TCombobox2->setEditText(QStringLiteral("Marc"));
        w->select_mes();
        QCOMPARE(w->mesSeleccionat, QStringLiteral("1"));
        // An editable QComboBox can add typed text as a new item. Twelve items show that neither
        // rejected text was added.
        QCOMPARE(w->TCombobox2->count(), 12);
        // Any letter case names the month.
        type_into(w->TCombobox2, QStringLiteral("NOVEMBRE"));
        QCOMPARE(w->mesSeleccionat, QStringLiteral("11"));
        QCOMPARE(listed(w), QStringList{"1/11/2024 Alfa 04:00:00"});
    }

    void totals_data()
    {
        QTest::addColumn<QStringList>("durations");
        QTest::addColumn<QString>("total"); // both totals, every row selected
        // Days split off at 24 hours: 25 hours are one day and 1:00:00. The hour has no leading
        // zero, and a duration above 23 hours is valid input.
        QTest::newRow("25:00:00 counts 25 hours") << QStringList{"25:00:00"} << "TOTAL: 1 day, 1:00:00";
        // The boundary itself: 10 + 14 = 24 hours already becomes a day with 0:00:00 left, not
        // 24:00:00.
        QTest::newRow("exactly 24 hours") << QStringList{"10:00:00", "14:00:00"} << "TOTAL: 1 day, 0:00:00";
        QTest::newRow("26 hours") << QStringList{"13:00:00", "13:00:00"} << "TOTAL: 1 day, 2:00:00";
        // 50 hours are 2 x 24 + 2, which also takes the plural "days".
        QTest::newRow("50 hours") << QStringList{"50:00:00"} << "TOTAL: 2 days, 2:00:00";
        QTest::newRow("minutes") << QStringList{"00:05:00"} << "TOTAL: 0:05:00";
        // Two of the three durations are equal on purpose. A sum that dropped repeated values
        // would give 2:30:00 instead of 3:30:00.
        QTest::newRow("sessions of one day all count")
            << QStringList{"01:00:00", "01:00:00", "01:30:00"} << "TOTAL: 3:30:00";
    }

    void totals()
    {
        QFETCH(QStringList, durations);
        QFETCH(QString, total);
        MainWindowFixture f;
        QStringList sessions;
        for (const QString &d : durations) {
            // All sessions fall on the same day, so no total here may depend on the days being
            // different.
            sessions.append(QStringLiteral("5/3/2024|Alfa|") + d);
        }
        store(f, {"Alfa"}, sessions);
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        QCOMPARE(w->model()->rowCount(), durations.size());
        w->treelist->setFocus();
        // Selecting all rows sends the same durations through the selection total that the button
        // below sends through the total of the list, and both must give the same text.
        QTest::keyClick(w->treelist, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->Text2->toPlainText(), total);
        // Emptied in between, so that the second comparison cannot pass on the text left by the
        // first.
        w->Text2->clear();
        QTest::mouseClick(w->total_button, Qt::LeftButton);
        QCOMPARE(w->Text2->toPlainText(), total);
    }

    void selectionTotalOfSomeRows()
    {
        MainWindowFixture f;
        store(f, {"Alfa"}, kYears);
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        // Row numbers count from 0: row 1 is the session of 3/12/2024 with 2 hours.
        click_row(w->treelist, 1);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 2:00:00"));
        // Shift extends the selection to rows 1 to 3, that is 2 + 3 + 4 = 9 hours.
        click_row(w->treelist, 3, Qt::ShiftModifier);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 9:00:00"));
        // Ctrl takes row 2 with its 3 hours out again, which leaves 9 - 3 = 6 in a selection with
        // a gap.
        click_row(w->treelist, 2, Qt::ControlModifier);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 6:00:00"));
        // An empty selection counts as zero; the box does not go back to the 15 hours of the whole
        // list.
        w->treelist->clearSelection();
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 0:00:00"));
    }

    void emptyList()
    {
        MainWindowFixture f;
        store(f, {"Alfa"}, {});
        Toplevel2 *w = open_hours(f.build());
        // The total is asked for before any project is chosen and again for a project without
        // sessions. Both give a zero total and not an empty box.
        w->calcula_total_hores();
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 0:00:00"));
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        QCOMPARE(w->model()->rowCount(), 0);
        w->calcula_total_hores();
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 0:00:00"));
    }

    void totalFollowsEveryLoad_data()
    {
        // Steps: "project:NAME", "month:NAME", "select:ROW" (a selection total of the list as it stands).
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("total");
        QTest::newRow("a project without rows after one with rows")
            << QStringList{"project:Alfa", "project:Buit"} << "TOTAL: 0:00:00";
        // The selection total of 2:00:00 must not outlive the rows it was made from.
        QTest::newRow("a project without rows after a selection total")
            << QStringList{"project:Alfa", "select:1", "project:Buit"} << "TOTAL: 0:00:00";
        QTest::newRow("another project with rows") << QStringList{"project:Alfa", "project:alfa"} << "TOTAL: 6:00:00";
        QTest::newRow("a month without rows")
            << QStringList{"project:Alfa", "select:0", "month:Juliol"} << "TOTAL: 0:00:00";
        // March of Alfa is 1 + 5 = 6 hours, against 15 for the whole project.
        QTest::newRow("a month with rows") << QStringList{"project:Alfa", "month:Març"} << "TOTAL: 6:00:00";
        // December stays set when Beta is chosen, so 5/12/2024 counts with 8 hours; without the
        // kept month the total would be 7 + 8 = 15.
        QTest::newRow("the month kept for the next project")
            << QStringList{"project:Alfa", "month:Desembre", "project:Beta"} << "TOTAL: 8:00:00";
    }

    // The total box sums what the list shows after every load, also when the new list is empty.
    void totalFollowsEveryLoad()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, total);
        MainWindowFixture f;
        store(f, {"Alfa", "alfa", "Beta", "Buit"}, kYears);
        Toplevel2 *w = open_hours(f.build());
        for (const QString &step : steps) {
            const QString what = step.section(QLatin1Char(':'), 0, 0);
            // Takes everything after the first colon, so a value could contain colons itself.
            const QString value = step.section(QLatin1Char(':'), 1);
            if (what == QLatin1String("project")) {
                QVERIFY(choose(w->projectes2, value));
            } else if (what == QLatin1String("month")) {
                QVERIFY(choose(w->TCombobox2, value));
            } else {
                // A step that is neither project nor month ends up here and is read as a row
                // number. Its total is checked by prefix alone, because the test is about the text
                // after the last load.
                click_row(w->treelist, value.toInt());
                QVERIFY(w->Text2->toPlainText().startsWith(QLatin1String("TOTAL: ")));
            }
        }
        QCOMPARE(w->Text2->toPlainText(), total);
    }

    // A load that fails leaves the list, and so its total, as they were.
    void failedLoadKeepsTheListAndItsTotal()
    {
        MainWindowFixture f;
        store(f, {"Alfa", "alfa"}, kYears);
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 15:00:00"));
        // With the table gone the next query fails, while the project names in the box are already
        // loaded. choose() still succeeds, since picking the item works; only the load behind it
        // goes wrong.
        f.sql(QStringLiteral("DROP TABLE temps"));
        QVERIFY(choose(w->projectes2, QStringLiteral("alfa")));
        // The five rows of Alfa stay although the box now says alfa, and 1+2+3+4+5 = 15 hours
        // still fits them.
        QCOMPARE(w->model()->rowCount(), 5);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 15:00:00"));
        // Nor is a selection total put aside for the total of the list kept.
        click_row(w->treelist, 1);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 2:00:00"));
        // The second failed load starts from a selection total of 2 hours. If a failure summed the
        // list again, the box would jump back to 15.
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Març")));
        QCOMPARE(w->model()->rowCount(), 5);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 2:00:00"));
    }

    void deletedProjectNotOfferedUntilAddedAgain()
    {
        MainWindowFixture f;
        // The sessions of Alfa exist, but no such project does: the box is filled from the
        // projects table and not from the names found in the sessions.
        store(f, {"Beta"}, {"5/3/2024|Alfa|01:00:00"});
        Toplevel1 *main = f.build();
        Toplevel2 *first = open_hours(main);
        QCOMPARE(items(first->projectes2), QStringList{"Beta"});
        first->close();
        f.sql(QStringLiteral("INSERT INTO projectes(nom) VALUES('Alfa')"));
        // A new window is opened because its box has to be filled again after the insert. Sessions
        // refer to a project by name, so the old session of Alfa appears as soon as the name
        // exists.
        Toplevel2 *again = open_hours(main);
        QVERIFY(choose(again->projectes2, QStringLiteral("Alfa")));
        QCOMPARE(listed(again), QStringList{"5/3/2024 Alfa 01:00:00"});
    }

    // A row whose day or duration cannot be read is listed as stored, so that the user can see it, and every total
    // says how many rows it left out; the PDF's total line is the one the box shows.
    void badRowsListedAsStoredAndLeftOutOfTheTotals()
    {
        MainWindowFixture f;
        store(f, {"Alfa"}, {"5/3/2024|Alfa|01:00:00"});
        // With the stored row as id 1, these get ids 2 to 6. Only id 5 can be counted: id 2 has no
        // day, id 3 no duration, "1h" does not have the form of a duration, and a sign as in
        // "+1:00:00" is refused too. A readable duration does not save a row without a day.
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES(NULL, 'Alfa', '02:00:00'), "
                             "('6/3/2024', 'Alfa', NULL), ('7/3/2024', 'Alfa', '1h'), ('8/3/2024', 'Alfa', '03:00:00'),"
                             " ('9/3/2024', 'Alfa', '+1:00:00')"));
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        QCOMPARE(listed(w), QStringList({"5/3/2024 Alfa 01:00:00", " Alfa 02:00:00", "6/3/2024 Alfa ",
                                         "7/3/2024 Alfa 1h", "8/3/2024 Alfa 03:00:00", "9/3/2024 Alfa +1:00:00"}));
        w->calcula_total_hores();
        // 1 + 3 = 4 hours from ids 1 and 5; the other four rows are given as a number.
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 4:00:00 (files no comptades: 4)"));
        // Row 4 is a readable one, so its selection total carries no note. Adding row 5 leaves the
        // 3 hours as they are and brings the note with 1, which counts the selection and not the
        // whole list.
        click_row(w->treelist, 4);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 3:00:00"));
        click_row(w->treelist, 5, Qt::ControlModifier);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 3:00:00 (files no comptades: 1)"));
        // The line must appear exactly once, although both the load and the explicit call above
        // sum the same four bad rows.
        QCOMPARE(f.logLines()
                     .filter(QStringLiteral("Files de temps sense comptar per dia o temps no vàlid: 4 (id 2, 3, 4, 6)"))
                     .size(),
                 1);
    }

    void withoutADatabaseOffersNothing()
    {
        MainWindowFixture f;
        // The path is relative to the fixture's working folder. The folder has to go before
        // f.build(), so that the window finds no database when it fills its boxes.
        QVERIFY(QDir(QStringLiteral("bd")).removeRecursively());
        Toplevel2 *w = open_hours(f.build());
        QCOMPARE(w->projectes2->count(), 0);
        // The months do not come from the database, so the box still has all twelve.
        QCOMPARE(w->TCombobox2->count(), 12);
        QCOMPARE(f.logLines().filter(QStringLiteral("Error carregant els projectes: ")).size(), 1);
    }

    void reportDialogs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("Excel") << "btn_excel"
                               << "Fulls de càlcul Excel (*.xlsx)"
                               << ".xlsx";
        QTest::newRow("PDF") << "btn_pdf"
                             << "Documents PDF (*.pdf)"
                             << ".pdf";
        QTest::newRow("Html") << "btn_html"
                              << "Pàgines HTML (*.html)"
                              << ".html";
    }

    void reportDialogs()
    {
        QFETCH(QString, button);
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        MainWindowFixture f;
        // Installed before anything uses f.dialogs, so that both save dialogs below are recorded.
        RecordingDialogs *recorded = RecordingDialogs::install(f);
        store(f, {"Alfa"}, {"5/3/2024|Alfa|01:00:00"});
        Toplevel2 *w = open_hours(f.build());
        auto *press = w->findChild<QPushButton *>(button);

        // Cancelled: nothing written, nothing shown.
        QTest::mouseClick(press, Qt::LeftButton);
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("save"));
        QCOMPARE(f.dialogs->shown[0].title, QString());
        // One file type, named in the window's language, no folder of its own.
        QCOMPARE(recorded->filters, QStringList{filter});
        QCOMPARE(recorded->folders, QStringList{QString()});
        QVERIFY(QDir(f.dir.path()).entryList({QStringLiteral("*") + suffix}).isEmpty());

        // A name typed without the extension gets it; when that file exists the user is asked first, and "no"
        // keeps the file as it was.
        f.dir.write(QStringLiteral("informe") + suffix, "kept");
        f.dialogs->fileNames = {f.dir.file(QStringLiteral("informe"))};
        // The answer "no" belongs to the question about replacing the file.
        f.dialogs->answers = {false};
        QTest::mouseClick(press, Qt::LeftButton);
        // Counted over both presses: the cancelled save dialog, the second save dialog and the
        // question. After the "no" no further box appears.
        QCOMPARE(f.dialogs->shown.size(), 3);
        QCOMPARE(f.dialogs->shown[2].kind, QStringLiteral("question"));
        QCOMPARE(f.dialogs->shown[2].text,
                 QStringLiteral("El fitxer informe%1 ja existeix. Vols substituir-lo?").arg(suffix));
        QFile kept(f.dir.file(QStringLiteral("informe") + suffix));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        // The name without its extension must not have been written either.
        QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("informe"))));
    }

    void reportRefusesTheProgramsOwnFiles_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("chosen"); // as the save dialog gives it, relative to the working folder
        QTest::addColumn<QString>("target"); // what the report would have replaced or made
        QTest::addColumn<QString>("own");    // the program's file or folder that the log names
        QTest::addColumn<bool>("asked");     // the extension was added and that file exists: asked first
        // Each target is tried with all three reports, because each button has its own way to
        // write a file.
        const QList<std::tuple<const char *, const char *, const char *>> reports = {
            {"Excel", "btn_excel", ".xlsx"}, {"PDF", "btn_pdf", ".pdf"}, {"Html", "btn_html", ".html"}};
        for (const auto &[report, button, suffix] : reports) {
            const QString copy = QStringLiteral("Backup/copia") + QLatin1String(suffix);
            // A chosen name that has an extension keeps it, even when it is not that of the
            // report, so target equals chosen and the program asks nothing itself.
            QTest::addRow("%s over the database", report) << button << "bd/veltrumbd.db"
                                                          << "bd/veltrumbd.db"
                                                          << "bd/veltrumbd.db" << false;
            QTest::addRow("%s over the settings", report) << button << "config.ini"
                                                          << "config.ini"
                                                          << "config.ini" << false;
            // Here the log names the folder, since everything in it belongs to the program, while
            // the database and the settings are named as single files.
            QTest::addRow("%s over a text table", report) << button << "lang/ca_ES.json"
                                                          << "lang/ca_ES.json"
                                                          << "lang" << false;
            // A second name of the database (on Windows a link is a shortcut file of its own, which a report may
            // replace).
#ifndef Q_OS_WIN
            QTest::addRow("%s over a link to the database", report) << button << "db-link.pdf"
                                                                    << "db-link.pdf"
                                                                    << "bd/veltrumbd.db" << false;
#endif
            // Nothing exists under this name yet, so the refusal has to come from the folder and
            // not from an existing file.
            QTest::addRow("%s as a new file in the database folder", report) << button << "bd/informe.out"
                                                                             << "bd/informe.out"
                                                                             << "bd" << false;
            // The check must look at the final name: "copia" becomes "copia.pdf", for example, and
            // that file exists. The question comes first and the refusal after it.
            QTest::addRow("%s into the copies' folder, extension added", report)
                << button << "Backup/copia" << copy << "Backup" << true;
        }
    }

    // No report ever takes the place of a file the program keeps for itself, whatever the dialog answered: the
    // one box of that refusal, a log line, and every file as it was.
    void reportRefusesTheProgramsOwnFiles()
    {
        QFETCH(QString, button);
        QFETCH(QString, chosen);
        QFETCH(QString, target);
        QFETCH(QString, own);
        QFETCH(bool, asked);
        MainWindowFixture f;
        store(f, {"Alfa"}, {"5/3/2024|Alfa|01:00:00"});
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
#ifndef Q_OS_WIN
        // The link holds a relative target, which is resolved from the folder of the link, here
        // the fixture's own. The program has to follow the link to see that it leads to the
        // database.
        QVERIFY(QFile::link(QStringLiteral("bd/veltrumbd.db"), f.dir.file(QStringLiteral("db-link.pdf"))));
#endif
        if (asked) {
            // The file has to exist beforehand, or the program would have nothing to ask about
            // replacing.
            f.dir.write(target, "a copy of the program's");
        }
        // Maps each file directly in the four folders to its content; hidden files are included,
        // deeper folders are not. A file that cannot be opened stays in the map with a marker, so
        // it does not vanish from the comparison. A folder that does not exist adds nothing.
        auto snapshot = [] {
            QMap<QString, QByteArray> files;
            for (const char *folder : {".", "bd", "Backup", "lang"}) {
                const QDir dir(QString::fromLatin1(folder));
                for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
                    QFile file(entry.filePath());
                    files.insert(entry.filePath(), file.open(QIODevice::ReadOnly) ? file.readAll() : "unreadable");
                }
            }
            return files;
        };
        // Taken after the window has loaded its project, so that changes made while opening are
        // not blamed on the report.
        const QMap<QString, QByteArray> before = snapshot();
        // Makes sure that the relative folders really are the fixture's. Two empty snapshots would
        // be equal as well and prove nothing.
        QVERIFY(before.contains(QStringLiteral("./config.ini")) && before.contains(QStringLiteral("lang/ca_ES.json")));

        f.dialogs->fileNames = {f.dir.file(chosen)};
        // Answers "yes" to replacing: the user's consent must not get past the refusal.
        f.dialogs->answers = {true};
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
        // Save dialog and error box, with the question between them when the extension was added.
        QCOMPARE(f.dialogs->shown.size(), asked ? 3 : 2);
        const auto &box = f.dialogs->shown.last();
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Error en exportar"));
        QCOMPARE(box.text, QStringLiteral("«%1» és un fitxer del mateix programa i no es pot substituir. Tria un altre "
                                          "nom o una altra carpeta.")
                               .arg(QDir::toNativeSeparators(f.dir.file(target))));
        QCOMPARE(snapshot(), before);
        QVERIFY(!QFileInfo::exists(QStringLiteral("bd/informe.out")));
        const QStringList logged = f.logLines().filter(QStringLiteral("Error desant l'informe: "));
        QCOMPARE(logged.size(), 1);
        // The box shows the full path, but the log line gives file and owner relative to the
        // working folder. The end of the line is compared, since other text may stand before the
        // message.
        QVERIFY2(logged[0].endsWith(QStringLiteral("Error desant l'informe: %1 és un fitxer del programa (%2)")
                                        .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(own))),
                 qPrintable(logged[0]));
    }

    void reportFailureShowsTheReasonAndLogsIt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Excel") << "btn_excel";
        QTest::newRow("PDF") << "btn_pdf";
        QTest::newRow("Html") << "btn_html";
    }

    void reportFailureShowsTheReasonAndLogsIt()
    {
        QFETCH(QString, button);
        MainWindowFixture f;
        store(f, {"Alfa"}, {"5/3/2024|Alfa|01:00:00"});
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        // A folder that does not exist: no writer can put the file there.
        const QString path = f.dir.file(QStringLiteral("no-such-folder/informe.out"));
        f.dialogs->fileNames = {path};
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
        // The save dialog and one error box; no question, because the name already has an
        // extension.
        QCOMPARE(f.dialogs->shown.size(), 2);
        QCOMPARE(f.dialogs->shown[1].kind, QStringLiteral("error"));
        // Only the start is compared, as the reason after the colon can differ between the
        // writers. The box gives the bare file name, while the log line below gives the full path.
        QVERIFY2(f.dialogs->shown[1].text.startsWith(QStringLiteral("No s'ha pogut desar l'informe informe.out: ")),
                 qPrintable(f.dialogs->shown[1].text));
        QCOMPARE(f.logLines().filter(QStringLiteral("Error desant l'informe %1: ").arg(path)).size(), 1);
        QVERIFY(!QFileInfo::exists(path));
    }

    void reportOnAFullDiskSaysSoInTheUsersWords_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("PDF") << "btn_pdf";
        QTest::newRow("Html") << "btn_html";
    }

    // The box gives the program's own reason in the user's language; the library's words stay in the log.
    void reportOnAFullDiskSaysSoInTheUsersWords()
    {
        QFETCH(QString, button);
        MainWindowFixture f;
        // Enough rows that no report fits in what is left of the disk.
        QStringList rows;
        for (int day = 1; day <= 28; ++day) {
            rows << QStringLiteral("%1/3/2024|Alfa|01:00:00").arg(day);
        }
        store(f, {"Alfa"}, rows);
        const QString folder = f.dir.file(QStringLiteral("disc"));
        // The folder must exist before something can be mounted on it. The database lies outside
        // it, so filling this disk does not disturb the window.
        QVERIFY(QDir().mkpath(folder));
        // A nonzero result covers both a refused mount and a mount program that cannot be started,
        // and either one skips the test.
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder}) != 0) {
            QSKIP("a small tmpfs cannot be mounted here (needs root outside a restricted container)");
        }
        // Runs on each way out, also when a failed check returns early. Being declared after the
        // fixture it is destroyed first, so the disk is detached before the fixture goes away. The
        // lazy option detaches it even while something still has it open.
        const auto unmount = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
        });
        {
            QFile filler(folder + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(1024, 'x');
            // Writes blocks of 1 KiB until the 64 KiB are used up. The flush is needed because
            // QFile buffers: a write alone can succeed while the disk is already full. The file
            // stays behind, so the space remains taken.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        const QString path = folder + QStringLiteral("/informe.out");
        f.dialogs->fileNames = {path};
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(f.dialogs->shown.size(), 2);
        QCOMPARE(f.dialogs->shown[1].kind, QStringLiteral("error"));
        QCOMPARE(f.dialogs->shown[1].text, QStringLiteral("No s'ha pogut desar l'informe informe.out: El disc és ple. "
                                                          "Allibera espai i torna-ho a provar."));
        const QStringList logged = f.logLines().filter(QStringLiteral("Error desant l'informe %1: ").arg(path));
        QCOMPARE(logged.size(), 1);
        // The system's own wording belongs in the log, while the box compared above holds nothing
        // but the Catalan sentence.
        QVERIFY2(logged.first().contains(QStringLiteral("No space left on device")), qPrintable(logged.first()));
        QVERIFY(!QFileInfo::exists(path));
    }

    // What each report says, read back by an independent reader: its rows and its total. One project has two
    // sessions on one day (both count, unlike the daily totals), and one row cannot be read: it is listed as
    // stored and left out of the sum.
    void reportsCountEverySession_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("expected"); // rows, then the total, as the reader prints them
        // 1:00 + 2:30 + 0:30 = 4:00:00 in all three reports. In the sheet the total row has an
        // empty first cell, hence the leading bar, and it carries no note about the row left out.
        QTest::newRow("Excel") << "btn_excel"
                               << ".xlsx" << QStringList{"Data|Projecte|Temps",      "5/3/2024|Alfa|01:00:00",
                                                         "5/3/2024|Alfa|02:30:00",   "6/3/2024|Alfa|00:30:00",
                                                         "6/3/2024|Alfa|mitja hora", "|Total|4:00:00"};
        // Each row gets the word "hores" after its duration, also the one that cannot be read. The
        // total line is the text of the total box, with its note.
        QTest::newRow("PDF") << "btn_pdf"
                             << ".pdf"
                             << QStringList{
                                    "Informe d'hores del projecte",       "5/3/2024 - Alfa - 01:00:00 hores",
                                    "5/3/2024 - Alfa - 02:30:00 hores",   "6/3/2024 - Alfa - 00:30:00 hores",
                                    "6/3/2024 - Alfa - mitja hora hores", "TOTAL: 4:00:00 (files no comptades: 1)"};
        // The page is checked by its two headings and by the data of its chart, where 5/3/2024
        // appears twice: one point for each session and not one for each day.
        QTest::newRow("Html") << "btn_html"
                              << ".html"
                              << QStringList{"<h1>Informe d'hores del projecte Alfa</h1>", "<h2>Total: 4:00:00</h2>",
                                             "x 5/3/2024 5/3/2024 6/3/2024 6/3/2024",
                                             "text 01:00:00 02:30:00 00:30:00 mitja hora"};
    }

    void reportsCountEverySession()
    {
        QFETCH(QString, button);
        QFETCH(QString, suffix);
        QFETCH(QStringList, expected);
        MainWindowFixture f;
        store(
            f, {"Alfa"},
            {"5/3/2024|Alfa|01:00:00", "5/3/2024|Alfa|02:30:00", "6/3/2024|Alfa|00:30:00", "6/3/2024|Alfa|mitja hora"});
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        const QString path = f.dir.file(QStringLiteral("informe") + suffix);
        f.dialogs->fileNames = {path};
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
        // A report that succeeds shows the save dialog and nothing after it.
        QCOMPARE(f.dialogs->shown.size(), 1);

        // Prints one line per row or heading, choosing the reader by the file's extension. For the
        // page it takes the list passed to Plotly.newPlot and parses it as JSON; the pattern does
        // not cross line breaks, so that list has to stand on one line and be followed by a comma
        // and an opening brace.
        static const char *const kReader =
            "import json, re, sys, subprocess, unicodedata\n"
            "path = sys.argv[1]\n"
            "if path.endswith('.xlsx'):\n"
            "    import openpyxl\n"
            "    sheet = openpyxl.load_workbook(path).worksheets[0]\n"
            "    for row in sheet.iter_rows(values_only=True):\n"
            "        print('|'.join('' if v is None else str(v) for v in row))\n"
            "elif path.endswith('.pdf'):\n"
            "    # The font joins f and i into one glyph, which pdftotext gives back as the ligature.\n"
            "    print(unicodedata.normalize('NFKC', subprocess.run(['pdftotext', '-layout', path, '-'],\n"
            "          capture_output=True, text=True,\n"
            "                         check=True).stdout.replace('\\f', '')))\n"
            "else:\n"
            "    page = open(path, encoding='utf-8').read()\n"
            "    for heading in re.findall(r'<h[12]>.*?</h[12]>', page):\n"
            "        print(heading)\n"
            "    data = json.loads(re.search(r'Plotly.newPlot\\(\"veltrum-chart\", (\\[.*?\\]), \\{', page).group(1))\n"
            "    print('x ' + ' '.join(x for trace in data for x in trace['x']))\n"
            "    print('text ' + ' '.join(t for trace in data for t in trace['text']))\n";
#ifdef Q_OS_WIN
        // The skip comes after the export, so on Windows the writing itself and the absence of an
        // error box have been tested already.
        QSKIP("the independent readers (Python's openpyxl, pdftotext) run on Linux; the Windows end-to-end run reads "
              "its reports back from outside Wine");
#endif
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kReader), path});
        // Waits up to 60 seconds. It also fails when Python could not be started.
        QVERIFY(reader.waitForFinished(60000));
        // An error in the script, a missing module or a failing pdftotext ends Python with a
        // nonzero code, and its error output becomes the message of this check.
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        QStringList read;
        for (const QString &line : QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            // pdftotext keeps the layout with padding and blank lines, so empty lines are dropped
            // and the others trimmed before the comparison.
            if (!line.trimmed().isEmpty()) {
                read.append(line.trimmed());
            }
        }
        QCOMPARE(read, expected);
    }

    // A full disk at the last step of each writer (the spreadsheet's close, the PDF's end, the page's flush): the
    // user's earlier report stays as it was, no partial file is left, and a box says the report was not saved.
    void reportOnAFullDiskKeepsTheEarlierReport_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("Excel") << "btn_excel"
                               << ".xlsx";
        QTest::newRow("PDF") << "btn_pdf"
                             << ".pdf";
        QTest::newRow("Html") << "btn_html"
                              << ".html";
    }

    void reportOnAFullDiskKeepsTheEarlierReport()
    {
        QFETCH(QString, button);
        QFETCH(QString, suffix);
        MainWindowFixture f;
        store(f, {"Alfa"}, {"5/3/2024|Alfa|01:00:00", "5/3/2024|Alfa|02:30:00"});
        const QString folder = f.dir.file(QStringLiteral("informes"));
        // Mounts over the folder, so the earlier report has to be written after this and before
        // fill(). A file written first would be hidden under the mount, and one written last would
        // find no room.
        review_test::FullDisk disk(folder);
        if (!disk.mounted()) {
            QSKIP("a small tmpfs cannot be mounted here (needs root outside a restricted container)");
        }
        const QString path = folder + QStringLiteral("/informe") + suffix;
        f.dir.write(QStringLiteral("informes/informe") + suffix, "the earlier report");
        QVERIFY(disk.fill());
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        f.dialogs->fileNames = {path};
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);

        // No question about replacing appears, because the chosen name already has its extension;
        // the dialogs are the save dialog and the error box.
        QCOMPARE(f.dialogs->shown.size(), 2);
        QCOMPARE(f.dialogs->shown[1].kind, QStringLiteral("error"));
        QVERIFY2(f.dialogs->shown[1].text.startsWith(QStringLiteral("No s'ha pogut desar l'informe informe") + suffix +
                                                     QStringLiteral(": ")),
                 qPrintable(f.dialogs->shown[1].text));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the earlier report"));
        // Hidden files are listed too, so a temporary file left with a leading dot would show up.
        // Sorted by name, the filler comes before the report.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("informe") + suffix}));
        QCOMPARE(f.logLines().filter(QStringLiteral("Error desant l'informe %1: ").arg(path)).size(), 1);
    }

    void pdfWritesTheFullTotalEvenWhenCancelled()
    {
        MainWindowFixture f;
        store(f, {"Alfa"}, {"5/3/2024|Alfa|20:00:00", "6/3/2024|Alfa|06:00:00"});
        Toplevel2 *w = open_hours(f.build());
        QVERIFY(choose(w->projectes2, QStringLiteral("Alfa")));
        click_row(w->treelist, 0);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 20:00:00"));
        // No file name is scripted, so the save dialog is cancelled. The box still changes from
        // the selected 20 hours to the whole list, 20 + 6 = 26 hours, because the PDF's total line
        // is taken from it.
        QTest::mouseClick(w->btn_pdf, Qt::LeftButton);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 1 day, 2:00:00"));
    }

    void keyboardOnly()
    {
        MainWindowFixture f;
        store(f, {"Alfa", "Beta"}, kYears);
        Toplevel2 *w = open_hours(f.build());
        w->activateWindow();
        // Without an active window there is no focus widget, and the focus checks below would fail
        // for that reason alone.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), w->projectes2);
        // The arrow keys choose in a read-only box.
        QTest::keyClick(w->projectes2, Qt::Key_Down);
        QCOMPARE(w->projecteSeleccionat, QStringLiteral("Alfa"));
        QCOMPARE(w->model()->rowCount(), 5);

        // Keys go to whichever widget has the focus at that moment and not to a fixed one, so the
        // real tab order is followed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->TCombobox2);
        type_into(w->TCombobox2, QStringLiteral("Novembre"));
        QCOMPARE(listed(w), QStringList{"1/11/2024 Alfa 04:00:00"});

        // The order continues from the month box, and the total text comes last. Tab has to leave
        // the table too instead of moving between its cells.
        const QList<QWidget *> order = {w->btn_excel, w->btn_pdf, w->btn_html, w->treelist, w->total_button, w->Text2};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Back to the table: select everything, then the total button with Space.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w->treelist);
        QTest::keyClick(w->treelist, Qt::Key_A, Qt::ControlModifier);
        // The November filter is still set, so all rows means the single session of 4 hours.
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 4:00:00"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Emptied so that the same text can only come from pressing the button with Space.
        w->Text2->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 4:00:00"));

        // Space on an export button opens its dialog.
        w->btn_html->setFocus();
        QTest::keyClick(w->btn_html, Qt::Key_Space);
        // The first dialog of this test: neither choosing, selecting nor summing has opened one
        // before.
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("save"));
    }

    void openedFromTheMenuAndClosedByExit()
    {
        MainWindowFixture f;
        Toplevel1 *main = f.build();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // trigger() has to return while the window is open. A window that ran its own event loop
        // would hold the test here.
        main->action(QStringLiteral("menu_hores_projecte"))->trigger();
        // The window is found as a child of the main window, and it must block it, as it does when
        // the other tests open it directly.
        QPointer<Toplevel2> w = main->findChild<Toplevel2 *>();
        QVERIFY(w);
        QCOMPARE(QApplication::activeModalWidget(), w.data());
        // The exit entry of this window's menu closes and destroys this window alone; the main
        // window is still there afterwards.
        w->menubar2->findChild<QAction *>(QStringLiteral("menu_exit"))->trigger();
        QTRY_VERIFY(w.isNull());
        QVERIFY(f.window());
    }
};

// Supplies main() with a QApplication and runs the slots above. The moc file is included after it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestGestioHoresProjectes)
#include "tst_gestio_hores_projectes.moc"
