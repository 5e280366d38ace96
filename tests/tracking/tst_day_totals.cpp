// The day's total as the main window keeps it: the stored total read or not, readable or not, what is shown and
// what may be stored, and the change of day at local midnight with the split of a running session, driven by the
// clock seam.

#include "db/startup_loads.h"
#include "shell/clock.h"
#include "tracking/day_totals.h"

#include <QTest>

#include <ctime>
#include <optional>

// QTest::addColumn() and QFETCH carry column values in a QVariant, so StoredDayTotal has to be a
// known metatype before the tables below use it.
Q_DECLARE_METATYPE(StoredDayTotal)

namespace {

// Lets a table row give a stored total as a plain literal. The result need not be readable:
// read("abc") yields one of kind Unreadable.
StoredDayTotal read(const QString &text)
{
    return stored_day_total(text);
}

// The local time zone for one test: restored when it ends.
class LocalZone
{
  public:
    // The old value is saved in the initializers, before the body overwrites TZ. tzset() then
    // makes the C library take up the new zone.
    explicit LocalZone(const char *zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        // qgetenv() gives an empty array both for an unset and for an empty variable, so m_had
        // decides whether TZ is put back or removed.
        if (m_had) {
            qputenv("TZ", m_old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore TZ a second time, possibly while another zone is meant to be in force.
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

  private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

// Qt Test finds the private slots by name: a function ending in _data fills a table, and the slot
// of the same name runs once per row. An expected optional that should be empty is written in the
// tables as -1 or "-", which value_or() puts in its place when comparing.
class TestDayTotals : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test calls this after every test function and every row, so a time set through Clock does
    // not reach the next one.
    void cleanup() { Clock::reset(); }

    void storedTotalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds"); // -1: cannot be read
        // 1 * 3600 + 2 * 60 + 3 = 3723.
        QTest::newRow("as written") << "01:02:03" << qint64(3723);
        QTest::newRow("fields of one digit") << "1:5:3" << qint64(3903);
        // Hours have no upper limit of 24, since a total is a duration: 25 * 3600 + 10 * 60 =
        // 90600. Minutes and seconds must stay below 60, as the rows further down show.
        QTest::newRow("hours past a day") << "25:10:00" << qint64(90600);
        QTest::newRow("leading zeros") << "0001:005:03" << qint64(3903);
        QTest::newRow("letters") << "abc" << qint64(-1);
        QTest::newRow("letters in fields") << "a:b:c" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("empty fields") << "::" << qint64(-1);
        QTest::newRow("two fields") << "1:2" << qint64(-1);
        QTest::newRow("four fields") << "1:2:3:4" << qint64(-1);
        QTest::newRow("sign") << "-1:00:00" << qint64(-1);
        QTest::newRow("blank") << " 1:00:00" << qint64(-1);
        QTest::newRow("minute of 60") << "00:60:00" << qint64(-1);
        QTest::newRow("second of 60") << "00:00:60" << qint64(-1);
        // U+0661 is the Arabic-Indic digit one, which QChar::isDigit() accepts; the row holds the
        // reader to ASCII digits.
        QTest::newRow("digits of another script") << QStringLiteral("\u0661:02:03") << qint64(-1);
        // 2562047788015216 * 3600 is 9223372036854777600, just above the largest qint64,
        // 9223372036854775807. The text must be refused, not wrapped to a wrong total.
        QTest::newRow("past the 64-bit count") << "2562047788015216:00:00" << qint64(-1);
    }

    // What the start-up takes as the day's stored total: three whole numbers; anything else is kept as unreadable.
    void storedTotalText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        const std::optional<qint64> parsed = read_day_total_text(text);
        // -1 can stand for "no value" because a text with a sign is refused, so no readable total
        // is negative.
        QCOMPARE(parsed.value_or(-1), seconds);
        const StoredDayTotal stored = stored_day_total(text);
        QCOMPARE(stored.kind, seconds < 0 ? StoredDayTotal::Unreadable : StoredDayTotal::Read);
        // The text is kept even when it cannot be read.
        QCOMPARE(stored.text, text);
        // No text at all is Absent, which differs from an empty text: that one is Unreadable.
        QCOMPARE(stored_day_total(std::nullopt).kind, StoredDayTotal::Absent);
    }

    void shownAndStored_data()
    {
        QTest::addColumn<StoredDayTotal>("stored");
        QTest::addColumn<int>("countedBefore"); // seconds counted before the stored total arrived
        QTest::addColumn<int>("countedAfter");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("toStore"); // "-": nothing may be stored
        // With no stored total the day starts from zero and may be stored; only Unknown and
        // Unreadable block storing.
        QTest::newRow("none stored, nothing counted") << stored_day_total(std::nullopt) << 0 << 0 << "00:00:00"
                                                      << "00:00:00";
        // While nothing is counted the stored text comes back unchanged, not rewritten as
        // 01:05:03. The next row counts one second, and 3903 + 1 is then written with two digits
        // per field.
        QTest::newRow("stored text kept as stored") << read("1:5:3") << 0 << 0 << "1:5:3"
                                                    << "1:5:3";
        QTest::newRow("counting goes on from it") << read("1:5:3") << 0 << 1 << "01:05:04"
                                                  << "01:05:04";
        QTest::newRow("counted before it arrived") << read("01:00:00") << 2 << 0 << "01:00:02"
                                                   << "01:00:02";
        // An unreadable total adds nothing to what is shown, and nothing may be stored, so the
        // text it came from is not overwritten.
        QTest::newRow("unreadable: never stored") << read("abc") << 0 << 5 << "00:00:05"
                                                  << "-";
        QTest::newRow("unreadable, counted before") << read("1:2") << 3 << 0 << "00:00:03"
                                                    << "-";
        QTest::newRow("not read yet: never stored") << StoredDayTotal{} << 4 << 0 << "00:00:04"
                                                    << "-";
    }

    void shownAndStored()
    {
        QFETCH(StoredDayTotal, stored);
        QFETCH(int, countedBefore);
        QFETCH(int, countedAfter);
        QFETCH(QString, shown);
        QFETCH(QString, toStore);
        DayTotals day(QDate(2024, 3, 5));
        day.count(countedBefore);
        // take_stored() tells whether the total was accepted; one of kind Unknown is refused and
        // the day goes on waiting.
        QCOMPARE(day.take_stored(stored), stored.kind != StoredDayTotal::Unknown);
        day.count(countedAfter);
        QCOMPARE(day.shown(), shown);
        QCOMPARE(day.text_to_store().value_or(QStringLiteral("-")), toStore);
        // A second arrival changes nothing.
        QVERIFY(!day.take_stored(read("09:00:00")) || stored.kind == StoredDayTotal::Unknown);
        // In an Unknown row the call above was the first real arrival, so 09:00:00 was added and
        // the shown text has rightly changed.
        if (stored.kind != StoredDayTotal::Unknown) {
            QCOMPARE(day.shown(), shown);
        }
    }

    // A session that could not be written is left out of every total stored after it.
    void unstoredSessionLeftOut()
    {
        DayTotals day(QDate(2024, 3, 5));
        QVERIFY(day.take_stored(read("00:10:00")));
        day.count(100);
        // 600 stored + 100 counted = 700 seconds, shown as 00:11:40. The 40 unwritten seconds stay
        // in what is shown but are taken off what is stored: 660, or 00:11:00.
        day.not_stored(40);
        QCOMPARE(day.shown(), QStringLiteral("00:11:40"));
        QCOMPARE(day.text_to_store().value_or(QString()), QStringLiteral("00:11:00"));
        // The change of day must apply the same deduction to the ended day's total, even with no
        // session running.
        const std::optional<DayChange> change = day.follow(QDateTime(QDate(2024, 3, 6), QTime(0, 0, 1)), std::nullopt);
        QVERIFY(change);
        QCOMPARE(change->total.value_or(QString()), QStringLiteral("00:11:00"));
    }

    // The split follows from the session's length and the real seconds since midnight. In the
    // summer time row, 3:30 read as plain clock time would be 12600 seconds, more than the 9002 of
    // the session, and would wrongly leave nothing for the day before.
    void dayChange_data()
    {
        QTest::addColumn<QDateTime>("before");      // the day's moment before the change
        QTest::addColumn<QDateTime>("now");         // the moment the change is seen
        QTest::addColumn<StoredDayTotal>("stored"); // the ended day's stored total
        QTest::addColumn<int>("counted");           // seconds counted on it by this run
        QTest::addColumn<double>("session");        // the running session's seconds; -1: none runs
        QTest::addColumn<qint64>("sessionBefore");  // -1: no split
        QTest::addColumn<QString>("total");         // the ended day's total to store; "-": none
        QTest::addColumn<double>("newCounter");
        QTest::addColumn<bool>("newYear");
        QTest::addColumn<QByteArray>("zone");
        const QDate day(2024, 3, 5);
        const QDateTime late(day, QTime(23, 59, 50));
        const QDateTime after(day.addDays(1), QTime(0, 0, 3));
        QTest::newRow("idle") << late << after << read("01:00:00") << 0 << -1.0 << qint64(-1) << "01:00:00" << 0.0
                              << false << QByteArray();
        QTest::newRow("idle after counting") << late << after << read("01:00:00") << 30 << -1.0 << qint64(-1)
                                             << "01:00:30" << 0.0 << false << QByteArray();
        // Seen 3 seconds after midnight, a session of 10 seconds has 7 before it and 3 after. The
        // ended day keeps 7, the new one starts at 3.
        QTest::newRow("session across midnight") << late << after << stored_day_total(std::nullopt) << 10 << 10.0
                                                 << qint64(7) << "00:00:07" << 3.0 << false << QByteArray();
        // The session's 2 seconds fit within the 3 since midnight, so its earlier part is 0, not
        // -1: a split was made but gave nothing. The 2 seconds already counted leave the ended
        // day's total.
        QTest::newRow("session begun after midnight, seen late")
            << late << after << read("00:05:00") << 2 << 2.0 << qint64(0) << "00:05:00" << 2.0 << false << QByteArray();
        // The session is still split 7 to 3; only the ended day's total is withheld.
        QTest::newRow("unreadable total left as it is")
            << late << after << read("abc") << 10 << 10.0 << qint64(7) << "-" << 3.0 << false << QByteArray();
        QTest::newRow("total not read yet left as it is")
            << late << after << StoredDayTotal{} << 10 << 10.0 << qint64(7) << "-" << 3.0 << false << QByteArray();
        // 10 seconds are far fewer than the eight hours since the last midnight, so the new day
        // gets them all and the ended day none.
        QTest::newRow("seen days later: all of it before")
            << late << QDateTime(day.addDays(3), QTime(8, 0)) << read("00:00:00") << 10 << 10.0 << qint64(0)
            << "00:00:00" << 10.0 << false << QByteArray();
        QTest::newRow("New Year") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58))
                                  << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1)) << stored_day_total(std::nullopt) << 3
                                  << 3.0 << qint64(2) << "00:00:02" << 1.0 << true << QByteArray();
        // The clock goes from 2:00 to 3:00 that night: 3:30 is two and a half hours after midnight.
        QTest::newRow("summer time") << QDateTime(QDate(2027, 3, 27), QTime(23, 59, 58))
                                     << QDateTime(QDate(2027, 3, 28), QTime(3, 30)) << stored_day_total(std::nullopt)
                                     << 9002 << 9002.0 << qint64(2) << "00:00:02" << 9000.0 << false
                                     << QByteArray("Europe/Madrid");
        // The clock goes from 3:00 back to 2:00: 4:00 is five hours after midnight.
        QTest::newRow("winter time") << QDateTime(QDate(2027, 10, 30), QTime(23, 0))
                                     << QDateTime(QDate(2027, 10, 31), QTime(4, 0)) << stored_day_total(std::nullopt)
                                     << 21600 << 21600.0 << qint64(3600) << "01:00:00" << 18000.0 << false
                                     << QByteArray("Europe/Madrid");
    }

    void dayChange()
    {
        QFETCH(QDateTime, before);
        QFETCH(QDateTime, now);
        QFETCH(StoredDayTotal, stored);
        QFETCH(int, counted);
        QFETCH(double, session);
        QFETCH(qint64, sessionBefore);
        QFETCH(QString, total);
        QFETCH(double, newCounter);
        QFETCH(bool, newYear);
        QFETCH(QByteArray, zone);
        // Declared outside the if so that the zone lasts to the end of the test, on a skip or
        // failure too. It is built in place because LocalZone cannot be copied.
        std::optional<LocalZone> local;
        if (!zone.isEmpty()) {
            local.emplace(zone.constData());
            // The two dates lie on either side of a clock change, so their noon offsets must
            // differ. Equal offsets mean that TZ had no effect here, and the expected seconds
            // would not hold.
            if (QDateTime(now.date(), QTime(12, 0)).offsetFromUtc() ==
                QDateTime(before.date(), QTime(12, 0)).offsetFromUtc()) {
                QSKIP("the time zone cannot be set here");
            }
            // The moments are local times of that zone.
            before = QDateTime(before.date(), before.time());
            // The table was filled before TZ was set, so both moments are built again from date
            // and time to get their instants in the new zone.
            now = QDateTime(now.date(), now.time());
        }
        Clock::setNow(before);
        DayTotals day(Clock::now().date());
        // An Unknown total is not handed over, which leaves the day as it is before its total
        // arrives.
        if (stored.kind != StoredDayTotal::Unknown) {
            QVERIFY(day.take_stored(stored));
        }
        day.count(counted);
        const std::optional<double> running = session < 0 ? std::nullopt : std::optional<double>(session);
        // Within the same day follow() reports nothing.
        QVERIFY(!day.follow(Clock::now(), running));

        Clock::setNow(now);
        const std::optional<DayChange> change = day.follow(Clock::now(), running);
        QVERIFY(change);
        QCOMPARE(change->from, before.date());
        QCOMPARE(change->to, now.date());
        QCOMPARE(change->session_before.value_or(-1), sessionBefore);
        QCOMPARE(change->total.value_or(QStringLiteral("-")), total);
        QCOMPARE(change->new_year, newYear);
        // The new day: its stored total not read yet, its counter what the session counted since midnight.
        QCOMPARE(day.day(), now.date());
        // Until the new day's own total arrives nothing may be stored, or the bare counter could
        // replace a larger total already there.
        QVERIFY(!day.known());
        QCOMPARE(day.counter(), newCounter);
        QVERIFY(!day.text_to_store());
        if (running) {
            // session_rest() takes the session's full length and removes the part given to the
            // ended day, for example 10 - 7 = 3.
            QCOMPARE(day.session_rest(session), newCounter);
        }
        // Its stored total adds to what it counted.
        QVERIFY(day.take_stored(read("00:01:00")));
        QCOMPARE(day.counter(), newCounter + 60);
        // A change is reported once; a second call at the same moment finds the day already moved.
        QVERIFY(!day.follow(Clock::now(), running));
    }

    // One session over two midnights: each day gets its part once, and the last day the rest at Stop.
    void sessionOverTwoMidnights()
    {
        Clock::setNow(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 52)));
        DayTotals day(Clock::now().date());
        QVERIFY(day.take_stored(stored_day_total(std::nullopt)));
        day.session_begins();
        double session = 0;
        QList<DayChange> changes;
        // Each step moves the clock, lengthens the session, counts, and only then follows. The
        // second that reaches midnight is thus already counted when the day is split.
        auto run = [&](qint64 seconds) {
            for (qint64 i = 0; i < seconds; ++i) {
                Clock::advance(1);
                session += 1;
                day.count(1);
                if (const std::optional<DayChange> change = day.follow(Clock::now(), session)) {
                    changes.append(*change);
                    // The new day needs its total, here an absent one, before anything can be
                    // stored for it; without this the second change would carry no total.
                    day.take_stored(stored_day_total(std::nullopt));
                }
            }
        };
        // 23:59:52 plus 8 seconds is exactly 00:00:00, so the change comes on the last step with
        // all 8 seconds before midnight.
        run(8); // to midnight
        run(2);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].session_before.value_or(-1), qint64(8));
        QCOMPARE(changes[0].total.value_or(QString()), QStringLiteral("00:00:08"));
        run(86400);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[1].from, QDate(2024, 3, 6));
        // The session is 86408 seconds long at the second midnight. The 8 given to the first day
        // are not given again, which leaves 86400.
        QCOMPARE(changes[1].session_before.value_or(-1), qint64(86400));
        // A full day is written as 24:00:00 and does not wrap to zero.
        QCOMPARE(changes[1].total.value_or(QString()), QStringLiteral("24:00:00"));
        QCOMPARE(day.dia(), QStringLiteral("7/3/2024"));
        QCOMPARE(day.session_rest(session), 2.0);
        QCOMPARE(day.text_to_store().value_or(QString()), QStringLiteral("00:00:02"));
        // The parts add up to the whole: 8 + 86400 recorded and 2 left make 86410.
        QCOMPARE(day.session_recorded() + qint64(day.session_rest(session)), qint64(session));
        // The next session starts afresh.
        day.session_begins();
        // session_begins() clears the recorded part; otherwise the 86408 seconds of the last
        // session would be taken off this one.
        QCOMPARE(day.session_rest(5), 5.0);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDayTotals)
#include "tst_day_totals.moc"
