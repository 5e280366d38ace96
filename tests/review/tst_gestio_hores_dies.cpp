// The daily hours window on a real database file: what it lists, the month filter over several years, both
// totals (each day counted once), bad rows, a missing picture or database, the keyboard, and the dark tables that
// only a project list window brings.

#include "colours.h"
#include "main_window_fixture.h"
#include "review/gestio_hores_dies.h"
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
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using review_test::choose;
using review_test::click_row;
using review_test::shown_whole;
using review_test::type_into;

namespace {

using test_colours::kAccent;
using test_colours::kDarkField;
// QColor with 217 in each channel, compared only with the list's heading colour once the dark look
// is on: the headings stay light while the fields turn dark.
const QColor kBackground(0xd9, 0xd9, 0xd9);

// Opens the window over an already built main window. The list is filled as part of opening, so a
// test has to store its rows, or break its database, before calling this.
Toplevel3 *open_daily(Toplevel1 *main)
{
    return open_over<Toplevel3>(main, "daily hours");
}

// Reads the model in row order and joins day and duration with one space. A NULL in either column
// leaves its side empty, so such a row reads " 02:00:00" or "6/3/2024 " and the stray space is
// part of the expected text.
QStringList listed(const Toplevel3 *w)
{
    QStringList rows;
    for (int r = 0; r < w->model()->rowCount(); ++r) {
        rows.append(w->model()->cell(r, 0) + QLatin1Char(' ') + w->model()->cell(r, 1));
    }
    return rows;
}

// Builds one script: the tables, then the inserts inside a transaction. No id is given, so in a
// fresh file the first row gets id 1, the next 2, and so on. Values are spliced between quotes, so
// a value holding an apostrophe breaks the script, and a NULL cannot be stored this way.
void add_days(const MainWindowFixture &f, const QList<QPair<QString, QString>> &rows)
{
    QString sql = review_test::kTables + QStringLiteral("BEGIN;");
    for (const auto &r : rows) {
        // The two-argument arg() replaces both markers in one pass, so a "%2" inside the first
        // value would not be replaced in turn.
        sql += QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('%1', '%2');").arg(r.first, r.second);
    }
    f.sql(sql + QStringLiteral("COMMIT;"));
}

} // namespace

// Qt Test runs the slots in the order they are declared and calls a slot once for each row of its
// "_data" partner. Each run builds its own MainWindowFixture, so stored rows don't carry over. The
// dark table look does: it belongs to the process and stays on after the first test, whatever runs
// later.
class TestGestioHoresDies : public QObject
{
    Q_OBJECT

