// The review windows' logic without a widget: the month list, the duration sum text, reading stored durations
// and days, the queries each window runs against a real database file, the totals, the project list's changes and
// the tables' model.

#include "db/startup_loads.h"
#include "review/duration_sum.h"
#include "review/hours_data.h"
#include "review/mesos.h"
#include "review/project_store.h"
#include "review/table_model.h"
#include "review_fixture.h"

#include <QAbstractItemModelTester>
#include <QMap>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <limits>
#include <utility>

using review_test::lit;
using review_test::ReviewDb;

namespace {

// Keeps the order of the rows and any repeats, so a comparison with the result checks the order of
// a listing as well as its content.
QStringList days(const ListedRows &rows)
{
    QStringList out;
    for (const ListedRow &r : rows) {
        out.append(r.dia);
    }
    return out;
}

// Joins day, project and duration with one blank each. A row of the daily totals has an empty
// project, so its text shows two blanks in a row, as in "5/3/2024  01:00:00".
QStringList shown(const ListedRows &rows)
{
    QStringList out;
    for (const ListedRow &r : rows) {
        out.append(QStringList{r.dia, r.projecte, r.temps}.join(QLatin1Char(' ')));
    }
    return out;
}

// A NULL name becomes the text "<NULL>", which keeps it apart from an empty name in the
// comparisons.
QStringList names(const std::vector<ProjectRow> &rows)
{
    QStringList out;
    for (const ProjectRow &r : rows) {
        out.append(r.nom.value_or(QStringLiteral("<NULL>")));
    }
    return out;
}

} // namespace

