// The time database against real files: creation, partial and damaged files, the tracking operations, the daily
// total, the transaction scope, locks held by another process, and the day and duration texts.

#include "db/db_manager.h"
#include "db_fixture.h"
#include "log_reader.h"
#include "shell/log.h"
#include "shell/variables.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <source_location>
#include <thread>

namespace {

// The statements as the engine keeps them in sqlite_master (it drops "IF NOT EXISTS").
const QString kTempsSql =
    QStringLiteral("CREATE TABLE `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text)");
const QString kTempdiaSql =
    QStringLiteral("CREATE TABLE `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text)");
// Tests list the three texts as temps, tempdia, projectes, because schema() returns statements by
// rowid and so in creation order. The comparison is exact: a changed blank, quote or column type
// in the real statement fails it.
const QString kProjectesSql = QStringLiteral("CREATE TABLE `projectes`(`id` integer PRIMARY KEY, `nom` text)");

// Repeats a 32-byte line until 4096 bytes are reached, which is 128 lines. The content matters
// more than the size: an SQLite file starts with a fixed header text, and these bytes do not match
// it, whereas an empty file would be accepted as a new database.
QByteArray notADatabase()
{
    QByteArray bytes;
    while (bytes.size() < 4096) {
        bytes += "these are notes, not a database\n";
    }
    return bytes;
}

// Counts how often connections of this process wait for a lock held elsewhere. The engine's busy handler sleeps
// between its tries through the file system layer; this layer is the engine's own default one with that one call
// wrapped, made the default for the whole run.
class LockWaitWatch
{
  public:
    static void install()
    {
        // The engine keeps the pointer it is given, not a copy, so the structure has to be static
        // and outlive the connections. The copy inherits the other calls of the default layer, and
        // only the name and xSleep differ.
        static sqlite3_vfs watched = [] {
            // Has to run before the registration below. Looked up afterwards, the default would be
            // the wrapper itself, and sleep() would call itself without end.
            s_real = sqlite3_vfs_find(nullptr);
            sqlite3_vfs copy = *s_real;
            copy.zName = "veltrum-test-lock-waits";
            copy.xSleep = &LockWaitWatch::sleep;
            return copy;
        }();
        // The 1 makes this the default layer, used by connections that name no other. A connection
        // opened earlier keeps the layer it was opened with, so this has to precede the ones to be
        // watched.
        sqlite3_vfs_register(&watched, 1);
    }
    static int waits() { return s_waits.load(); }

  private:
    // Counts before sleeping, so a thread polling waits() sees the wait while it is still going
    // on. The wrapped call gets s_real, its own layer object, in place of the wrapper passed in.
    static int sleep(sqlite3_vfs *, int microseconds)
    {
        ++s_waits;
        return s_real->xSleep(s_real, microseconds);
    }
    static inline sqlite3_vfs *s_real = nullptr;
    // Atomic because the sleep happens on the thread that runs the operation while the test's main
    // thread reads the count. It is never reset, so a test compares it with a value taken
    // beforehand.
    static inline std::atomic<int> s_waits{0};
};

// A file that cannot be opened reads as empty. The callers compare with the non-empty
// notADatabase() bytes, so a file that has vanished fails the comparison too.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test drives Connexio in process and then inspects the file through the command-line tool, a
// separate process that sees only what was committed. Where a slot has a twin ending in _data, Qt
// Test runs it once per row of that twin. The state tests share is the crea flag, the log and the
// fixture, which init() prepares again before each row.
class TestDbManager : public QObject
{
    Q_OBJECT

  private:
    DbFixture m_db;
    LogReader m_log;

    // Connexio reaches the same file through its relative path bd/veltrumbd.db; this form is for
    // the tool and the direct file checks.
    QString dbFile() const { return m_db.file(QStringLiteral("bd/veltrumbd.db")); }

    // Runs SQL through the sqlite3 command-line tool; its output, trimmed. A tool that does not start, does not
    // finish or ends with a non-zero status fails the running test at the caller's line, with its stderr.
    static QString sqlite3(const QString &file, const QString &sql,
                           std::source_location where = std::source_location::current())
    {
        // The default argument is evaluated where sqlite3() is called, so it has to be handed on
        // for a failure to name the test's own line.
        return sqlite3_text(file, sql, 0, where);
    }

