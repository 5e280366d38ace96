// The duration sum text of the review windows and reports.

#include "review/duration_sum.h"

#include <QTest>

#include <limits>

// Compares the text duration_sum_text gives for a count of seconds with the exact string expected.
// text_data lists the cases and Qt Test calls text once for each, fetching both columns by name.
// The rows cover zero, the step from 86399 to 86400 seconds where a day part appears, the plural,
// and both ends of the 64-bit range.
class TestDurationSum : public QObject
{
    Q_OBJECT

  private slots:
    void text_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");

        QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00:00");
        QTest::newRow("five minutes") << qint64(300) << QStringLiteral("0:05:00");
        QTest::newRow("hours without a leading zero") << qint64(12300) << QStringLiteral("3:25:00");
        QTest::newRow("last second of a day") << qint64(86399) << QStringLiteral("23:59:59");
        QTest::newRow("one day") << qint64(86400) << QStringLiteral("1 day, 0:00:00");
        QTest::newRow("26 hours") << qint64(93600) << QStringLiteral("1 day, 2:00:00");
        QTest::newRow("50 hours") << qint64(180000) << QStringLiteral("2 days, 2:00:00");
        QTest::newRow("beyond 32 bits") << qint64(4320000000) << QStringLiteral("50000 days, 0:00:00");
        // 2^63 - 1 seconds is 106751991167300 days of 86400 seconds plus 55807 seconds, which is
        // 15:30:07.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                                 << QStringLiteral("106751991167300 days, 15:30:07");
        // Durations never sum below zero; a negative sum is written as zero, like a negative counter.
        QTest::newRow("an hour below zero") << qint64(-3600) << QStringLiteral("0:00:00");
        QTest::newRow("two days below zero") << qint64(-172800) << QStringLiteral("0:00:00");
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << QStringLiteral("0:00:00");
    }

    void text()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(duration_sum_text(seconds), text);
    }
};

// This main creates a core application without a GUI, which is enough for a test that opens no
// window.
QTEST_GUILESS_MAIN(TestDurationSum)
#include "tst_duration_sum.moc"