// The functions under test take no database argument, so a test that reads or writes rows first
// creates its own ReviewDb and fills it. That object has to stay alive until the last read. Tests
// with a _data method run once per row added there, with a new ReviewDb each time.
class TestReviewLogic : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs this once before the first test. Test mode points the writable QStandardPaths
    // locations at separate test folders, so it has to be on before anything asks for a path.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- months ---------------------------------------------------------------------------------------------

    void mesos_namesAndValues()
    {
        // The position in the list matters as well as the spelling: the first text belongs to
        // month 1 and the last to month 12.
        QCOMPARE(mesos_shown(), QStringList({"Gener", "Febrer", "Març", "Abril", "Maig", "Juny", "Juliol", "Agost",
                                             "Setembre", "Octubre", "Novembre", "Desembre"}));
        // The values are the month numbers as they stand between the slashes of a day text:
        // 13/3/2024 is in month 3. Starting the enum at 0 would shift each month filter by one.
        QCOMPARE(int(Mesos::GENER), 1);
        QCOMPARE(int(Mesos::MARÇ), 3);
        QCOMPARE(int(Mesos::DESEMBRE), 12);
    }

    // Letter case is ignored, but a letter without its cedilla, a surrounding blank or a month
    // number gives no month.
    void mesos_fromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("month"); // 0: none
        QTest::newRow("as shown") << "Gener" << 1;
        QTest::newRow("cedilla") << "Març" << 3;
        QTest::newRow("lower case") << "novembre" << 11;
        QTest::newRow("member name") << "DESEMBRE" << 12;
        // "Marc" differs from "Març" by more than letter case, so it has to give no month rather
        // than March.
        QTest::newRow("without the cedilla") << "Marc" << 0;
        QTest::newRow("Spanish") << "Enero" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("a number") << "3" << 0;
        // The text is taken as it is, without trimming. A caller that may hold blanks has to
        // remove them first.
        QTest::newRow("blank around") << " Maig" << 0;
    }

    void mesos_fromText()
    {
        QFETCH(QString, text);
        QFETCH(int, month);
        const std::optional<Mesos> mes = mes_from_text(text);
        // No month is mapped to 0 for the comparison. The enum starts at 1, so 0 cannot be
        // mistaken for a real month.
        QCOMPARE(mes ? int(*mes) : 0, month);
    }

    // --- the duration sum text ------------------------------------------------------------------------------

    void durationSumText_data()
    {
        // The column is qint64 because one row holds 5000000000 seconds, more than 32 bits can
        // hold. The literals are cast to the same type, since QTest checks the type of each value
        // streamed into a column.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00:00";
        // Minutes and seconds have two digits while the hours carry no leading zero: 300 s is
        // 0:05:00, not 00:05:00.
        QTest::newRow("five minutes") << qint64(300) << "0:05:00";
        QTest::newRow("3 h 25 min") << qint64(12300) << "3:25:00";
        // This row and the next one enclose the change of form: 86399 s is still plain hours, and
        // one second more becomes "1 day, " with the hours back at 0.
        QTest::newRow("just below a day") << qint64(86399) << "23:59:59";
        QTest::newRow("exactly 24 hours") << qint64(86400) << "1 day, 0:00:00";
        QTest::newRow("25 hours") << qint64(90000) << "1 day, 1:00:00";
        QTest::newRow("26 hours") << qint64(93600) << "1 day, 2:00:00";
        // 97509 s less one day of 86400 s leaves 11109 s, which is 3 h (10800), 5 min (300) and 9
        // s.
        QTest::newRow("27 h 5 min 9 s") << qint64(97509) << "1 day, 3:05:09";
        // From two days on the word is the plural "days": 180000 s is 2 × 86400 s plus 7200 s.
        QTest::newRow("50 hours") << qint64(180000) << "2 days, 2:00:00";
        // 57870 days take 4999968000 s, and the remaining 32000 s are 8:53:20. Arithmetic in 32
        // bits would give another text.
        QTest::newRow("beyond 32 bits") << qint64(5000000000) << "57870 days, 8:53:20";
        // A sum below zero is shown as zero, without a sign.
        QTest::newRow("negative") << qint64(-5) << "0:00:00";
    }

    void durationSumText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(duration_sum_text(seconds), text);
    }

    // --- stored durations and days --------------------------------------------------------------------------

    // The review windows read a stored duration as the start-up load and the checkpoint recovery do: by
    // parse_duration, whose table of cases is in tests/db. A text counts in a window's total exactly when it counts
    // as today's total at start-up.
    void readersAgree_data()
    {
        QTest::addColumn<QString>("temps");
        QTest::addColumn<qint64>("seconds"); // -1: not a duration
        // Hours may pass 23: 25 × 3600 + 10 × 60 = 90600 s. Minutes past 59 are refused further
        // down.
        QTest::newRow("stored") << "25:10:00" << qint64(90600);
        QTest::newRow("negative hours") << "-1:00:00" << qint64(-1);
        QTest::newRow("plus sign") << "+1:00:00" << qint64(-1);
        QTest::newRow("negative minutes") << "1:-5:00" << qint64(-1);
        QTest::newRow("hours with leading zeros") << "0000000001:00:00" << qint64(3600);
        // 1234567890 × 3600 = 4444444404000, so the hours have to be multiplied in 64 bits.
        QTest::newRow("ten-digit hours") << "1234567890:00:00" << qint64(4444444404000);
        QTest::newRow("minutes past 59") << "00:75:00" << qint64(-1);
        // Blanks inside the text make it no duration at all, so " 01 :02: 03 " is not read as
        // 1:02:03.
        QTest::newRow("blanks around fields") << " 01 :02: 03 " << qint64(-1);
    }

    // Stores one text as a day's total and as a project's session, then reads it by
    // parse_duration, by the start-up load and by both review queries. A change to one reader that
    // the others do not follow fails here.
    void readersAgree()
    {
        QFETCH(QString, temps);
        QFETCH(qint64, seconds);
        ReviewDb db;
        // The day is a valid day text in both tables, so whether a row counts depends on the
        // duration alone.
        db.addDay(QStringLiteral("5/3/2024"), temps);
        db.addSession(QStringLiteral("5/3/2024"), QStringLiteral("Alfa"), temps);

        const std::optional<qint64> parsed = parse_duration(temps);
        // No value is mapped to -1, the mark of the table above. No accepted duration is negative,
        // so the two cannot meet.
        QCOMPARE(parsed ? *parsed : qint64(-1), seconds);
        const auto [startup, startupText] = read_daily_total(Connexio(), QStringLiteral("5/3/2024"));
        // The start-up load has no mark for a text that is not a duration: it gives 0.0, which
        // looks the same as a stored zero.
        QCOMPARE(startup, seconds < 0 ? 0.0 : double(seconds));

        // Both lists hold the single row just stored, so one set of checks serves the two queries.
        // The empty month text means no month filter.
        for (const ListedRows &rows :
             {read_daily_totals(QString()), read_project_sessions(QStringLiteral("Alfa"), QString())}) {
            QCOMPARE(rows.size(), size_t(1));
            // The text has to come back as stored even when it is refused as a duration. Only the
            // counting differs.
            QCOMPARE(rows[0].temps, temps);
            QCOMPARE(rows[0].counted, seconds >= 0);
            // qMax turns the mark -1 into 0: a refused row adds nothing to the sum and appears in
            // the count of rows left out instead.
            QCOMPARE(sum_durations(rows), qMax<qint64>(seconds, 0));
            QCOMPARE(count_left_out(rows), qint64(seconds < 0 ? 1 : 0));
        }
    }

    void dayMonth_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month"); // "-": not a day text
        QTest::newRow("March") << "13/3/2024"
                               << "3";
        QTest::newRow("November, day one") << "1/11/2024"
                                           << "11";
        // The month comes back as text, not as a number, so "03" and "3" are different results.
        QTest::newRow("leading zeros kept as written") << "05/03/2024"
                                                       << "03";
        // A day text needs exactly three fields. One slash too few or too many gives no month,
        // even where the second field is a plain 3.
        QTest::newRow("two fields") << "5/3"
                                    << "-";
        QTest::newRow("four fields") << "5/3/2024/1"
                                     << "-";
        QTest::newRow("empty month") << "5//2024"
                                     << "-";
        QTest::newRow("dashes") << "2024-03-05"
                                << "-";
        QTest::newRow("letters") << "5/març/2024"
                                 << "-";
        QTest::newRow("empty") << ""
                               << "-";
    }

    void dayMonth()
    {
        QFETCH(QString, day);
        QFETCH(QString, month);
        // A QStringView owns no characters. The text it was read from has to outlive it, which the
        // local variable day does here.
        const std::optional<QStringView> read = day_month(day);
        QCOMPARE(read ? read->toString() : QStringLiteral("-"), month);
    }

    // --- the daily totals -----------------------------------------------------------------------------------

    void dailyTotals_monthOverSeveralYears_data()
    {
        QTest::addColumn<QString>("mes");
        QTest::addColumn<QStringList>("listed");
        // An empty month lists all rows in the order they were stored. Sorting them by date would
        // put 5/1/2023 first, which is not what this row expects.
        QTest::newRow("all, in storage order") << "" << QStringList{"1/11/2024", "11/1/2024", "5/1/2023", "3/12/2024",
                                                                    "13/3/2024", "31/1/2025", "1/1/2024"};
        QTest::newRow("January of every year") << "1" << QStringList{"11/1/2024", "5/1/2023", "31/1/2025", "1/1/2024"};
        // The month is compared as a whole field: the 1 in 1/11/2024 is a day, and the 11 in
        // 11/1/2024 is a day too. A search for the digits anywhere in the text would mix these two
        // rows.
        QTest::newRow("November: 1/11 is never January") << "11" << QStringList{"1/11/2024"};
        QTest::newRow("March: 13/3, not 3/12") << "3" << QStringList{"13/3/2024"};
        QTest::newRow("December") << "12" << QStringList{"3/12/2024"};
        // A month without rows is an empty list, not an error.
        QTest::newRow("a month without rows") << "7" << QStringList{};
    }

    // The same seven days are stored for each month asked, with equal durations, so the month
    // field alone decides which rows are listed.
    void dailyTotals_monthOverSeveralYears()
    {
        QFETCH(QString, mes);
        QFETCH(QStringList, listed);
        ReviewDb db;
        for (const char *day :
             {"1/11/2024", "11/1/2024", "5/1/2023", "3/12/2024", "13/3/2024", "31/1/2025", "1/1/2024"}) {
            db.addDay(QString::fromLatin1(day), QStringLiteral("01:00:00"));
        }
        QCOMPARE(days(read_daily_totals(mes)), listed);
    }

    void durationsAlikeStayApart()
    {
        // A long list holds each duration text once for all its rows: texts alike but for their last characters,
        // of other lengths, or not durations at all, each keep their own text and value.
        ReviewDb db;
        // Positions 0 and 1 differ in the last digit, 0 and 3 have equal value but unlike text, 4
        // is longer, and 5 ends in a letter. Positions 2 and 6 repeat earlier texts, which is
        // where a shared text could be given to the wrong row.
        const QStringList stored{"01:00:00", "01:00:01", "01:00:00", "1:00:00", "100:00:00", "01:00:0x", "01:00:01"};
        for (const QString &temps : stored) {
            db.addDay(QStringLiteral("5/3/2024"), temps);
        }
        const ListedRows rows = read_daily_totals(QString());
        QCOMPARE(rows.size(), size_t(stored.size()));
        // "01:00:00" and "1:00:00" both give 3600 s while keeping their own texts; 100 hours give
        // 360000 s. The 0 at position 5 stands for a text that is not a duration.
        const QList<qint64> seconds{3600, 3601, 3600, 3600, 360000, 0, 3601};
        for (qsizetype i = 0; i < stored.size(); ++i) {
            QCOMPARE(rows[size_t(i)].temps, stored[i]);
            QCOMPARE(rows[size_t(i)].seconds, seconds[i]);
            // Position 5, "01:00:0x", is the one row that does not count.
            QCOMPARE(rows[size_t(i)].counted, i != 5);
        }
        QCOMPARE(count_left_out(rows), qint64(1));
    }

    // A day or a duration written as the program writes it is held as numbers and made back into text; every
    // other text is held as stored. Either way a row reads back exactly as stored, and counts exactly when its day
    // is a day text and its duration a duration.
    void storedTextsReadBackExactly_data()
    {
        QTest::addColumn<QString>("dia");
        QTest::addColumn<QString>("temps");
        const QString day = QStringLiteral("13/3/2024");
        const QString time = QStringLiteral("01:30:00");
        QTest::newRow("as written") << day << time;
        // The rows for the day probe the limits of holding it as numbers: zero fields, 255 against
        // 256, leading zeros, and years of two or five digits. A form that cannot be rebuilt
        // character by character has to be kept as text.
        QTest::newRow("day zero, year zero") << "0/0/0000" << time;
        QTest::newRow("three-digit day and month") << "255/255/9999" << time;
        QTest::newRow("day past a byte") << "256/3/2024" << time;
        // "05/3/2024" held as the numbers 5, 3 and 2024 would come back as "5/3/2024", so the zero
        // has to survive.
        QTest::newRow("leading zero in the day") << "05/3/2024" << time;
        QTest::newRow("leading zero in the month") << "5/03/2024" << time;
        QTest::newRow("two-digit year") << "5/3/24" << time;
        QTest::newRow("five-digit year") << "5/3/02024" << time;
        QTest::newRow("four fields") << "5/3/20/4" << time;
        QTest::newRow("blank after the year") << "5/3/2024 " << time;
        QTest::newRow("not a day") << "ahir" << time;
        QTest::newRow("no hours") << day << ":30:00";
        // The rows for the duration do the same: "1:30:00" and "01:30:00" are equal in seconds,
        // yet each has to return in its own form.
        QTest::newRow("one-digit hours") << day << "1:30:00";
        QTest::newRow("hours 00") << day << "00:00:00";
        QTest::newRow("hours 0x") << day << "0x:00:00";
        QTest::newRow("three-digit hours") << day << "100:00:00";
        QTest::newRow("three-digit hours, leading zero") << day << "010:00:00";
        // Twelve and thirteen digits of hours stand side by side, so a change in the number of
        // digits accepted shows up here. The expected outcome comes from parse_duration, not from
        // this table.
        QTest::newRow("twelve-digit hours") << day << "999999999999:59:59";
        QTest::newRow("thirteen-digit hours") << day << "1000000000000:00:00";
        QTest::newRow("minutes past 59") << day << "01:60:00";
        QTest::newRow("one-digit seconds") << day << "01:30:0";
        QTest::newRow("a sign") << day << "+1:30:00";
        QTest::newRow("a blank first") << day << " 1:30:00";
        QTest::newRow("letters") << day << "una hora";
        QTest::newRow("not a day and not a duration") << "ahir"
                                                      << "1:2:3";
    }

    // The table carries no expected result for counting. It is worked out from day_month and
    // parse_duration, so the lists have to agree with these two functions whatever they accept.
    void storedTextsReadBackExactly()
    {
        QFETCH(QString, dia);
        QFETCH(QString, temps);
        ReviewDb db;
        db.addDay(dia, temps);
        db.addSession(dia, QStringLiteral("Alfa"), temps);
        const std::optional<qint64> seconds = parse_duration(temps);
        // Both halves are needed: the row "ahir" with 01:30:00 has a good duration, but its day is
        // no day text, so it does not count.
        const bool counted = day_month(dia).has_value() && seconds.has_value();
        for (const ListedRows &rows :
             {read_daily_totals(QString()), read_project_sessions(QStringLiteral("Alfa"), QString())}) {
            QCOMPARE(rows.size(), size_t(1));
            QCOMPARE(rows[0].dia, dia);
            QCOMPARE(rows[0].temps, temps);
            QCOMPARE(rows[0].counted, counted);
            // A row that does not count reports 0 seconds even when its duration could be read:
            // "ahir" with 01:30:00 gives 0, not 5400.
            QCOMPARE(rows[0].seconds, counted ? *seconds : 0);
        }
    }

    // However large or small a row's id or its duration, the list gives back the id and the text stored, and the
    // seconds the text reads as, for the row itself and for the ordinary rows around it.
    void rowsReadBackWhateverTheirSize_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("temps");
        QTest::addColumn<qint64>("seconds");
        const QString time = QStringLiteral("01:30:00");
        QTest::newRow("ordinary") << qint64(7) << time << qint64(5400);
        QTest::newRow("id zero") << qint64(0) << time << qint64(5400);
        QTest::newRow("negative id") << qint64(-3) << time << qint64(5400);
        // The ids just below, at and just above the unsigned 32-bit limit catch an id cut to 32
        // bits, where 4294967296 would become 0.
        QTest::newRow("id 2^32 - 2") << qint64(4294967294) << time << qint64(5400);
        QTest::newRow("id 2^32 - 1") << qint64(4294967295) << time << qint64(5400);
        QTest::newRow("id 2^32") << qint64(4294967296) << time << qint64(5400);
        QTest::newRow("largest id") << std::numeric_limits<qint64>::max() << time << qint64(5400);
        QTest::newRow("smallest id") << std::numeric_limits<qint64>::min() << time << qint64(5400);
        // 298261 h are 1073739600 s, and 37 min 3 s add 2223 s, giving 1073741823. The next row is
        // one second longer and crosses 2^30.
        QTest::newRow("2^30 - 1 seconds") << qint64(7) << "298261:37:03" << qint64(1073741823);
        QTest::newRow("2^30 seconds") << qint64(7) << "298261:37:04" << qint64(1073741824);
        QTest::newRow("2^32 seconds") << qint64(7) << "1193046:28:16" << qint64(4294967296);
        // 999999999999 × 3600 + 3599 = 3599999999999999, which still fits easily in 64 bits.
        QTest::newRow("twelve-digit hours") << qint64(7) << "999999999999:59:59" << qint64(3599999999999999);
    }

    void rowsReadBackWhateverTheirSize()
    {
        QFETCH(qint64, id);
        QFETCH(QString, temps);
        QFETCH(qint64, seconds);
        ReviewDb db;
        // Two ordinary rows beside it in storage order (both after the smallest id, both before the largest).
        const qint64 before = id == std::numeric_limits<qint64>::min() ? id + 2 : id - 1;
        // At the largest id, id + 1 would overflow, so the second neighbour is id - 2, while the
        // first stays at id - 1. The smallest id is treated the other way round. The three ids are
        // therefore distinct in each case.
        const qint64 after = id == std::numeric_limits<qint64>::max() ? id - 2 : id + 1;
        // Keyed by id, with text and seconds as the value, so the comparison at the end does not
        // depend on the order in which the rows are listed.
        QMap<qint64, std::pair<QString, qint64>> stored{{id, {temps, seconds}},
                                                        {before, {QStringLiteral("00:00:01"), 1}},
                                                        {after, {QStringLiteral("00:00:02"), 2}}};
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const QString values = QStringLiteral("%1, '5/3/2024', %2").arg(it.key()).arg(lit(it->first));
            // The three texts go in through one arg() call, which replaces all places in a single
            // pass. Both tables get the same id, day and duration, so the two queries can be held
            // to the same expected map.
            db.sql(QStringLiteral("INSERT INTO tempdia(id, dia, temps) VALUES(%1);"
                                  "INSERT INTO temps(id, dia, projecte, temps) VALUES(%2, 'Alfa', %3);")
                       .arg(values, QString::number(it.key()) + QStringLiteral(", '5/3/2024'"), lit(it->first)));
        }
        for (const ListedRows &rows :
             {read_daily_totals(QString()), read_project_sessions(QStringLiteral("Alfa"), QString())}) {
            // The number of rows is checked before the map is filled, because a map would merge
            // two rows that came back with the same id.
            QCOMPARE(rows.size(), size_t(3));
            QMap<qint64, std::pair<QString, qint64>> read;
            for (const ListedRow &row : rows) {
                QVERIFY(row.counted);
                read.insert(row.id, {row.temps, row.seconds});
            }
            QCOMPARE(read, stored);
            // The two neighbours add 1 s and 2 s to the seconds of the row under test.
            QCOMPARE(sum_durations(rows), seconds + 3);
        }
    }

    // Days held as stored are one day wherever their rows stand, and apart from the day as the program writes it.
    void daysHeldAsStoredCountedOnce()
    {
        ReviewDb db;
        // Rows 0 and 2 share the day text "05/03/2024" with another day between them, and row 3 is
        // the same date without the zeros. The date is not interpreted: unlike texts are unlike
        // days.
        db.addDay(QStringLiteral("05/03/2024"), QStringLiteral("01:00:00"));
        db.addDay(QStringLiteral("6/3/2024"), QStringLiteral("1:00:00"));
        db.addDay(QStringLiteral("05/03/2024"), QStringLiteral("02:00:00"));
        db.addDay(QStringLiteral("5/3/2024"), QStringLiteral("0004:00:00"));
        db.addDay(QStringLiteral("6/3/2024"), QStringLiteral("01:30:00"));
        const ListedRows rows = read_daily_totals(QString());
        // Each day gives its largest row: 2 h for "05/03/2024", 1.5 h for "6/3/2024" and 4 h for
        // "5/3/2024", together 27000 s.
        QCOMPARE(sum_days_once(rows), qint64((2 + 1.5 + 4) * 3600));
        QCOMPARE(sum_days_once(rows, {0, 2}), qint64(2 * 3600));
        // With rows 1 and 3 chosen, "6/3/2024" gives its 1 h and not the 1.5 h of row 4, which is
        // not chosen: 1 h + 4 h = 5 h.
        QCOMPARE(sum_days_once(rows, {1, 3}), qint64(5 * 3600));
    }

    // The rows of one day hold running totals, so adding them up would count the same time more
    // than once. The list shows all of them, while the sum takes the largest of each day.
    void dailyTotals_everyRowListedEachDayCountedOnce()
    {
        ReviewDb db;
        // An older file: one row per Stop, each holding the day's running total.
        db.addDay(QStringLiteral("5/3/2024"), QStringLiteral("01:00:00"));
        db.addDay(QStringLiteral("5/3/2024"), QStringLiteral("03:00:00"));
        db.addDay(QStringLiteral("6/3/2024"), QStringLiteral("25:00:00"));
        db.addDay(QStringLiteral("5/3/2024"), QStringLiteral("02:30:00"));
        db.addDay(QStringLiteral("05/03/2024"), QStringLiteral("00:10:00"));
        // Rows of one day in a row, the larger first.
        db.addDay(QStringLiteral("7/3/2024"), QStringLiteral("04:00:00"));
        // The smaller row comes second, so a sum that took the last row of a day would give 2 h in
        // place of 4 h.
        db.addDay(QStringLiteral("7/3/2024"), QStringLiteral("02:00:00"));
        const ListedRows rows = read_daily_totals(QString());
        QCOMPARE(shown(rows),
                 QStringList({"5/3/2024  01:00:00", "5/3/2024  03:00:00", "6/3/2024  25:00:00", "5/3/2024  02:30:00",
                              "05/03/2024  00:10:00", "7/3/2024  04:00:00", "7/3/2024  02:00:00"}));
        // The seconds belong to the single row: 3 h is 10800 s, whatever the other rows of that
        // day hold.
        QCOMPARE(rows[1].seconds, qint64(10800));
        // 3 h (the largest of 5/3/2024) + 25 h + 10 min ("05/03/2024" is another day text) + 4 h.
        QCOMPARE(sum_days_once(rows), qint64(100800 + 600 + 14400));
        QCOMPARE(sum_days_once(rows, {5, 6}), qint64(14400));
        // Rows 0 and 3 are both of 5/3/2024, with 1 h and 2.5 h. The largest of the chosen rows
        // counts, 9000 s, although the day also has a row of 3 h.
        QCOMPARE(sum_days_once(rows, {0, 3}), qint64(9000));
        // Rows 0 and 2 are of different days, so they add up: 3600 + 90000 = 93600 s.
        QCOMPARE(sum_days_once(rows, {0, 2}), qint64(93600));
        // An empty choice sums to 0. It is not the same as leaving the argument out, which sums
        // the whole list.
        QCOMPARE(sum_days_once(rows, {}), qint64(0));
        // Positions out of range are ignored.
        QCOMPARE(sum_days_once(rows, {2, 9, -1}), qint64(90000));
    }

    // The middle one of three stored rows is bad in its day or its duration. It has to stay
    // visible as stored while adding nothing to a total. A NULL is listed as an empty text.
    void badRows_listedAsStoredNotCounted_data()
    {
        QTest::addColumn<QString>("insert"); // values for (dia, temps)
        QTest::addColumn<QString>("shown");  // the row's day and duration as listed
        QTest::addColumn<bool>("inMarch");   // listed under March too
        QTest::newRow("NULL day") << "NULL, '01:00:00'"
                                  << " 01:00:00" << false;
        QTest::newRow("NULL duration") << "'5/3/2024', NULL"
                                       << "5/3/2024 " << true;
        QTest::newRow("empty duration") << "'5/3/2024', ''"
                                        << "5/3/2024 " << true;
        QTest::newRow("two-field duration") << "'5/3/2024', '01:00'"
                                            << "5/3/2024 01:00" << true;
        QTest::newRow("negative duration") << "'5/3/2024', '-01:00:00'"
                                           << "5/3/2024 -01:00:00" << true;
        QTest::newRow("duration stored as a number") << "'5/3/2024', 3600"
                                                     << "5/3/2024 3600" << true;
        QTest::newRow("day with dashes") << "'2024-03-05', '01:00:00'"
                                         << "2024-03-05 01:00:00" << false;
        // Finding the month and accepting the day are separate steps: the field between the
        // slashes is 3, so the row is listed under March, but "5a" is no day, so the row does not
        // count.
        QTest::newRow("day with a letter, March between its slashes") << "'5a/3/2024', '01:00:00'"
                                                                      << "5a/3/2024 01:00:00" << true;
        QTest::newRow("empty day") << "'', '01:00:00'"
                                   << " 01:00:00" << false;
        // A day without slashes has no month field, so the row appears in the unfiltered list and
        // in no month.
        QTest::newRow("day stored as a number") << "20240305, '01:00:00'"
                                                << "20240305 01:00:00" << false;
    }

    void badRows_listedAsStoredNotCounted()
    {
        QFETCH(QString, insert);
        // This local hides the helper function of the same name within the method, so the rows are
        // put into text by the lambda below.
        QFETCH(QString, shown);
        QFETCH(bool, inMarch);
        ReviewDb db;
        // The good rows around the bad one get ids 1 and 3, which leaves id 2 for the bad row. The
        // log texts checked at the end name that id.
        db.addDay(QStringLiteral("4/3/2024"), QStringLiteral("02:00:00"));
        db.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES(%1);").arg(insert));
        db.addDay(QStringLiteral("6/3/2024"), QStringLiteral("03:00:00"));
        // Copies the rows to the sessions of one project, so the second query meets the same bad
        // row.
        db.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) SELECT dia, 'Alfa', temps FROM tempdia;"));
        auto dayAndTime = [](const ListedRows &rows) {
            QStringList out;
            for (const ListedRow &r : rows) {
                out.append(r.dia + QLatin1Char(' ') + r.temps);
            }
            return out;
        };
        const QStringList all{QStringLiteral("4/3/2024 02:00:00"), shown, QStringLiteral("6/3/2024 03:00:00")};
        // Both good rows are in March, so the filtered list differs from the full one by the bad
        // row alone, and only where that row has no month 3.
        const QStringList march =
            inMarch ? all : QStringList{QStringLiteral("4/3/2024 02:00:00"), QStringLiteral("6/3/2024 03:00:00")};

        const ListedRows daily = read_daily_totals(QString());
        QCOMPARE(dayAndTime(daily), all);
        QCOMPARE(daily[1].counted, false);
        // 2 h and 3 h are 18000 s; the bad row between them adds nothing.
        QCOMPARE(sum_days_once(daily), qint64(18000));
        QCOMPARE(sum_days_once(daily, {0, 1}), qint64(7200));
        QCOMPARE(count_left_out(daily), qint64(1));
        // Like the sums, the count of rows left out looks at the chosen positions alone: 0 and 2
        // are the good rows, while 1 is the bad one.
        QCOMPARE(count_left_out(daily, {0, 2}), qint64(0));
        QCOMPARE(count_left_out(daily, {1, 2}), qint64(1));
        QCOMPARE(dayAndTime(read_daily_totals(QStringLiteral("3"))), march);

        const ListedRows sessions = read_project_sessions(QStringLiteral("Alfa"), QString());
        QCOMPARE(dayAndTime(sessions), all);
        QCOMPARE(sum_durations(sessions), qint64(18000));
        QCOMPARE(sum_durations(sessions, {1}), qint64(0));
        QCOMPARE(count_left_out(sessions), qint64(1));
        QCOMPARE(dayAndTime(read_project_sessions(QStringLiteral("Alfa"), QStringLiteral("3"))), march);

        const QStringList lines = db.logLines();
        // Four reads were made above: days and sessions, each with and without the month. A read
        // reports the bad row when it lists it, so a row outside March is reported by the two
        // unfiltered reads.
        const int readsWithTheRow = inMarch ? 4 : 2;
        QCOMPARE(
            lines.filter(QStringLiteral("Files de tempdia sense comptar per dia o temps no vàlid: 1 (id 2)")).size() +
                lines.filter(QStringLiteral("Files de temps sense comptar per dia o temps no vàlid: 1 (id 2)")).size(),
            readsWithTheRow);
        // The total of error lines equals the number of reports, so the sums and counts made in
        // between have written no errors of their own.
        QCOMPARE(lines.filter(QStringLiteral(" - ERROR - ")).size(), readsWithTheRow);
    }

    // A read that leaves out many rows writes one line with their number and the first ten ids,
    // followed by "..." for the rest. The log does not grow with the number of bad rows.
    void badRows_manyNamedOnce()
    {
        ReviewDb db;
        // One transaction holds the twelve inserts, so they are stored together and get the ids 1
        // to 12 expected in the log line.
        QString sql = QStringLiteral("BEGIN;");
        for (int i = 0; i < 12; ++i) {
            sql += QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', 'x');");
        }
        db.sql(sql + QStringLiteral("COMMIT;"));
        const ListedRows rows = read_daily_totals(QString());
        QCOMPARE(rows.size(), size_t(12));
        QCOMPARE(count_left_out(rows), qint64(12));
        QCOMPARE(sum_days_once(rows), qint64(0));
        const QStringList lines = db.logLines();
        // The single line comes from the read; counting the rows left out and summing them add
        // none.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines[0].endsWith(QStringLiteral(
                "Files de tempdia sense comptar per dia o temps no vàlid: 12 (id 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)")),
            qPrintable(lines[0]));
    }

    // 999999999 h 59 min 59 s are 3599999999999 s, and three of them make 10799999999997. The rows
    // are on different days because the daily sum would otherwise take just one of them.
    void sums_are64Bit()
    {
        ReviewDb db;
        for (const char *day : {"1/3/2024", "2/3/2024", "3/3/2024"}) {
            db.addDay(QString::fromLatin1(day), QStringLiteral("999999999:59:59"));
            db.addSession(QString::fromLatin1(day), QStringLiteral("Alfa"), QStringLiteral("999999999:59:59"));
        }
        QCOMPARE(sum_days_once(read_daily_totals(QString())), qint64(10799999999997));
        QCOMPARE(sum_durations(read_project_sessions(QStringLiteral("Alfa"), QString())), qint64(10799999999997));
    }

    // --- one project's sessions -----------------------------------------------------------------------------

    void projectSessions_byNameAndMonth_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("mes");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("all months") << "Alfa"
                                    << ""
                                    << QStringList{"13/3/2024", "3/12/2024", "11/1/2024", "1/11/2024", "2/3/2023"};
        QTest::newRow("March: 13/3 and 2/3 of another year, not 3/12") << "Alfa"
                                                                       << "3" << QStringList{"13/3/2024", "2/3/2023"};
        QTest::newRow("January: 11/1, not 1/11") << "Alfa"
                                                 << "1" << QStringList{"11/1/2024"};
        QTest::newRow("November") << "Alfa"
                                  << "11" << QStringList{"1/11/2024"};
        // "alfa" and "Alfa" are two projects: the name is compared with its letter case.
        QTest::newRow("letter case counts") << "alfa"
                                            << "" << QStringList{"20/3/2024"};
        QTest::newRow("no such project") << "ALFA"
                                         << "" << QStringList{};
        // No stored project is called "Alf%", so the result is empty. Matching by pattern would
        // list the sessions of "Alfa".
        QTest::newRow("a wildcard in the name is a character") << "Alf%"
                                                               << "" << QStringList{};
        // A project with exactly this name is stored, and its one session is found. If the quote
        // ended the text inside the statement, the condition would hold for all sessions.
        QTest::newRow("a quote in the name is a character") << "Alfa' OR '1'='1"
                                                            << "" << QStringList{"9/9/2024"};
        // An empty project gives an empty list, unlike an empty month, which means all months.
        QTest::newRow("empty name: nothing chosen") << ""
                                                    << "" << QStringList{};
    }

    // Seven sessions of three project names are stored: five of "Alfa" and one each of "alfa" and
    // the name with quotes. The results follow storage order.
    void projectSessions_byNameAndMonth()
    {
        QFETCH(QString, project);
        QFETCH(QString, mes);
        QFETCH(QStringList, listed);
        ReviewDb db;
        db.addSession(QStringLiteral("13/3/2024"), QStringLiteral("Alfa"), QStringLiteral("01:00:00"));
        db.addSession(QStringLiteral("3/12/2024"), QStringLiteral("Alfa"), QStringLiteral("01:00:00"));
        db.addSession(QStringLiteral("20/3/2024"), QStringLiteral("alfa"), QStringLiteral("01:00:00"));
        db.addSession(QStringLiteral("11/1/2024"), QStringLiteral("Alfa"), QStringLiteral("01:00:00"));
        db.addSession(QStringLiteral("1/11/2024"), QStringLiteral("Alfa"), QStringLiteral("01:00:00"));
        db.addSession(QStringLiteral("9/9/2024"), QStringLiteral("Alfa' OR '1'='1"), QStringLiteral("01:00:00"));
        db.addSession(QStringLiteral("2/3/2023"), QStringLiteral("Alfa"), QStringLiteral("01:00:00"));
        QCOMPARE(days(read_project_sessions(project, mes)), listed);
    }

    // Sessions are separate stretches of time, so two on the same day both add to the sum, unlike
    // the rows of the daily totals: 90000 + 3600 + 30 = 93630 s.
    void projectSessions_everySessionCounts()
    {
        ReviewDb db;
        db.addSession(QStringLiteral("5/3/2024"), QStringLiteral("Alfa"), QStringLiteral("25:00:00"));
        db.addSession(QStringLiteral("5/3/2024"), QStringLiteral("Alfa"), QStringLiteral("01:00:00"));
        db.addSession(QStringLiteral("6/3/2024"), QStringLiteral("Alfa"), QStringLiteral("00:00:30"));
        const ListedRows rows = read_project_sessions(QStringLiteral("Alfa"), QString());
        QCOMPARE(shown(rows),
                 QStringList({"5/3/2024 Alfa 25:00:00", "5/3/2024 Alfa 01:00:00", "6/3/2024 Alfa 00:00:30"}));
        QCOMPARE(sum_durations(rows), qint64(93630));
        QCOMPARE(sum_durations(rows, {0}), qint64(90000));
        QCOMPARE(sum_durations(rows, {1, 2}), qint64(3630));
    }

    void noDatabase_failsToTheCaller()
    {
        ReviewDb db;
        // Removes the folder that holds the database. The result is checked because the calls
        // below would find a working database if it had stayed.
        QVERIFY(QDir(db.dir.file(QStringLiteral("bd"))).removeRecursively());
        // A missing database has to reach the caller as a DbError. An empty list would look the
        // same as a file without rows.
        QVERIFY_THROWS_EXCEPTION(DbError, read_daily_totals(QString()));
        QVERIFY_THROWS_EXCEPTION(DbError, read_project_sessions(QStringLiteral("Alfa"), QString()));
        QVERIFY_THROWS_EXCEPTION(DbError, read_projects());
        // Writing fails in the same way and does not quietly start a new database.
        QVERIFY_THROWS_EXCEPTION(DbError, add_project(QStringLiteral("Alfa")));
    }

    // --- the project list -----------------------------------------------------------------------------------

    void projects_orderedByteWise()
    {
        ReviewDb db;
        // The insertion order gives the ids: alfa 1, Zeta 2, Àrea 3, Beta 4.
        for (const char *name : {"alfa", "Zeta", "Àrea", "Beta"}) {
            add_project(QString::fromUtf8(name));
        }
        const std::vector<ProjectRow> rows = read_projects();
        // The order follows the bytes of the UTF-8 text: B is 0x42, Z is 0x5A, a is 0x61 and À
        // begins with 0xC3. Capitals therefore come before small letters, and accented letters
        // after both.
        QCOMPARE(names(rows), QStringList({"Beta", "Zeta", "alfa", "Àrea"}));
        // Beta is listed first but was added last, so id 4 shows that the id travels with its name
        // through the sorting.
        QCOMPARE(rows[0].id, qint64(4));
        QCOMPARE(read_project_names(), QStringList({"Beta", "Zeta", "alfa", "Àrea"}));
    }

    void addProject_storedExactly_data()
    {
        QTest::addColumn<QString>("name");
        // A name of blanks alone is stored too: add_project neither trims nor refuses it, so a
        // rule about blank names belongs to its caller.
        QTest::newRow("spaces only") << "   ";
        QTest::newRow("spaces around") << "  Alfa  ";
        QTest::newRow("apostrophe") << "L'Hospitalet";
        QTest::newRow("quotes") << "El \"gran\" projecte";
        // The quote and the statement after it have to end up as characters of the name, with the
        // table still there to be read.
        QTest::newRow("statement text") << "x'); DROP TABLE projectes; --";
        QTest::newRow("accents") << "Àrea ç ñ";
    }

    void addProject_storedExactly()
    {
        QFETCH(QString, name);
        ReviewDb db;
        add_project(name);
        // hex() shows every byte, so blanks around the name cannot hide.
        QCOMPARE(db.sql(QStringLiteral("SELECT id, hex(nom) FROM projectes;")),
                 QStringList{QStringLiteral("1|") + QString::fromLatin1(name.toUtf8().toHex().toUpper())});
    }

    void deleteProject_onlyWhileIdAndNameMatch()
    {
        ReviewDb db;
        // The three rows get the ids 1 (Alfa), 2 (Beta) and 3 (no name), which the calls below
        // refer to.
        db.sql(QStringLiteral("INSERT INTO projectes(nom) VALUES('Alfa'), ('Beta'), (NULL);"));
        db.addSession(QStringLiteral("5/3/2024"), QStringLiteral("Alfa"), QStringLiteral("01:00:00"));

        // The id now names another project (the file was replaced since it was listed).
        QVERIFY(!delete_project(2, QStringLiteral("Alfa")));
        // No value stands for a NULL name. Row 1 has a name, so the pair does not match and
        // nothing is deleted.
        QVERIFY(!delete_project(1, std::nullopt));
        // An empty name is not a NULL name, so row 3 stays.
        QVERIFY(!delete_project(3, QStringLiteral("")));
        // Counting the rows checks that the refused calls changed nothing, beyond their returning
        // false.
        QCOMPARE(db.sql(QStringLiteral("SELECT count(*) FROM projectes;")), QStringList{"3"});

        QVERIFY(delete_project(1, QStringLiteral("Alfa")));
        // In SQL a comparison with = against NULL is not true, so deleting the row without a name
        // depends on a comparison that treats two NULLs as equal.
        QVERIFY(delete_project(3, std::nullopt));
        // The same call as two lines above now returns false, because the row is gone. The result
        // tells whether a row was deleted.
        QVERIFY(!delete_project(1, QStringLiteral("Alfa")));
        QCOMPARE(db.sql(QStringLiteral("SELECT id, nom FROM projectes;")), QStringList{"2|Beta"});
        // The project's records stay.
        QCOMPARE(db.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps;")),
                 QStringList{"5/3/2024|Alfa|01:00:00"});
    }

    void projectNames_leaveOutNull()
    {
        ReviewDb db;
        db.sql(QStringLiteral("INSERT INTO projectes(nom) VALUES(NULL), ('Beta'), ('Beta'), ('');"));
        // The NULL is left out, but the empty name and the repeated one stay. The list of names is
        // therefore neither unique nor free of empty texts.
        QCOMPARE(read_project_names(), QStringList({"", "Beta", "Beta"}));
        // The full list keeps the NULL row, so it can be shown and deleted. NULL sorts first,
        // before the empty text.
        QCOMPARE(names(read_projects()), QStringList({"<NULL>", "", "Beta", "Beta"}));
    }

    // --- the tables' model ----------------------------------------------------------------------------------

    void model_passesTheModelTester()
    {
        TableModel model({{QStringLiteral("Data"), Qt::AlignCenter}, {QStringLiteral("Projecte"), Qt::AlignLeft}});
        // The tester follows the model's signals until the end of the method and reports a broken
        // model rule as a test failure. It therefore also watches the removals and resets below,
        // where the signals have to fit the change made.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        // The cells come as one flat list, row after row. With two columns, cell (1, 1) is at
        // position 1 × 2 + 1 = 3, which is "Beta".
        model.setRows({"5/3/2024", "Alfa", "6/3/2024", "Beta", "7/3/2024", "Gamma"});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("Beta"));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Data"));
        // A column declared with horizontal alignment alone is also centred vertically;
        // AlignCenter already includes both directions.
        QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));
        // Row 3 is one past the end. The model answers with an empty QVariant there.
        QVERIFY(!model.data(model.index(3, 0)).isValid());
        // A cell has no rows beneath it. A table model has to answer 0 for a valid parent, or
        // views would take it for a tree.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QVERIFY(model.removeRows(1, 1));
        QCOMPARE(removed.size(), 1);
        // With Beta removed, Gamma moves up from row 2 to row 1.
        QCOMPARE(model.cell(1, 1), QStringLiteral("Gamma"));
        // Two rows are left, so row 2 is out of range. The call refuses and returns false instead
        // of removing what it can.
        QVERIFY(!model.removeRows(2, 1));
        QVERIFY(!model.removeRows(-1, 1));

        // A partial last row is dropped.
        model.setRows({"a", "b", "c"});
        // Three cells in two columns make one full row; the "c" left over is not shown.
        QCOMPARE(model.rowCount(), 1);
        model.clear();
        QCOMPARE(model.rowCount(), 0);

        // Rows held elsewhere, read when shown; they replace the vector's rows and are replaced by new ones.
        const QStringList held{"1/3/2024", "2/3/2024", "3/3/2024", "4/3/2024"};
        model.setRows({"x", "y"});
        // Created after setRows, so the one reset counted below is that of setSource.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // The function reads held by reference each time a cell is asked for, so held has to live
        // for as long as the model may call it. The model keeps the row count it is given and does
        // not ask the function for it.
        model.setSource(int(held.size()), [&held](int row, int column) {
            return column == 0 ? held.at(row) : QStringLiteral("P%1").arg(row);
        });
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.cell(3, 0), QStringLiteral("4/3/2024"));
        QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("P2"));
        QVERIFY(!model.data(model.index(4, 0)).isValid());
        // Outside the rows, cell returns an empty text without calling the function, whose
        // held.at(4) would be out of range.
        QCOMPARE(model.cell(4, 0), QString());
        // Rows read through a function belong to someone else, so the model refuses to remove them
        // and the count stays at 4.
        QVERIFY(!model.removeRows(0, 1));
        QCOMPARE(model.rowCount(), 4);
        // Rows set directly take the place of the function, and the count drops from 4 to 1.
        model.setRows({"a", "b"});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.cell(0, 1), QStringLiteral("b"));
        // Without a function there is nothing to read the cells from, so the count of 3 is not
        // taken over and the model ends up empty.
        model.setSource(3, {});
        QCOMPARE(model.rowCount(), 0);
    }
};

// Starts the tests with a QCoreApplication and no window system, so they also run without a
// display. A test that needs a widget cannot be added here.
QTEST_GUILESS_MAIN(TestReviewLogic)
#include "tst_review_logic.moc"
