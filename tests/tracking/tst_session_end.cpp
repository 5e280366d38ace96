// What the main window writes when a session ends and when the day changes under it, without a window, against a
// real database file: the rows, the day's total, and the checkpoint that keeps a session the database refused.

#include "log_reader.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include "shell/log.h"
#include "shell/variables.h"
#include "tracking/session_end.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
QStringList rows(const QString &db, const QString &statement)
{
    const QString out = sqlite3_or_reason(db, statement);
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}
} // namespace

class TestSessionEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<WorkDir> m_dir;

  private slots:
    void init()
    {
        m_dir = std::make_unique<WorkDir>();
        QDir(m_dir->path()).mkpath(QStringLiteral("bd"));
        variables().crea = true;
        logger().close();
        QVERIFY(logger().open(m_dir->file(QStringLiteral("logs"))));
        Connexio::crear_base_de_datos(Connexio().db_path);
    }
    void cleanup()
    {
        Connexio::accept_file();
        logger().close();
        m_dir.reset();
    }

    void endedSession_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("sessions");
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<QString>("left_to_store");
        QTest::newRow("the database takes it")
            << false << QStringList{QStringLiteral("5/3/2024|Alfa|00:01:30")}
            << QStringList{QStringLiteral("5/3/2024|00:02:30")} << QStringLiteral("00:02:30");
        // The checkpoint keeps the session for the next start: no total this run writes may count it as well.
        QTest::newRow("the database refuses it")
            << true << QStringList() << QStringList() << QStringLiteral("00:01:00");
    }

    void endedSession()
    {
        QFETCH(bool, refused);
        QFETCH(QStringList, sessions);
        QFETCH(QStringList, totals);
        QFETCH(QString, left_to_store);
        const Connexio db;
        DayTotals day(QDate(2024, 3, 5));
        QVERIFY(day.take_stored(stored_day_total(QStringLiteral("00:01:00"))));
        day.session_begins();
        for (int i = 0; i < 90; ++i) {
            day.count(1.0);
        }
        SessionCheckpoint checkpoint;
        QVERIFY(checkpoint.write(QStringLiteral("Alfa"), day.dia(), 60.0));
        if (refused) {
            Connexio::refuse_file(QStringLiteral("not a database"));
        }

        const EndedSession ended = record_ended_session(db, day, checkpoint, QStringLiteral("Alfa"), 90.0, true);

        Connexio::accept_file();
        QCOMPARE(ended.result.session_stored, !refused);
        QCOMPARE(rows(db.db_path, QStringLiteral("SELECT dia, projecte, temps FROM temps")), sessions);
        QCOMPARE(rows(db.db_path, QStringLiteral("SELECT dia, temps FROM tempdia")), totals);
        QCOMPARE(day.text_to_store(), std::optional<QString>(left_to_store));
        QCOMPARE(QFile::exists(checkpoint.path()), refused);
        // The checkpoint took the session's last seconds: nothing of it is told as lost.
        QVERIFY(!ended.unkept);
        if (refused) {
            const CheckpointFile kept = read_checkpoint(checkpoint.path());
            QVERIFY(kept.data);
            QCOMPARE(kept.data->segons, qint64(90));
            QCOMPARE(kept.data->dia, QStringLiteral("5/3/2024"));
        }
    }

    void dayChangeGivesTheEndedDayItsPart()
    {
        const Connexio db;
        DayTotals day(QDate(2024, 3, 5));
        QVERIFY(day.take_stored(stored_day_total(std::nullopt)));
        day.session_begins();
        for (int i = 0; i < 100; ++i) {
            day.count(1.0);
        }
        SessionCheckpoint checkpoint;
        QVERIFY(checkpoint.write(QStringLiteral("Alfa"), day.dia(), 100.0));
        const std::optional<DayChange> change =
            day.follow(QDateTime(QDate(2024, 3, 6), QTime(0, 0, 40)), std::optional<double>(100.0));
        QVERIFY(change && change->session_before);

        record_day_change(db, day, *change, checkpoint, QStringLiteral("Alfa"), 100.0);

        // The part before midnight is recorded under the day that ended, with that day's total.
        const QString part = duration_text(*change->session_before);
        QCOMPARE(rows(db.db_path, QStringLiteral("SELECT dia, projecte, temps FROM temps")),
                 QStringList{QStringLiteral("5/3/2024|Alfa|") + part});
        QCOMPARE(rows(db.db_path, QStringLiteral("SELECT dia FROM tempdia")), QStringList{QStringLiteral("5/3/2024")});
        // The running session's checkpoint follows the new day with the rest of the session.
        const CheckpointFile running = read_checkpoint(checkpoint.path());
        QVERIFY(running.data);
        QCOMPARE(running.data->dia, QStringLiteral("6/3/2024"));
        QCOMPARE(running.data->segons + *change->session_before, qint64(100));
    }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "tst_session_end.moc"
