// The inactivity watch without a window: how the counter follows the pointer and when the threshold is reached.

#include "shell/variables.h"
#include "tracking/auto_stop.h"

#include <QTest>

#include <stdexcept>

class TestAutoStop : public QObject
{
    Q_OBJECT

  private slots:
    void counterFollowsThePointer()
    {
        // Starts away from 0 so that the reset on the first look shows.
        int counter = 7;
        std::optional<QPoint> pos;
        std::optional<QPoint> previous;
        // The first look always counts as a movement.
        QVERIFY(see_pointer(counter, pos, previous, QPoint(10, 10)));
        QCOMPARE(counter, 0);
        QVERIFY(!see_pointer(counter, pos, previous, QPoint(10, 10)));
        QVERIFY(!see_pointer(counter, pos, previous, QPoint(10, 10)));
        // Two looks at an unmoved pointer add one each: 0, 1, 2.
        QCOMPARE(counter, 2);
        QVERIFY(see_pointer(counter, pos, previous, QPoint(11, 10)));
        QCOMPARE(counter, 0);
        QCOMPARE(previous, std::optional<QPoint>(QPoint(11, 10)));
    }

    // Input since the previous look, as the system's idle time tells it, starts the count again.
    void idleTimeSeesInput_data()
    {
        QTest::addColumn<qint64>("idle");
        QTest::addColumn<qint64>("since");
        QTest::addColumn<bool>("input");
        QTest::newRow("a key a moment ago") << qint64(120) << qint64(1000) << true;
        QTest::newRow("a key just after the last look") << qint64(990) << qint64(1000) << true;
        // The comparison is strict: 990 against 1000 is input, 1000 against 1000 is not.
        QTest::newRow("nothing since the last look") << qint64(1000) << qint64(1000) << false;
        QTest::newRow("away for a minute") << qint64(60000) << qint64(1000) << false;
        // A tick that came late (the UI thread was busy) still sees what came in between.
        QTest::newRow("a key during a late tick's wait") << qint64(4000) << qint64(6000) << true;
        QTest::newRow("before a late tick's wait") << qint64(6500) << qint64(6000) << false;
        // Looks closer than one period apart still see a period's input.
        QTest::newRow("looks close together") << qint64(500) << qint64(3) << true;
        // A bare "idle < since" would take -1 for fresh input, so negative values need their own
        // check.
        QTest::newRow("a broken idle time") << qint64(-1) << qint64(1000) << false;
    }

    void idleTimeSeesInput()
    {
        QFETCH(qint64, idle);
        QFETCH(qint64, since);
        QFETCH(bool, input);
        int counter = 4;
        QCOMPARE(see_idle_time(counter, idle, since), input);
        // Without input the counter stays at 4 rather than rising; counting up is left to
        // see_pointer.
        QCOMPARE(counter, input ? 0 : 4);
    }

    void threshold_data()
    {
        QTest::addColumn<std::optional<QString>>("threshold");
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("expected"); // "yes", "no", "off" or "fails"
        QTest::newRow("off") << std::optional<QString>(QStringLiteral("0")) << 0 << "off";
        QTest::newRow("reached") << std::optional<QString>(QStringLiteral("5")) << 5 << "yes";
        QTest::newRow("not yet") << std::optional<QString>(QStringLiteral("5")) << 4 << "no";
        QTest::newRow("past it waits for a movement") << std::optional<QString>(QStringLiteral("5")) << 6 << "no";
        QTest::newRow("blanks around") << std::optional<QString>(QStringLiteral(" 5 ")) << 5 << "yes";
        // Whatever reads as zero is off: a threshold of zero would stop each session at its first movement.
        QTest::newRow("two zeros") << std::optional<QString>(QStringLiteral("00")) << 0 << "off";
        QTest::newRow("plus zero") << std::optional<QString>(QStringLiteral("+0")) << 0 << "off";
        QTest::newRow("minus zero") << std::optional<QString>(QStringLiteral("-0")) << 0 << "off";
        QTest::newRow("blanks around zero") << std::optional<QString>(QStringLiteral(" 0 ")) << 0 << "off";
        QTest::newRow("a tab and a line end") << std::optional<QString>(QStringLiteral("\t0\r\n")) << 0 << "off";
        QTest::newRow("zero as a fraction") << std::optional<QString>(QStringLiteral("0.0")) << 0 << "fails";
        QTest::newRow("zero and letters") << std::optional<QString>(QStringLiteral("0s")) << 0 << "fails";
        QTest::newRow("ten is not zero") << std::optional<QString>(QStringLiteral("10")) << 10 << "yes";
        QTest::newRow("negative never") << std::optional<QString>(QStringLiteral("-5")) << 5 << "no";
        QTest::newRow("fraction") << std::optional<QString>(QStringLiteral("2.5")) << 2 << "fails";
        QTest::newRow("letters") << std::optional<QString>(QStringLiteral("cinc")) << 5 << "fails";
        QTest::newRow("empty") << std::optional<QString>(QString()) << 0 << "fails";
        QTest::newRow("no value") << std::optional<QString>() << 0 << "fails";
    }

    void threshold()
    {
        QFETCH(std::optional<QString>, threshold);
        QFETCH(int, counter);
        QFETCH(QString, expected);
        QCOMPARE(auto_stop_off(threshold), expected == QLatin1String("off"));
        if (expected == QLatin1String("off")) {
            return;
        }
        if (expected == QLatin1String("fails")) {
            QVERIFY_THROWS_EXCEPTION(ConfigError, auto_stop_reached(counter, threshold));
            return;
        }
        QCOMPARE(auto_stop_reached(counter, threshold), expected == QLatin1String("yes"));
    }
};

QTEST_GUILESS_MAIN(TestAutoStop)
#include "tst_auto_stop.moc"
