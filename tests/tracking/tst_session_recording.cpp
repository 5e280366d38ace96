// What Stop and the exit write, without a window, against a real database file; failures are reported, not hidden.

#include "log_reader.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include "shell/log.h"
#include "shell/variables.h"
#include "tracking/session_recording.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

// These tests call record_session_rows on a database file in a temporary folder and read the
// tables back with SQL statements of their own. The writer's result has two separate answers:
// saved, and session_stored, which decides whether the session's checkpoint may go. The cases
// cover a normal write, a day's total that is withheld, a session row that is refused, and a
// database that cannot be opened. Qt Test runs init() and cleanup() around each data row, so no
// row sees the tables or the log of another.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
QStringList query_rows(const QString &db, const QString &statement)
{
    const QString out = sqlite3_or_reason(db, statement);
    // Splitting an empty string gives a list with one empty string in it, which would not equal
    // the empty list expected when a table has no rows.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

QString log_text()
{
    return LogReader().text();
}
} // namespace

class TestSessionRecording : public QObject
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
    }
    void cleanup()
    {
        // The log file lies in the work folder, so the logger lets go of it before the folder's
        // object is destroyed.
        logger().close();
        m_dir.reset();
    }

    void recordsTotalThenSession_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("sessions");
        QTest::newRow("a project") << QStringLiteral("Alfa") << QStringList{QStringLiteral("5/3/2024|Alfa|01:02:03")};
        QTest::newRow("the project named No") << QStringLiteral("No") << QStringList();
        // Only "No" itself is the no-project: other spellings are projects of their own.
        QTest::newRow("a project named no")
            << QStringLiteral("no") << QStringList{QStringLiteral("5/3/2024|no|01:02:03")};
        QTest::newRow("a project named NO")
            << QStringLiteral("NO") << QStringList{QStringLiteral("5/3/2024|NO|01:02:03")};
        // The space must survive both the comparison with "No" and the storing: a trimmed name
        // would give no row at all, or a row without the space.
        QTest::newRow("a project named No with a space")
            << QStringLiteral("No ") << QStringList{QStringLiteral("5/3/2024|No |01:02:03")};
    }

    // No table is created here first, so the recording has to work on a database that has none
    // yet.
    void recordsTotalThenSession()
    {
        QFETCH(QString, project);
        QFETCH(QStringList, sessions);
        const Connexio db;
        const RecordResult result = record_session_rows(
            db, {QStringLiteral("5/3/2024"), project, QStringLiteral("01:02:03"), QStringLiteral("02:00:00")});
        QVERIFY(result.saved);
        // This holds for the project "No" as well, although no row is written for it: there is
        // nothing of that session left to store.
        QVERIFY(result.session_stored);
        // A second Stop the same day replaces the day's total instead of adding a row.
        QVERIFY(
            try_store_daily_total(db, QStringLiteral("5/3/2024"), QStringLiteral("03:00:00"), QStringLiteral("x: ")));
        QCOMPARE(query_rows(db.db_path, QStringLiteral("SELECT dia, projecte, temps FROM temps")), sessions);
        // The second total stands alone: 02:00:00 followed by 03:00:00 leaves one row with
        // 03:00:00, not two rows and not a sum of 05:00:00.
        QCOMPARE(query_rows(db.db_path, QStringLiteral("SELECT dia, temps FROM tempdia")),
                 QStringList{QStringLiteral("5/3/2024|03:00:00")});
    }

    // A missing total (nullopt) means the caller has none that may be written. The session's row
    // is stored all the same, and saved is false because the day's total was left as it was.
    void totalThatMustNotBeWrittenIsNotSaved()
    {
        const Connexio db;
        // Only tempdia is made here, with a total that must survive. The temps table is missing,
        // so the session's row also depends on the write making its table.
        query_rows(db.db_path, QStringLiteral("CREATE TABLE tempdia(id integer PRIMARY KEY, dia text, temps text);"
                                              "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '05:00:00')"));
        const RecordResult result = record_session_rows(
            db, {QStringLiteral("5/3/2024"), QStringLiteral("Alfa"), QStringLiteral("00:00:09"), std::nullopt});
        QVERIFY(!result.saved);
        // The session's own row is there: its checkpoint may go.
        QVERIFY(result.session_stored);
        QCOMPARE(query_rows(db.db_path, QStringLiteral("SELECT temps FROM tempdia")),
                 QStringList{QStringLiteral("05:00:00")});
        QCOMPARE(query_rows(db.db_path, QStringLiteral("SELECT projecte, temps FROM temps")),
                 QStringList{QStringLiteral("Alfa|00:00:09")});
    }

    void totalAndSessionAreWrittenTogether()
    {
        // The session row cannot be written: the day's total must not count it either.
        const Connexio db;
        // The trigger refuses inserts into temps only, so a total written on its own would
        // succeed. That is what lets the test tell one joint write from two separate ones.
        query_rows(
            db.db_path,
            QStringLiteral("CREATE TABLE temps(id integer PRIMARY KEY, dia text, projecte text, temps text);"
                           "CREATE TABLE tempdia(id integer PRIMARY KEY, dia text, temps text);"
                           "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00');"
                           "CREATE TRIGGER refuse BEFORE INSERT ON temps BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        const RecordResult result = record_session_rows(db, {QStringLiteral("5/3/2024"), QStringLiteral("Alfa"),
                                                             QStringLiteral("00:00:09"), QStringLiteral("01:00:09")});
        QVERIFY(!result.saved);
        QVERIFY(!result.session_stored);
        // Had the total stayed at 01:00:09 while the checkpoint kept the same 9 seconds, storing
        // the session later would count them twice and give 01:00:18.
        QCOMPARE(query_rows(db.db_path, QStringLiteral("SELECT temps FROM tempdia")),
                 QStringList{QStringLiteral("01:00:00")});
        QCOMPARE(query_rows(db.db_path, QStringLiteral("SELECT count(*) FROM temps")),
                 QStringList{QStringLiteral("0")});
    }

    void failedWritesAreReportedAndLogged_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<std::optional<QString>>("daily");
        QTest::addColumn<QStringList>("lines");
        // Only the start of each log line is given, since what follows it is the reason for the
        // failure.
        const QString total = QStringLiteral("ERROR - Error guardant tempdia: ");
        const QString session = QStringLiteral("ERROR - Error guardant temps projecte: ");
        QTest::newRow("a project and the total")
            << QStringLiteral("Alfa") << std::optional<QString>(QStringLiteral("00:00:09"))
            << QStringList{total, session};
        QTest::newRow("a project without the total")
            << QStringLiteral("Alfa") << std::optional<QString>() << QStringList{session};
        QTest::newRow("the project No") << QStringLiteral("No") << std::optional<QString>(QStringLiteral("00:00:09"))
                                        << QStringList{total};
        // Neither row was asked for, so no line is expected, yet both results must still be false
        // when the database cannot be opened.
        QTest::newRow("the project No without the total")
            << QStringLiteral("No") << std::optional<QString>() << QStringList();
    }

    void failedWritesAreReportedAndLogged()
    {
        QFETCH(QString, project);
        QFETCH(std::optional<QString>, daily);
        QFETCH(QStringList, lines);
        // A folder where the database file should be: nothing can be opened.
        const Connexio db;
        QVERIFY(QDir(m_dir->path()).mkpath(db.db_path));
        const RecordResult result =
            record_session_rows(db, {QStringLiteral("5/3/2024"), project, QStringLiteral("00:00:09"), daily});
        QVERIFY(!result.saved);
        // Nothing of the session is stored: its checkpoint must stay.
        QVERIFY(!result.session_stored);
        const QString log = log_text();
        for (const QString &line : lines) {
            QVERIFY2(log.contains(line), qPrintable(log));
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionRecording)
#include "tst_session_recording.moc"