  private slots:
    // Runs once before the tests. Test mode points QStandardPaths at separate test locations
    // instead of the user's own, and the month names and labels compared below are the Catalan
    // ones.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        use_catalan_texts();
    }

    // First: nothing in this run has opened a project list window yet.
    void tablesTurnDarkOnlyAfterAProjectListWindow()
    {
        MainWindowFixture f;
        add_days(f, {{"5/3/2024", "01:00:00"}});
        Toplevel1 *main = f.build();
        // Guards the starting point: had an earlier slot already applied the themed styles, the
        // checks on the plain table would say nothing.
        QVERIFY(!review_look::themed_styles_applied());
        Toplevel3 *before = open_daily(main);
        QVERIFY(review_test::field_colour(before->treelist) != kDarkField);
        QCOMPARE(review_test::pixels_of(before->treelist->viewport(), kAccent), 0);

        // Constructing the window is enough to bring the look; it is never shown here. The
        // QPointer turns null when the window is destroyed, and QTRY_VERIFY keeps the event loop
        // running until then.
        QPointer<Toplevel4> list = new Toplevel4(main, main);
        list->close();
        QTRY_VERIFY(list.isNull());

        // The look stays after the project list window closed, for new windows and for the one already open.
        Toplevel3 *after = open_daily(main);
        for (Toplevel3 *w : {after, before}) {
            // Waits, because the window that was already open may take the new style only after
            // some events have run. The pixel count then checks what is really painted, not just
            // the palette.
            QTRY_COMPARE(review_test::field_colour(w->treelist), kDarkField);
            QVERIFY(review_test::pixels_of(w->treelist->viewport(), kAccent) > 0);
            QCOMPARE(review_test::heading_colour(w->treelist), kBackground);
        }
    }

    void opensModalWithEveryRow()
    {
        MainWindowFixture f;
        add_days(f, {{"5/3/2024", "01:00:00"}, {"1/11/2023", "02:00:00"}});
        Toplevel1 *main = f.build();
        Toplevel3 *w = open_daily(main);
        QCOMPARE(w->windowTitle(), QStringLiteral("Veltrum - Quennet"));
        QCOMPARE(w->centralWidget()->size(), QSize(600, 450));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), w);
        QCOMPARE(w->Label1->text(), QStringLiteral("Hores per dia"));
        QCOMPARE(w->Label3->text(), QStringLiteral("Mes"));
        QCOMPARE(w->total_button->text(), QStringLiteral("Calcula el total"));
        QCOMPARE(w->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Data"));
        QCOMPARE(w->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Temps"));
        // Rows come in stored order, not by date: the 2023 day was stored second and is listed
        // second.
        QCOMPARE(listed(w), QStringList({"5/3/2024 01:00:00", "1/11/2023 02:00:00"}));
        // Opening loads the list but writes no total and sets no month. The box stays empty until
        // a month is chosen, a row is selected or the button is pressed.
        QCOMPARE(w->Text2->toPlainText(), QString());
        QCOMPARE(w->mesSeleccionat, QString());
        QVERIFY(w->TCombobox2->isEditable());
        QCOMPARE(w->TCombobox2->count(), 12);
        QCOMPARE(w->TCombobox2->itemText(0), QStringLiteral("Gener"));
        QCOMPARE(w->TCombobox2->itemText(2), QStringLiteral("Març"));
        QCOMPARE(w->TCombobox2->itemText(11), QStringLiteral("Desembre"));
        QCOMPARE(w->TCombobox2->currentText(), QString());
        QVERIFY(!w->logo->pixmap().isNull());
        QCOMPARE(w->menubar2->actions().first()->text().remove(QLatin1Char('&')), QStringLiteral("File"));
        // Finds each widget by its object name, which is separate from the member that points to
        // it. The second argument of QVERIFY2 prints the name that was not found.
        for (const char *name : {"Label1", "Frame1", "Label3", "TCombobox2", "logo", "Frame2", "treelist", "Text2",
                                 "total_button", "menubar2"}) {
            QVERIFY2(w->findChild<QWidget *>(QString::fromLatin1(name)), name);
        }
    }

    // Days are stored as day/month/year without leading zeros, so only the middle part may decide.
    // A looser text match would mix up 11/1 with 1/11, or 13/3 with 3/12, and the rows are picked
    // to show that.
    void monthFilterOverSeveralYears_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("expected");
        // The three matches keep their stored order, 2024, 2023, 2025, and the year plays no part
        // in the filter.
        QTest::newRow("January of every year")
            << "Gener"
            << "1" << QStringList{"11/1/2024 01:00:00", "5/1/2023 02:00:00", "31/1/2025 03:00:00"};
        QTest::newRow("November: 1/11 is never January") << "Novembre"
                                                         << "11" << QStringList{"1/11/2024 04:00:00"};
        QTest::newRow("March: 13/3, not 3/12") << "Març"
                                               << "3" << QStringList{"13/3/2024 05:00:00"};
        QTest::newRow("a month without rows") << "Juliol"
                                              << "7" << QStringList{};
    }

    void monthFilterOverSeveralYears()
    {
        QFETCH(QString, month);
        QFETCH(QString, number);
        QFETCH(QStringList, expected);
        MainWindowFixture f;
        add_days(f, {{"11/1/2024", "01:00:00"},
                     {"5/1/2023", "02:00:00"},
                     {"31/1/2025", "03:00:00"},
                     {"1/11/2024", "04:00:00"},
                     {"13/3/2024", "05:00:00"},
                     {"3/12/2024", "06:00:00"}});
        Toplevel3 *w = open_daily(f.build());
        QVERIFY(choose(w->TCombobox2, month));
        // The chosen month is kept as the text of its number, without a leading zero: "3", not
        // "03".
        QCOMPARE(w->mesSeleccionat, number);
        QCOMPARE(listed(w), expected);
    }

    void anotherMonthFiltersAgain()
    {
        MainWindowFixture f;
        add_days(f, {{"11/1/2024", "01:00:00"}, {"13/3/2024", "05:00:00"}});
        Toplevel3 *w = open_daily(f.build());
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Gener")));
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Març")));
        QCOMPARE(listed(w), QStringList{"13/3/2024 05:00:00"});
        // Fills the box with March's total, 5:00:00, so that the last check can tell a fresh
        // January total from one left over.
        w->calcula_total_hores();
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Gener")));
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 1:00:00"));
    }

    void totalFollowsEveryLoad_data()
    {
        // Steps: "month:NAME", "select:ROW" (a selection total of the list as it stands), "total" (the button).
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("total");
        QTest::newRow("a month without rows after one with rows")
            << QStringList{"month:Gener", "month:Juliol"} << "TOTAL: 0:00:00";
        // Row 0 of March is 13/3, so the box first reads TOTAL: 05:00:00. Loading July has to
        // replace that with zero, though no row is left to add up.
        QTest::newRow("a month without rows after a selection total")
            << QStringList{"month:Març", "select:0", "month:Juliol"} << "TOTAL: 0:00:00";
        // The button first totals all months. March then gives 5 + 2 = 7 hours.
        QTest::newRow("a month after the total of every row") << QStringList{"total", "month:Març"} << "TOTAL: 7:00:00";
        QTest::newRow("a month after a selection total of the opening list")
            << QStringList{"select:1", "month:Gener"} << "TOTAL: 1:00:00";
        // November holds 1/11 twice, with 3 and 4 hours. The day counts once with the larger
        // value, so the total is 4 and not 7.
        QTest::newRow("a day stored twice counts once after a load")
            << QStringList{"month:Gener", "month:Novembre"} << "TOTAL: 4:00:00";
    }

    // The total box sums what the list shows after every load, also when the new list is empty.
    void totalFollowsEveryLoad()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, total);
        MainWindowFixture f;
        add_days(f, {{"11/1/2024", "01:00:00"},
                     {"13/3/2024", "05:00:00"},
                     {"20/3/2024", "02:00:00"},
                     {"1/11/2024", "03:00:00"},
                     {"1/11/2024", "04:00:00"}});
        Toplevel3 *w = open_daily(f.build());
        QCOMPARE(w->Text2->toPlainText(), QString());
        for (const QString &step : steps) {
            // "select:0" splits into "select" and "0"; "total" has no colon, so its value is
            // empty. Any word other than "month" or "select" falls through to the button click, so
            // a misspelt step would press the button without a warning.
            const QString what = step.section(QLatin1Char(':'), 0, 0);
            const QString value = step.section(QLatin1Char(':'), 1);
            if (what == QLatin1String("month")) {
                QVERIFY(choose(w->TCombobox2, value));
            } else if (what == QLatin1String("select")) {
                click_row(w->treelist, value.toInt());
                // Makes sure that a selection total really was written, so that the next load has
                // something to replace.
                QVERIFY(w->Text2->toPlainText().startsWith(QLatin1String("TOTAL: ")));
            } else {
                QTest::mouseClick(w->total_button, Qt::LeftButton);
            }
        }
        QCOMPARE(w->Text2->toPlainText(), total);
    }

    // A load that fails leaves the list, and so its total, as they were.
    void failedLoadKeepsTheListAndItsTotal()
    {
        MainWindowFixture f;
        add_days(f, {{"11/1/2024", "01:00:00"}, {"13/3/2024", "05:00:00"}, {"20/3/2024", "02:00:00"}});
        Toplevel3 *w = open_daily(f.build());
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Març")));
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 7:00:00"));
        // The selection total, with its two-digit hours, takes the place of the load's total. If
        // the failed load below recalculated the total of the kept list, the box would go back to
        // 7:00:00.
        click_row(w->treelist, 0);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 05:00:00"));
        // With the table gone the next query fails, while the combo box itself can still move to
        // January.
        f.sql(QStringLiteral("DROP TABLE tempdia"));
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Gener")));
        QCOMPARE(listed(w), QStringList({"13/3/2024 05:00:00", "20/3/2024 02:00:00"}));
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 05:00:00"));
    }

    void typedTextThatNamesNoMonthKeepsTheFilter()
    {
        MainWindowFixture f;
        add_days(f, {{"11/1/2024", "01:00:00"}, {"13/3/2024", "05:00:00"}});
        Toplevel3 *w = open_daily(f.build());
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Març")));
        // Close to "Març" but not equal to it: a near match must not count as a choice.
        type_into(w->TCombobox2, QStringLiteral("Marzo"));
        QCOMPARE(w->mesSeleccionat, QStringLiteral("3"));
        QCOMPARE(listed(w), QStringList{"13/3/2024 05:00:00"});
        // Sets the text without any key press and calls the handler directly, so the handler
        // itself is tested with an unknown name, apart from the combo box's own handling of
        // Return.
        w->TCombobox2->setEditText(QStringLiteral("Xyz"));
        w->select_mes();
        QCOMPARE(w->mesSeleccionat, QStringLiteral("3"));
        QCOMPARE(listed(w), QStringList{"13/3/2024 05:00:00"});
        // Typed text never joins the list.
        QCOMPARE(w->TCombobox2->count(), 12);
        // A month typed in full, then Return, is a choice like any other.
        type_into(w->TCombobox2, QStringLiteral("Gener"));
        QCOMPARE(w->mesSeleccionat, QStringLiteral("1"));
        QCOMPARE(listed(w), QStringList{"11/1/2024 01:00:00"});
    }

    // The two totals are written differently. A selection keeps counting hours past 24 and pads
    // them to two digits; the full total splits off whole days and leaves the hours unpadded. 25
    // hours are "25:00:00" in the first form and "1 day, 1:00:00" in the second.
    void totals_data()
    {
        QTest::addColumn<QStringList>("rows");  // "day duration"
        QTest::addColumn<QString>("selection"); // every row selected
        QTest::addColumn<QString>("full");
        QTest::newRow("25:00:00 counts 25 hours") << QStringList{"5/3/2024 25:00:00"} << "TOTAL: 25:00:00"
                                                  << "TOTAL: 1 day, 1:00:00";
        QTest::newRow("exactly 24 hours") << QStringList{"5/3/2024 10:00:00", "6/3/2024 14:00:00"} << "TOTAL: 24:00:00"
                                          << "TOTAL: 1 day, 0:00:00";
        QTest::newRow("27 h 5 min 9 s") << QStringList{"5/3/2024 20:00:00", "6/3/2024 07:05:09"} << "TOTAL: 27:05:09"
                                        << "TOTAL: 1 day, 3:05:09";
        QTest::newRow("minutes") << QStringList{"5/3/2024 00:05:00"} << "TOTAL: 00:05:00"
                                 << "TOTAL: 0:05:00";
        // 100 = 4 × 24 + 4, which also covers the plural "days" and hours with three digits.
        QTest::newRow("a hundred hours") << QStringList{"5/3/2024 100:00:00"} << "TOTAL: 100:00:00"
                                         << "TOTAL: 4 days, 4:00:00";
        // An older file keeps one row per Stop; each holds the day's running total.
        QTest::newRow("a day stored several times counts once, with its largest total")
            << QStringList{"5/3/2024 01:00:00", "5/3/2024 03:00:00", "6/3/2024 01:00:00", "5/3/2024 02:00:00"}
            << "TOTAL: 04:00:00"
            << "TOTAL: 4:00:00";
    }

    void totals()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, selection);
        QFETCH(QString, full);
        MainWindowFixture f;
        QList<QPair<QString, QString>> days;
        for (const QString &r : rows) {
            // Each row text splits at its single space into day and duration, the same form that
            // listed() gives back, so the input also serves as the expected list.
            days.append({r.section(QLatin1Char(' '), 0, 0), r.section(QLatin1Char(' '), 1, 1)});
        }
        add_days(f, days);
        Toplevel3 *w = open_daily(f.build());
        // Every stored row is listed.
        QCOMPARE(listed(w), rows);
        w->treelist->setFocus();
        // Ctrl+A reaches the list only through its focus. The count of selected rows then proves
        // that both totals cover the same rows.
        QTest::keyClick(w->treelist, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->treelist->selectionModel()->selectedRows().size(), rows.size());
        QCOMPARE(w->Text2->toPlainText(), selection);
        QTest::mouseClick(w->total_button, Qt::LeftButton);
        QCOMPARE(w->Text2->toPlainText(), full);
    }

    void selectionTotalOfSomeRows()
    {
        MainWindowFixture f;
        add_days(f, {{"5/3/2024", "01:00:00"}, {"6/3/2024", "02:00:00"}, {"7/3/2024", "04:00:00"}});
        Toplevel3 *w = open_daily(f.build());
        click_row(w->treelist, 0);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 01:00:00"));
        // Ctrl+click adds row 2 and leaves row 1 out: 1 + 4 = 5 hours.
        click_row(w->treelist, 2, Qt::ControlModifier);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 05:00:00"));
        // Ctrl+click on a selected row takes it out again. With nothing selected the box shows a
        // zero total in the selection's form; it is neither cleared nor set back to the total of
        // the list.
        click_row(w->treelist, 0, Qt::ControlModifier);
        click_row(w->treelist, 2, Qt::ControlModifier);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 00:00:00"));
    }

    void emptyList()
    {
        MainWindowFixture f;
        Toplevel3 *w = open_daily(f.build());
        QCOMPARE(w->model()->rowCount(), 0);
        // No rows still give a full total, written with a single zero for the hours.
        w->calcula_total_hores();
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 0:00:00"));
    }

    // A row whose day or duration cannot be read is listed as stored, so that the user can see it, and every total
    // says how many rows it left out.
    void badRowsListedAsStoredAndLeftOutOfTheTotals()
    {
        MainWindowFixture f;
        // Written as plain SQL because add_days() quotes every value and so cannot store NULL. The
        // rows get ids 1 to 6.
        f.sql(review_test::kTables +
              QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00'), (NULL, '02:00:00'),"
                             " ('6/3/2024', NULL), ('7/3/2024', 'mig dia'), ('8/3/2024', '03:00:00'),"
                             " ('9/3/2024', '-1:00:00')"));
        Toplevel3 *w = open_daily(f.build());
        QCOMPARE(listed(w), QStringList({"5/3/2024 01:00:00", " 02:00:00", "6/3/2024 ", "7/3/2024 mig dia",
                                         "8/3/2024 03:00:00", "9/3/2024 -1:00:00"}));
        w->calcula_total_hores();
        // Ids 1 and 5 count, 1 + 3 = 4 hours. The four left out have no day, no duration, a
        // duration that is not a time, and a negative one.
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 4:00:00 (files no comptades: 4)"));
        // The note makes the line longer than the box at its own size: it is shown smaller, not cut.
        QVERIFY(shown_whole(w->Text2));
        QCOMPARE_LT(w->Text2->font().pointSizeF(), 16.0);
        click_row(w->treelist, 0);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 01:00:00"));
        // The smaller font lasts only as long as the long line: a total without the note returns
        // to exactly 16 points.
        QCOMPARE(w->Text2->font().pointSizeF(), 16.0);
        // Rows 1 and 3 are ids 2 and 4, both unreadable. The sum stays at one hour, and the note
        // counts only the bad rows in the selection, 2, not the 4 in the whole list.
        click_row(w->treelist, 1, Qt::ControlModifier);
        click_row(w->treelist, 3, Qt::ControlModifier);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 01:00:00 (files no comptades: 2)"));
        // The log names the rows by database id, not by list position. One line is expected
        // although several totals were worked out from the same load.
        QCOMPARE(
            f.logLines()
                .filter(QStringLiteral("Files de tempdia sense comptar per dia o temps no vàlid: 4 (id 2, 3, 4, 6)"))
                .size(),
            1);
    }

    void withoutItsPictureStillOpens()
    {
        MainWindowFixture f;
        add_days(f, {{"5/3/2024", "01:00:00"}});
        // The picture has to be gone before the window opens. Checking the removal itself makes a
        // wrong path fail here and not at the pixmap check.
        QVERIFY(QFile::remove(QStringLiteral("img/icon2024.png")));
        Toplevel3 *w = open_daily(f.build());
        QVERIFY(w->logo->pixmap().isNull());
        QCOMPARE(listed(w), QStringList{"5/3/2024 01:00:00"});
    }

    void withoutADatabaseListsNothing()
    {
        MainWindowFixture f;
        QVERIFY(QDir(QStringLiteral("bd")).removeRecursively());
        Toplevel3 *w = open_daily(f.build());
        QCOMPARE(w->model()->rowCount(), 0);
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Març")));
        // One line for the load on opening and one for the month choice: each failed load is
        // logged, and neither stops the window from working.
        QCOMPARE(f.logLines().filter(QStringLiteral("Error carregant les hores per dia: ")).size(), 2);
    }

    void readsAndWritesNothingElse()
    {
        MainWindowFixture f;
        add_days(f, {{"5/3/2024", "01:00:00"}});
        Toplevel3 *w = open_daily(f.build());
        w->calcula_total_hores();
        QVERIFY(choose(w->TCombobox2, QStringLiteral("Març")));
        w->close();
        // fixture.sql() gives each row as its columns joined by "|". The single row with its id
        // unchanged shows that opening, totalling, filtering and closing neither rewrote nor added
        // anything in this table.
        QCOMPARE(f.sql(QStringLiteral("SELECT id, dia, temps FROM tempdia")), QStringList{"1|5/3/2024|01:00:00"});
    }

    void keyboardOnly()
    {
        MainWindowFixture f;
        add_days(f, {{"11/1/2024", "01:00:00"}, {"13/3/2024", "05:00:00"}, {"20/3/2024", "02:00:00"}});
        Toplevel3 *w = open_daily(f.build());
        // Focus and key presses work reliably only in the active window, so the test waits for
        // that before it checks where the focus starts.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), w->TCombobox2);
        // Open the month list with Alt+Down, step to March, take it with Return.
        QTest::keyClick(w->TCombobox2, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(w->TCombobox2->view()->isVisible());
        // Row 2 is March, counted from 0. The limit of 12 steps ends the loop if the current row
        // never gets there, and the month check below then fails instead of the test hanging.
        for (int i = 0; i < 12 && w->TCombobox2->view()->currentIndex().row() != 2; ++i) {
            QTest::keyClick(w->TCombobox2->view(), Qt::Key_Down);
        }
        QTest::keyClick(w->TCombobox2->view(), Qt::Key_Return);
        QTRY_VERIFY(!w->TCombobox2->view()->isVisible());
        QCOMPARE(w->mesSeleccionat, QStringLiteral("3"));
        QCOMPARE(listed(w), QStringList({"13/3/2024 05:00:00", "20/3/2024 02:00:00"}));

        // Keys go to whichever widget has the focus, so each Tab also tests the order: months,
        // list, button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->treelist);
        // Space selects the list's current row, the first one, though no row was clicked before.
        QTest::keyClick(w->treelist, Qt::Key_Space);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 05:00:00"));
        // Shift+End extends the selection from there to the last row: 5 + 2 = 7 hours.
        QTest::keyClick(w->treelist, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 07:00:00"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->total_button);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // The same 7 hours as the selection, but without the leading zero, which shows that the
        // button wrote this text.
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 7:00:00"));
    }

    void openedFromTheMenuAndClosedByExit()
    {
        MainWindowFixture f;
        Toplevel1 *main = f.build();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // trigger() returns while the new window is still open, so the window is modal without
        // blocking the caller, and the lines below can examine it.
        main->action(QStringLiteral("menu_hores_dies"))->trigger();
        QPointer<Toplevel3> w = main->findChild<Toplevel3 *>();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), w.data());
        QAction *exit = w->menubar2->findChild<QAction *>(QStringLiteral("menu_exit"));
        QCOMPARE(exit->text().remove(QLatin1Char('&')), QStringLiteral("Exit"));
        exit->trigger();
        // Exit destroys the window and doesn't just hide it; the deletion may need the event loop,
        // hence the wait.
        QTRY_VERIFY(w.isNull());
        QVERIFY(!QApplication::activeModalWidget());
        // Exit in this window's menu closes only this window; the main window is still there.
        QVERIFY(f.window());
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGestioHoresDies)
#include "tst_gestio_hores_dies.moc"