    // Splitting at line breaks gives one entry per table as long as each stored statement is a
    // single line. Rowid order in sqlite_master shows the order of creation.
    QStringList schema() const
    {
        return sqlite3(dbFile(), QStringLiteral("SELECT sql FROM sqlite_master ORDER BY rowid;"))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The log lines written since the current test began.
    QStringList newLogLines() const { return m_log.lines(); }

  private slots:
    void initTestCase()
    {
        m_db.start_run();
        LockWaitWatch::install();
        // Confirms that the wrapper really is the default. Without it waits() would stay at zero
        // and the lock tests would blame the operation for not waiting.
        QCOMPARE(QByteArray(sqlite3_vfs_find(nullptr)->zName), QByteArray("veltrum-test-lock-waits"));
    }

    void init()
    {
        m_db.start_case(DbFixture::Folders::Bd);
        // The flag belongs to the whole process, and a first successful connection clears it. Left
        // over from an earlier test, a false value would make the next connection skip the work it
        // does for a first use.
        variables().crea = true;
        // Comes last, so lines logged while the case is being set up are not counted by
        // newLogLines().
        m_log.mark();
    }

    void cleanup() { m_db.end_case(); }

    void pathIsFolderAndFileName()
    {
        const Connexio db;
        QCOMPARE(db.nom_bd, QStringLiteral("veltrumbd.db"));
        QCOMPARE(db.db_path, QDir::toNativeSeparators(QStringLiteral("bd/veltrumbd.db")));
    }

    void freshFile_threeEmptyTablesAndNoLogLine()
    {
        // Reading the projects is enough to bring the file and its tables into being; no separate
        // set-up call is needed.
        QVERIFY(Connexio().get_projects().isEmpty());

        QCOMPARE(schema(), QStringList({kTempsSql, kTempdiaSql, kProjectesSql}));
        // The helper fails the test on a non-zero exit status, which a missing table would cause,
        // so empty output here means three tables that exist and hold no rows.
        QCOMPARE(
            sqlite3(dbFile(), QStringLiteral("SELECT * FROM temps; SELECT * FROM tempdia; SELECT * FROM projectes;")),
            QString());
        QCOMPARE(newLogLines(), QStringList());
        QVERIFY(!variables().crea);
    }

    // The two rows leave out opposite tables. The extra columns color and nota would be lost if an
    // existing table were dropped and made again in the standard form, so they reveal such a
    // rebuild.
    void partialFile_missingTablesAddedExistingUntouched_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("projects");

        QTest::newRow("projectes only, with an extra column")
            << QStringLiteral("CREATE TABLE projectes(id integer primary key, nom text, color text NOT NULL);"
                              "INSERT INTO projectes(nom, color) VALUES('Alfa', 'red');")
            << QStringList{QStringLiteral("Alfa")};
        QTest::newRow("temps and tempdia, no projectes")
            << QStringLiteral(
                   "CREATE TABLE `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text, nota);"
                   "CREATE TABLE tempdia(id integer PRIMARY KEY, dia text, temps text);"
                   "INSERT INTO temps(dia, projecte, temps, nota) VALUES('5/3/2024', 'Alfa', '01:00:00', 'x');"
                   "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00');")
            << QStringList();
    }

    void partialFile_missingTablesAddedExistingUntouched()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, projects);
        sqlite3(dbFile(), setup);
        // Every table and row the file held, as the tool writes them out.
        QStringList before = sqlite3(dbFile(), QStringLiteral(".dump")).split(QLatin1Char('\n'));
        before.removeIf([](const QString &line) {
            return !line.startsWith(QLatin1String("CREATE")) && !line.startsWith(QLatin1String("INSERT"));
        });
        // With an empty list the loop below would check nothing and the test would pass without
        // proof.
        QVERIFY(!before.isEmpty());

        QCOMPARE(Connexio().get_projects(), projects);

        const QString after = sqlite3(dbFile(), QStringLiteral(".dump"));
        // Looks for each old line inside the new dump instead of comparing the dumps, since the
        // added tables make the new one longer.
        for (const QString &line : before) {
            QVERIFY2(after.contains(line), qPrintable(line));
        }
        // Sorted by name because creation order differs between the rows: in the first, projectes
        // is there before the other two.
        const QString names = sqlite3(dbFile(), QStringLiteral("SELECT name FROM sqlite_master ORDER BY name;"));
        QCOMPARE(names, QStringLiteral("projectes\ntempdia\ntemps"));
        QCOMPARE(newLogLines(), QStringList());
    }

    // By the second save the first use is long past and crea no longer asks for creation, so the
    // missing file itself has to be noticed. Writing on through a handle to the deleted file would
    // leave nothing at the path.
    void fileDeletedWhileRunning_recreatedAndOperationRuns()
    {
        const Connexio db;
        db.save_daily_time(QStringLiteral("5/3/2024"), QStringLiteral("01:00:00"));
        QVERIFY(QFile::remove(dbFile()));

        db.save_project_time(QStringLiteral("5/3/2024"), QStringLiteral("Alfa"), QStringLiteral("00:10:00"));

        QCOMPARE(schema(), QStringList({kTempsSql, kTempdiaSql, kProjectesSql}));
        // The second query adds no text, so the output is the new temps row alone: tempdia exists
        // again, and the total saved before the deletion is gone with the old file.
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("SELECT dia, projecte, temps FROM temps; SELECT * FROM tempdia;")),
                 QStringLiteral("5/3/2024|Alfa|00:10:00"));
        QCOMPARE(newLogLines(), QStringList());
    }

    // The numbers are the case labels of runOperation(), and the lock test uses 0, 1 and 4 with
    // the same meaning. A new operation needs a row here and a case there.
    void operations_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("get_projects") << 0;
        QTest::newRow("save_daily_time") << 1;
        QTest::newRow("save_project_time") << 2;
        QTest::newRow("load_daily_total") << 3;
        QTest::newRow("store_daily_total") << 4;
    }

    // Discards what the two reads return, because its callers look only at whether the operation
    // throws and what it logs.
    static void runOperation(int operation)
    {
        const Connexio db;
        const QString day = QStringLiteral("5/3/2024");
        const QString time = QStringLiteral("00:01:00");
        switch (operation) {
        case 0:
            db.get_projects();
            break;
        case 1:
            db.save_daily_time(day, time);
            break;
        case 2:
            db.save_project_time(day, QStringLiteral("Alfa"), time);
            break;
        case 3:
            db.load_daily_total(day);
            break;
        case 4:
            db.store_daily_total(day, time);
            break;
        }
    }

    // Qt Test finds the rows by the test's name plus _data, so each test sharing the operations
    // needs its own forwarding slot.
    void missingFolder_logsBothLinesAndThrows_data() { operations_data(); }
    void missingFolder_logsBothLinesAndThrows()
    {
        QFETCH(int, operation);
        // Removes the folder and not just the file: SQLite can create a missing file but not a
        // missing directory, so the open itself fails.
        QVERIFY(QDir(QStringLiteral("bd")).removeRecursively());

        QVERIFY_THROWS_EXCEPTION(DbError, runOperation(operation));

        const QStringList lines = newLogLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(QStringLiteral(" - ERROR - Error al crear la base de datos: ")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(QStringLiteral(" - ERROR - Error de connexió a SQLite: ")), qPrintable(lines[1]));
        QVERIFY2(!lines[1].endsWith(QStringLiteral("SQLite: ")), "the engine's message follows");
        // A failed operation must not create the folder by itself, and crea has to stay set so
        // that a later attempt still counts as the first use.
        QVERIFY(!QFileInfo::exists(QStringLiteral("bd")));
        QVERIFY(variables().crea);
    }

    void notADatabaseAtStart_everyConnectionFailsAndFileKept_data() { operations_data(); }
    // Here crea is still true, so connecting includes the table work, which reads the file and
    // finds the wrong header. The failure therefore shows at the connection, unlike in the test
    // that swaps the file after a first success.
    void notADatabaseAtStart_everyConnectionFailsAndFileKept()
    {
        QFETCH(int, operation);
        m_db.work().write(QStringLiteral("bd/veltrumbd.db"), notADatabase());

        // A failed direct connection gives back a handle that tests false, while the operations
        // turn the same failure into a DbError.
        QVERIFY(!Connexio().sqlite_conection());
        QVERIFY_THROWS_EXCEPTION(DbError, runOperation(operation));
        QVERIFY(!Connexio().sqlite_conection());

        const QStringList lines = newLogLines();
        // One line for each attempt: the connection before, the operation, and the connection
        // after. The third shows that a failure does not change how the next attempt ends.
        QCOMPARE(lines.size(), 3);
        for (const QString &line : lines) {
            QVERIFY2(line.endsWith(QStringLiteral(" - ERROR - Error de connexió a SQLite: file is not a database")),
                     qPrintable(line));
        }
        QVERIFY(variables().crea);
        QCOMPARE(readFile(dbFile()), notADatabase());
    }

    void replacedAfterFirstConnection_connectionsOpenStatementsFail_data() { operations_data(); }
    // SQLite does not read the header when it opens a file, only when a statement first needs the
    // content. With crea already cleared, connecting runs nothing that would notice the damage, so
    // the error appears in the operation's own statement.
    void replacedAfterFirstConnection_connectionsOpenStatementsFail()
    {
        QFETCH(int, operation);
        QVERIFY(Connexio().sqlite_conection());
        QVERIFY(!variables().crea);
        QVERIFY(QFile::remove(dbFile()));
        m_db.work().write(QStringLiteral("bd/veltrumbd.db"), notADatabase());

        QVERIFY(Connexio().sqlite_conection());
        try {
            runOperation(operation);
            QFAIL("the operation did not fail");
        } catch (const DbError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("file is not a database"));
        }
        // A failed statement is reported through the exception alone; the log lines seen in the
        // two tests above belong to failed connections.
        QCOMPARE(newLogLines(), QStringList());
        QCOMPARE(readFile(dbFile()), notADatabase());
    }

    // Bytes decide the order: capitals come before small letters, so Zeta precedes alfa, and À
    // starts with byte C3 in UTF-8, after all ASCII letters. Both alfa rows are kept.
    void projects_byteWiseOrderAndDuplicates()
    {
        // Creates the tables first, since the tool's INSERT needs projectes to exist.
        Connexio().sqlite_conection();
        sqlite3(dbFile(),
                QStringLiteral("INSERT INTO projectes(nom) VALUES('alfa'),('Zeta'),('Àrea'),('Beta'),('alfa');"));

        QCOMPARE(Connexio().get_projects(),
                 QStringList({QStringLiteral("Beta"), QStringLiteral("Zeta"), QStringLiteral("alfa"),
                              QStringLiteral("alfa"), QStringLiteral("Àrea")}));
    }

    void saves_storeValuesAsGiven()
    {
        const Connexio db;
        const QString day = QStringLiteral("5/3/2024");
        // Pasted into the SQL text, the quote would end the literal and the rest would run as a
        // statement. Read back unchanged, with temps still there, the name shows it was passed as
        // a value.
        const QString project = QStringLiteral("O'Brien'); DROP TABLE temps; --");
        db.save_daily_time(day, QStringLiteral("03:00:00"));
        db.save_project_time(day, project, QStringLiteral("100:00:00"));
        db.save_project_time(day, QStringLiteral("Àrea"), QStringLiteral("00:00:59"));

        QCOMPARE(sqlite3(dbFile(), QStringLiteral("SELECT id, dia, projecte, temps FROM temps ORDER BY id;")),
                 QStringLiteral("1|5/3/2024|O'Brien'); DROP TABLE temps; --|100:00:00\n2|5/3/2024|Àrea|00:00:59"));
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("SELECT id, dia, temps FROM tempdia;")),
                 QStringLiteral("1|5/3/2024|03:00:00"));
    }

    // Days are matched as text. Rows 1 and 3 hold 5/3/2024 and both become 02:00:00, while
    // 05/03/2024 in row 4 is another text and stays. No row holds 7/3/2024, so it is inserted as
    // id 5, even with a zero duration.
    void dailyTotal_storeUpdatesAllRowsOfTheDayOrInserts()
    {
        Connexio().sqlite_conection();
        sqlite3(dbFile(),
                QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '00:10:00'),"
                               "('6/3/2024', '00:20:00'), ('5/3/2024', '00:30:00'), ('05/03/2024', '00:40:00');"));
        const Connexio db;

        db.store_daily_total(QStringLiteral("5/3/2024"), QStringLiteral("02:00:00"));
        db.store_daily_total(QStringLiteral("7/3/2024"), QStringLiteral("00:00:00"));

        QCOMPARE(sqlite3(dbFile(), QStringLiteral("SELECT id, dia, temps FROM tempdia ORDER BY id;")),
                 QStringLiteral("1|5/3/2024|02:00:00\n2|6/3/2024|00:20:00\n3|5/3/2024|02:00:00\n"
                                "4|05/03/2024|00:40:00\n5|7/3/2024|00:00:00"));
    }

    // Id 7 is inserted first, yet id 2 supplies the answer, so insertion order does not decide. Id
    // 1 is lower still but its day is written differently. A day without a row gives no value,
    // which is distinct from a stored 00:00:00.
    void dailyTotal_loadTakesLowestId()
    {
        Connexio().sqlite_conection();
        sqlite3(dbFile(), QStringLiteral("INSERT INTO tempdia(id, dia, temps) VALUES(7, '5/3/2024', '00:50:00'),"
                                         "(2, '5/3/2024', '25:10:00'), (1, '05/03/2024', '00:40:00');"));
        const Connexio db;

        QCOMPARE(db.load_daily_total(QStringLiteral("5/3/2024")), std::optional<QString>(QStringLiteral("25:10:00")));
        QCOMPARE(db.load_daily_total(QStringLiteral("6/3/2024")), std::optional<QString>());
    }

    void transactionScope_failureLeavesNothingWritten_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("statement that cannot be prepared") << QStringLiteral("INSERT INTO nowhere VALUES(1)");
        // The first insert in the body takes id 1 in the empty table, so this one breaks the
        // primary key after rows have already been written.
        QTest::newRow("constraint") << QStringLiteral("INSERT INTO tempdia(id, dia, temps) VALUES(1, 'x', 'y')");
        // A marker that the body recognises, not SQL to run.
        QTest::newRow("file full") << QStringLiteral("<full>");
        QTest::newRow("caller's own failure") << QString();
    }

    void transactionScope_failureLeavesNothingWritten()
    {
        QFETCH(QString, failing);
        // The handle has to live to the end of the test, because db is a reference into it and is
        // used again after the failure.
        SqliteHandle connection = Connexio().sqlite_conection();
        QVERIFY(connection);
        SQLite::Database &db = *connection;

        // Writes to two tables before failing, so the rollback has work to undo in both.
        auto body = [&] {
            db.exec("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00')");
            db.exec("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00')");
            if (failing == QLatin1String("<full>")) {
                // Caps the file at its present size, so the next large row cannot fit.
                db.exec("PRAGMA max_page_count = " + std::to_string(db.execAndGet("PRAGMA page_count").getInt()));
                SQLite::Statement big(db, "INSERT INTO projectes(nom) VALUES(?)");
                big.bind(1, std::string(1 << 20, 'x'));
                big.exec();
            } else if (!failing.isEmpty()) {
                db.exec(failing.toStdString());
            }
            // Reached when no statement has thrown. It stands for an error in the caller's own
            // code, which must undo the rows just as an SQL error does.
            throw std::runtime_error("the caller gave up");
        };
        // Expects the common base class, since the rows fail with different types: SQLiteCpp's
        // exception or the plain runtime_error above.
        QVERIFY_THROWS_EXCEPTION(std::exception, in_transaction(db, body));

        QCOMPARE(
            sqlite3(dbFile(), QStringLiteral("SELECT * FROM tempdia; SELECT * FROM temps; SELECT * FROM projectes;")),
            QString());
        // The connection is out of the failed transaction and a new scope commits.
        in_transaction(db, [&] { db.exec("INSERT INTO projectes(nom) VALUES('Beta')"); });
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("SELECT id, nom FROM projectes;")), QStringLiteral("1|Beta"));
    }

    void lockHeldByAnotherProcess_operationWaitsForIt_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("expected");
        // The other process adds rows inside its exclusive transaction: seeing them proves the operation ran after
        // the lock was released.
        QTest::newRow("save_daily_time") << 1 << QStringLiteral("1|5/3/2024|00:01:00\n2|5/3/2024|00:02:00|");
        // A single row shows that the update found the holder's committed row. Run before the
        // holder, the operation would have seen no row for the day and inserted its own.
        QTest::newRow("store_daily_total") << 4 << QStringLiteral("1|5/3/2024|00:02:00|");
        QTest::newRow("get_projects") << 0 << QStringLiteral("1|5/3/2024|00:01:00|Gamma");
    }

    void lockHeldByAnotherProcess_operationWaitsForIt()
    {
        QFETCH(int, operation);
        QFETCH(QString, expected);
        // The holder inserts into tables that must already exist, and the first-use work is done
        // here, so the worker meets the lock in its ordinary path.
        Connexio().sqlite_conection();

        // With SQLite's rollback journal an exclusive transaction keeps out readers as well as
        // writers, which the get_projects row depends on.
        SqliteLock holder(dbFile(), "BEGIN EXCLUSIVE;\n"
                                    "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '00:01:00');\n"
                                    "INSERT INTO projectes(nom) VALUES('Gamma');");
        QVERIFY(holder.held());

        // Shared with the worker, which may outlive this function if it never comes back.
        struct Outcome {
            // Set as the worker's last act. The main thread reads failure and projects, which are
            // not atomic, only after it has seen this flag.
            std::atomic<bool> done{false};
            QString failure;
            QStringList projects;
        };
        const auto outcome = std::make_shared<Outcome>();
        // The counter runs over the whole process, so the value before the worker starts is needed
        // to recognise a new wait.
        const int waitsBefore = LockWaitWatch::waits();
        // From here until the join or detach no QVERIFY or QCOMPARE may stand: they return on
        // failure, and destroying a std::thread that is still joinable terminates the process.
        // Results are therefore kept in variables and checked later. An exception leaving the
        // worker would also terminate it, hence both catch blocks.
        std::thread worker([outcome, operation] {
            try {
                const Connexio db;
                if (operation == 0) {
                    outcome->projects = db.get_projects();
                } else if (operation == 1) {
                    db.save_daily_time(QStringLiteral("5/3/2024"), QStringLiteral("00:02:00"));
                } else {
                    db.store_daily_total(QStringLiteral("5/3/2024"), QStringLiteral("00:02:00"));
                }
            } catch (const std::exception &e) {
                outcome->failure = QString::fromUtf8(e.what());
            } catch (...) {
                outcome->failure = QStringLiteral("a failure that is not an exception");
            }
            outcome->done = true;
        });
        // The operation runs into the lock and waits for it: the engine's busy handler sleeps between its tries.
        const bool metTheLock =
            QTest::qWaitFor([&] { return LockWaitWatch::waits() > waitsBefore || outcome->done; }, 10000);
        // Has to be read before the release; afterwards a finished worker proves nothing about
        // waiting.
        const bool doneWhileLocked = outcome->done;
        const bool holderFinished = holder.release();
        const bool workerDone = QTest::qWaitFor([&] { return outcome->done.load(); }, 20000);
        if (workerDone) {
            worker.join();
        } else {
            // Joining a worker that never returns would hang the whole run. Detached, it still
            // owns a share of the outcome, so it does not write into freed memory.
            worker.detach();
        }
        QVERIFY2(workerDone, "the operation did not come back once the lock was released");
        // Checked before the waiting, so an engine error is shown as itself. The wait loop also
        // ends when the worker finishes early, which is why the next check needs both conditions.
        QCOMPARE(outcome->failure, QString());
        QVERIFY2(metTheLock && !doneWhileLocked, "the operation did not wait for the lock");
        QVERIFY(holderFinished);
        const QStringList projects = outcome->projects;

        const QString rows = sqlite3(dbFile(), QStringLiteral("SELECT id, dia, temps FROM tempdia ORDER BY id;")) +
                             QLatin1Char('|') + projects.join(QLatin1Char(','));
        QCOMPARE(rows, expected);
        QCOMPARE(newLogLines(), QStringList());
    }

    // Each thread has its own Connexio, its own day and its own slot in failures, so they share
    // just the file and the process-wide state. The test shows that racing to create the tables
    // loses none of the 4 * 10 = 40 rows.
    void concurrentFirstUse_everyWriteLands()
    {
        // Several threads find the file missing and crea set at once, as the start-up workers may.
        constexpr int kThreads = 4;
        constexpr int kRows = 10; // one digit: the rows hold "00:00:00" to "00:00:09"
        QStringList failures[kThreads];
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            // Takes t by value because the loop goes on changing it; failures can be a reference
            // because the threads are joined before it goes out of scope.
            threads.emplace_back([t, &failures] {
                const Connexio db;
                for (int r = 0; r < kRows; ++r) {
                    // Catching inside the loop records the error and lets the thread try its
                    // remaining rows.
                    try {
                        db.save_daily_time(QStringLiteral("%1/1/2024").arg(t + 1), QStringLiteral("00:00:0%1").arg(r));
                    } catch (const std::exception &e) {
                        failures[t].append(QString::fromUtf8(e.what()));
                    }
                }
            });
        }
        // Joins before the first comparison, since a failing one returns from the function and the
        // vector must not then hold running threads.
        for (std::thread &thread : threads) {
            thread.join();
        }

        QStringList expected;
        for (int t = 0; t < kThreads; ++t) {
            QCOMPARE(failures[t], QStringList());
            for (int r = 0; r < kRows; ++r) {
                expected.append(QStringLiteral("%1/1/2024|00:00:0%2").arg(t + 1).arg(r));
            }
        }
        // Sorting by text matches the order in which expected was built, because the day number (1
        // to 4) and the seconds (0 to 9) are single digits.
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("SELECT dia, temps FROM tempdia ORDER BY dia, temps;")),
                 expected.join(QLatin1Char('\n')));
        QCOMPARE(schema(), QStringList({kTempsSql, kTempdiaSql, kProjectesSql}));
        QCOMPARE(newLogLines(), QStringList());
    }

    void dayText_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no leading zeros") << QDate(2024, 3, 5) << QStringLiteral("5/3/2024");
        QTest::newRow("two-digit day and month") << QDate(2024, 12, 25) << QStringLiteral("25/12/2024");
        QTest::newRow("first of the year") << QDate(2000, 1, 1) << QStringLiteral("1/1/2000");
        QTest::newRow("leap day") << QDate(2024, 2, 29) << QStringLiteral("29/2/2024");
        QTest::newRow("invalid date") << QDate() << QString();
    }

    // The exact form matters because rows are found by this text: 5/3/2024 and 05/03/2024 count as
    // different days in the table.
    void dayText()
    {
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(day_text(date), expected);
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00");
        QTest::newRow("59 s") << qint64(59) << QStringLiteral("00:00:59");
        QTest::newRow("one minute") << qint64(60) << QStringLiteral("00:01:00");
        QTest::newRow("just under an hour") << qint64(3599) << QStringLiteral("00:59:59");
        // 25 * 3600 + 180 = 90180 seconds. Hours go past 24 without turning into days.
        QTest::newRow("25 h 3 min") << qint64(25 * 3600 + 180) << QStringLiteral("25:03:00");
        QTest::newRow("100 h") << qint64(100 * 3600) << QStringLiteral("100:00:00");
        QTest::newRow("negative counts as zero") << qint64(-5) << QStringLiteral("00:00:00");
    }

    void durationText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(duration_text(seconds), expected);
        // Parsing the text has to give the seconds back. Negative input is written as zero, so for
        // -5 the expected value is max(-5, 0) = 0.
        QCOMPARE(parse_duration(expected), std::optional<qint64>(std::max<qint64>(seconds, 0)));
    }

    // The one rule every reader uses (start-up load, checkpoint recovery, review windows, reports): hours of any
    // number of digits, minutes and seconds of two digits below 60, nothing else.
    void parseDuration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("seconds");
        // 25 * 3600 + 10 * 60 = 90600.
        QTest::newRow("stored total") << QStringLiteral("25:10:00") << true << qint64(90600);
        QTest::newRow("zero") << QStringLiteral("00:00:00") << true << qint64(0);
        QTest::newRow("three-digit hours") << QStringLiteral("100:00:00") << true << qint64(360000);
        QTest::newRow("one-digit hours") << QStringLiteral("1:02:03") << true << qint64(3723);
        QTest::newRow("hours with leading zeros") << QStringLiteral("0000000001:00:00") << true << qint64(3600);
        QTest::newRow("nine-digit hours") << QStringLiteral("999999999:00:00") << true << qint64(3599999996400);
        // The total, 1234567890 * 3600, is far beyond 32 bits, so the sum has to be done in 64.
        QTest::newRow("ten-digit hours") << QStringLiteral("1234567890:00:00") << true << qint64(4444444404000);
        QTest::newRow("59:59 is the last minute and second") << QStringLiteral("00:59:59") << true << qint64(3599);
        QTest::newRow("single-digit minutes and seconds") << QStringLiteral("1:2:3") << false << qint64(0);
        QTest::newRow("minutes past 59") << QStringLiteral("0:75:00") << false << qint64(0);
        QTest::newRow("seconds past 59") << QStringLiteral("00:00:60") << false << qint64(0);
        QTest::newRow("three-digit minutes") << QStringLiteral("00:001:00") << false << qint64(0);
        QTest::newRow("blanks around fields") << QStringLiteral(" 1 :\t2: 3 ") << false << qint64(0);
        QTest::newRow("blank after the seconds") << QStringLiteral("01:00:00 ") << false << qint64(0);
        QTest::newRow("signs") << QStringLiteral("+1:-1:00") << false << qint64(0);
        QTest::newRow("negative hours") << QStringLiteral("-1:00:00") << false << qint64(0);
        QTest::newRow("plus sign") << QStringLiteral("+1:00:00") << false << qint64(0);
        QTest::newRow("negative minutes") << QStringLiteral("1:-5:00") << false << qint64(0);
        QTest::newRow("two fields") << QStringLiteral("1:2") << false << qint64(0);
        QTest::newRow("four fields") << QStringLiteral("1:2:3:4") << false << qint64(0);
        QTest::newRow("four fields of two digits") << QStringLiteral("01:00:00:00") << false << qint64(0);
        QTest::newRow("letters") << QStringLiteral("a:b:c") << false << qint64(0);
        QTest::newRow("decimal") << QStringLiteral("1.5:00:00") << false << qint64(0);
        QTest::newRow("empty fields") << QStringLiteral("::") << false << qint64(0);
        QTest::newRow("no hours") << QStringLiteral(":00:00") << false << qint64(0);
        QTest::newRow("empty minutes") << QStringLiteral("01::00") << false << qint64(0);
        QTest::newRow("seconds only") << QStringLiteral("3600") << false << qint64(0);
        QTest::newRow("empty") << QString() << false << qint64(0);
        QTest::newRow("sign alone") << QStringLiteral("-:00:00") << false << qint64(0);
        QTest::newRow("blank inside a number") << QStringLiteral("1 0:00:00") << false << qint64(0);
        // Unicode classes this and the full-width form as decimal digits, so a general digit test
        // would let them in; the rule takes ASCII digits alone.
        QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("\u0661:00:00") << false << qint64(0);
        QTest::newRow("full-width digit") << QString::fromUtf8("\uff11:00:00") << false << qint64(0);
        QTest::newRow("too large to count") << QStringLiteral("99999999999999999999:00:00") << false << qint64(0);
        // The hours by themselves still fit in a qint64; multiplying them by 3600 does not. The
        // range has to be checked before the multiplication, as signed overflow is undefined.
        QTest::newRow("hours overflow the total") << QStringLiteral("9223372036854775807:00:00") << false << qint64(0);
        // 2562047788015215 * 3600 = 9223372036854774000, and 30:07 adds 1807, which gives exactly
        // the largest qint64. One second more, or one hour more, must be refused.
        QTest::newRow("largest total") << QStringLiteral("2562047788015215:30:07") << true
                                       << qint64(9223372036854775807LL);
        // Shows that the limit applies to the value and not to the number of digits.
        QTest::newRow("largest total with leading zeros")
            << QStringLiteral("0002562047788015215:30:07") << true << qint64(9223372036854775807LL);
        QTest::newRow("largest total passed by one second")
            << QStringLiteral("2562047788015215:30:08") << false << qint64(0);
        QTest::newRow("largest hours passed by one") << QStringLiteral("2562047788015216:00:00") << false << qint64(0);
    }

    void parseDuration()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, seconds);
        // For invalid texts the seconds column is not used; the zero there is a filler, and the
        // result has to be empty, not zero.
        QCOMPARE(parse_duration(text), valid ? std::optional<qint64>(seconds) : std::optional<qint64>());
    }

    void counterText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << QStringLiteral("00:00:00");
        // Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2. Ordinary
        // rounding away from zero would give 1, 2 and 3.
        QTest::newRow("half to even 0") << 0.5 << QStringLiteral("00:00:00");
        QTest::newRow("half to even 2 from 1.5") << 1.5 << QStringLiteral("00:00:02");
        QTest::newRow("half to even 2 from 2.5") << 2.5 << QStringLiteral("00:00:02");
        QTest::newRow("just below a half") << 2.4999 << QStringLiteral("00:00:02");
        QTest::newRow("just above a half") << 2.5001 << QStringLiteral("00:00:03");
        // Rounding has to come before the split into fields: 3599.6 becomes 3600 and carries to
        // 01:00:00, where rounding the seconds field alone would give 60.
        QTest::newRow("rounds up to the hour") << 3599.6 << QStringLiteral("01:00:00");
        QTest::newRow("100 hours") << 360000.0 << QStringLiteral("100:00:00");
        QTest::newRow("negative") << -3.0 << QStringLiteral("00:00:00");
        // A NaN compares false with any number, so a test for values below zero does not catch it,
        // and converting it to an integer is undefined.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("00:00:00");
    }

    void counterText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(counter_text(seconds), expected);
    }
};

// Starts a QCoreApplication, so the waits with qWaitFor can process events without a display. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestDbManager)
#include "tst_db_manager.moc"
