// The running session's checkpoint on real files: written whole or not at all, read back by an independent JSON
// reader, and recorded at the next start into a real database checked with the sqlite3 tool: once, on its own day,
// in one transaction, and never from a damaged file or while the database is locked.

#include "db_fixture.h"
#include "tracking/checkpoint.h"

#include "db/db_manager.h"

#include "full_disk.h"
#include "log_reader.h"
#include "shell/log.h"
#include "shell/single_instance.h"
#include "shell/variables.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both paths are relative, so the helpers below act on the bd folder under the current directory.
// init() asks the fixture for that folder before each case, so none of them may run earlier.
const QString kDb = QStringLiteral("bd/veltrumbd.db");
const QString kCheckpoint = QStringLiteral("bd/session.checkpoint");

// Runs SQL through the sqlite3 command-line tool on the database; its output lines (a failure's message otherwise).
QStringList run_sqlite(const QString &sql)
{
    // Splitting an empty string would give a list holding one empty string, which would not equal
    // QStringList(); hence the separate branch. An error message comes back as rows, so a
    // comparison that expects no rows fails and shows the reason.
    const QString out = sqlite3_or_reason(kDb, sql);
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

QStringList tempsRows()
{
    // Rows come in id order with the fields joined by the tool's default separator, such as
    // "5/3/2024|Alfa|00:12:34". The id itself is left out, so expected lists need not state it.
    return run_sqlite(QStringLiteral("SELECT dia, projecte, temps FROM temps ORDER BY id"));
}

QStringList tempdiaRows()
{
    // The output has the same "dia|temps" form that makeDatabase() takes, so a test can compare it
    // directly with the rows it put in.
    return run_sqlite(QStringLiteral("SELECT dia, temps FROM tempdia ORDER BY id"));
}

// The database as the program makes it, with the given rows ("dia|temps" and "dia|projecte|temps").
void makeDatabase(const QStringList &tempdia, const QStringList &temps = {})
{
    // Each id is an integer primary key that no insert here sets, so SQLite numbers the rows 1, 2,
    // 3 in the order given. The tests that name "temps_id" 2 depend on this: it is the second row
    // passed in `temps`.
    QString sql =
        QStringLiteral("CREATE TABLE `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text);"
                       "CREATE TABLE `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text);"
                       "CREATE TABLE `projectes`(`id` integer PRIMARY KEY, `nom` text);");
    for (const QString &row : tempdia) {
        const QStringList f = row.split(QLatin1Char('|'));
        // The fields go into the SQL text unescaped, so a row given here must not hold a quote,
        // and a "|" inside a value would shift the fields. Names beyond that need an insert of
        // their own, as in the zero byte test.
        sql += QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('%1', '%2');").arg(f[0], f[1]);
    }
    for (const QString &row : temps) {
        const QStringList f = row.split(QLatin1Char('|'));
        sql +=
            QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('%1', '%2', '%3');").arg(f[0], f[1], f[2]);
    }
    // Successful CREATE and INSERT statements print nothing, so any output is an error. It is only
    // logged; the test goes on and fails at its own row comparison.
    const QStringList out = run_sqlite(sql);
    if (!out.isEmpty()) {
        qWarning("%s", qPrintable(out.join(u'\n')));
    }
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable or absent file gives the same empty array as an empty one. Where the
    // difference matters, a test also has to compare checkpointFiles().
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // A short write counts as a failure too. The failure is a warning, not a test result, since a
    // free function has no way to end the calling test.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        qWarning("cannot write %s", qPrintable(path));
    }
}

// A checkpoint as the window leaves it, written by hand.
QByteArray checkpointJson(const QByteArray &project, const QByteArray &day, const QByteArray &seconds,
                          const QByteArray &extra = {})
{
    // `project` and `seconds` are pasted in as raw JSON, so the caller brings the quotes:
    // "\"Alfa\"" is a text and "5" a number. That lets tests build wrongly typed fields. `extra`
    // follows the last field and must therefore begin with a comma.
    return "{\"format\": \"veltrum-sessio\", \"versio\": 1, \"projecte\": " + project + ", \"dia\": \"" + day +
           "\", \"segons\": " + seconds + ", \"escrit\": \"2024-03-05T14:07:09\"" + extra + "}\n";
}

QStringList checkpointFiles()
{
    // Folders and hidden entries are listed as well, so anything with "checkpoint" in its name
    // shows up, a set-aside copy included. The list is sorted by name: "session-1.checkpoint"
    // comes before "session.checkpoint" because "-" sorts before ".".
    return QDir(QStringLiteral("bd"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
        .filter(QStringLiteral("checkpoint"));
}

// Another program holding its lock file: flock(1), an independent holder, in place of the program's own lock.
class LockHolder
{
  public:
    explicit LockHolder(const QString &path)
        : m_ready(path + QStringLiteral(".ready"))
    {
        // flock takes the lock and, with --no-fork, becomes the shell, which in turn becomes sleep
        // through exec. One process thus holds the lock throughout, and killing it releases the
        // lock at once. The shell receives the path of the ready file as $0. Left alone, the
        // holder ends by itself after 60 seconds.
        m_process.start(QStringLiteral("flock"),
                        {QStringLiteral("--exclusive"), QStringLiteral("--no-fork"), path, QStringLiteral("sh"),
                         QStringLiteral("-c"), QStringLiteral("touch \"$0\"; exec sleep 60"), m_ready});
    }
    ~LockHolder() { kill(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    bool ready()
    {
        // The ready file is touched by the command flock runs, and flock runs it once it has the
        // lock, so the file's existence shows that the lock is held. The result is false if that
        // has not happened within 10 seconds, for instance where flock is not installed.
        return QTest::qWaitFor([this] { return QFile::exists(m_ready); }, 10000);
    }
    // SIGKILL: the holder has no say; its lock file stays behind.
    void kill()
    {
        m_process.kill();
        // Waiting for the end matters: the lock is released when the process is gone, not when the
        // signal is sent. A second call, from the destructor after a test has killed the holder
        // itself, finds no process and does nothing.
        m_process.waitForFinished();
    }

  private:
    QString m_ready;
    QProcess m_process;
};

// Another sqlite3 process holding the database until the end of the scope: with BEGIN EXCLUSIVE nothing else can
// read or write it; with a read transaction (`reading`) others can read and start writing, but no commit can go
// through. Meanwhile the program waits only a moment for it: what is checked is what a wait that ran out leaves
// behind.
inline constexpr int kShortLockWaitMs = 200;

class ExclusiveLock
{
  public:
    // A plain BEGIN takes no lock until something is read, so the reading variant also runs a
    // SELECT. That SELECT needs the temps table, so makeDatabase() has to come first.
    explicit ExclusiveLock(bool reading = false)
        : m_lock(kDb, reading ? "BEGIN; SELECT count(*) FROM temps;" : "BEGIN EXCLUSIVE;")
    {
        // The wait is set on the class, not on one connection, so it reaches connections that the
        // tested code opens for itself.
        Connexio::set_lock_wait_ms(kShortLockWaitMs);
    }
    // Puts the normal wait back even when a failed check leaves the test early; otherwise later
    // cases would give up on a busy database after 200 ms.
    ~ExclusiveLock() { Connexio::set_lock_wait_ms(kBusyTimeoutMs); }
    ExclusiveLock(const ExclusiveLock &) = delete;
    ExclusiveLock &operator=(const ExclusiveLock &) = delete;
    // To be checked before the recovery is run: without the lock, the recovery would succeed and
    // the test would be looking at a different situation.
    bool held() const { return m_lock.held(); }

  private:
    SqliteLock m_lock;
};

} // namespace

// The tests use two kinds of SessionCheckpoint. A temporary one calling recover() stands for a
// newly started program that has written nothing yet; a named one that calls write() stands for
// the running session and owns the file it wrote. Expected values are literal rows and times,
// compared with what the sqlite3 tool and plain file reads report.
class TestCheckpoint : public QObject
{
    Q_OBJECT

    DbFixture m_db;
    LogReader m_log;

  private slots:
    void initTestCase() { m_db.start_run(); }

    void init()
    {
        m_db.start_case(DbFixture::Folders::Bd);
        // `crea` is process-wide state that says whether the tables still have to be made sure of.
        // Setting it before each case, and each data row, makes the next connection behave as the
        // first one of a process, whatever the previous case left.
        variables().crea = true;
        m_log.mark();
    }

    void cleanup() { m_db.end_case(); }

    // --- Writing ---------------------------------------------------------------------------------------------

    void roundTrip_data()
    {
        QTest::addColumn<QString>("project");
        QTest::newRow("plain") << QStringLiteral("Alfa");
        QTest::newRow("line breaks") << QStringLiteral("first line\nsecond line\r\n");
        QTest::newRow("quotes and backslashes") << QStringLiteral("say \"hi\", it's C:\\temp\\");
        QTest::newRow("markup") << QStringLiteral("</script><script>alert(1)</script>");
        QTest::newRow("emoji and accents") << QStringLiteral("Àrea \U0001F600 ñ");
        // A text that would change if the name were ever passed through a placeholder replacement,
        // with an unmatched closing brace and a raw tab, which JSON has to escape.
        QTest::newRow("braces and a tab") << QStringLiteral("{projecte}\t}");
        // Recovery treats this name specially, but writing and reading do not: it is stored like
        // any other.
        QTest::newRow("the project No") << QStringLiteral("No");
    }

    void roundTrip()
    {
        QFETCH(QString, project);
        SessionCheckpoint checkpoint;
        QCOMPARE(checkpoint.path(), QStringLiteral("bd/session.checkpoint"));
        QVERIFY(checkpoint.write(project, QStringLiteral("5/3/2024"), 754.4));

        const CheckpointFile back = read_checkpoint(kCheckpoint);
        // `data` is empty when the file could not be read as a checkpoint, so it is tested before
        // the fields are used, and `error` supplies the failure text.
        QVERIFY2(back.data, qPrintable(back.error));
        QCOMPARE(back.data->projecte, project);
        QCOMPARE(back.data->dia, QStringLiteral("5/3/2024"));
        QCOMPARE(back.data->segons, 754);

        // An independent reader sees the same values; the name's bytes are compared as UTF-8.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, sys\n"
                                     "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                     "print(d['projecte'].encode('utf-8').hex(), d['dia'], d['segons'], "
                                     "d['format'], d['versio'])"),
                      kCheckpoint});
        // This is also false when the interpreter cannot be started, so an absent Python fails
        // here rather than at the comparison of its output.
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
                 QString::fromLatin1(project.toUtf8().toHex()) + QStringLiteral(" 5/3/2024 754 veltrum-sessio 1"));
        // One line of UTF-8: a line break in the name is escaped.
        const QByteArray bytes = readFile(kCheckpoint);
        // The name "first line\nsecond line\r\n" holds two line feeds of its own. Left unescaped
        // they would bring the count to three; exactly one, at the very end, means they were
        // escaped.
        QCOMPARE(bytes.count('\n'), 1);
        QVERIFY(bytes.endsWith('\n'));
    }

    void secondsAreStoredAsStopRecordsThem_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("zero") << 0.0 << qint64(0);
        // The two half values work as a pair: rounding halves up would turn 2.5 into 3, and
        // cutting off the fraction would turn 3.5 into 3. Only rounding to the even neighbour
        // gives both 2 and 4.
        QTest::newRow("half to even, down") << 2.5 << qint64(2);
        QTest::newRow("half to even, up") << 3.5 << qint64(4);
        QTest::newRow("a long session") << 90061.2 << qint64(90061);
    }

    void secondsAreStoredAsStopRecordsThem()
    {
        QFETCH(double, seconds);
        QFETCH(qint64, stored);
        SessionCheckpoint checkpoint;
        QVERIFY(checkpoint.write(QStringLiteral("Alfa"), QStringLiteral("25/12/2024"), seconds));
        const CheckpointFile back = read_checkpoint(kCheckpoint);
        QVERIFY2(back.data, qPrintable(back.error));
        QCOMPARE(back.data->segons, stored);
    }

    void writeRefusesWhatCannotBeRecorded_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("day");
        QTest::newRow("empty project") << QString() << QStringLiteral("5/3/2024");
        // The day is stored as day/month/year without padding, and the same text is the key in the
        // database. "05/03/2024" would count as another day than "5/3/2024", so it is refused
        // rather than normalised.
        QTest::newRow("day with leading zeros") << QStringLiteral("Alfa") << QStringLiteral("05/03/2024");
        QTest::newRow("no day") << QStringLiteral("Alfa") << QString();
        QTest::newRow("day with a sign") << QStringLiteral("Alfa") << QStringLiteral("+5/3/2024");
        QTest::newRow("two-digit year") << QStringLiteral("Alfa") << QStringLiteral("5/3/24");
        QTest::newRow("no year") << QStringLiteral("Alfa") << QStringLiteral("5/3");
        QTest::newRow("four parts") << QStringLiteral("Alfa") << QStringLiteral("5/3/2024/1");
        QTest::newRow("three-digit day") << QStringLiteral("Alfa") << QStringLiteral("105/3/2024");
        QTest::newRow("blank inside") << QStringLiteral("Alfa") << QStringLiteral("5/ 3/2024");
        // The text up to the line break is valid, so a pattern whose end anchor tolerates a final
        // line feed would let this through.
        QTest::newRow("line break after") << QStringLiteral("Alfa") << QStringLiteral("5/3/2024\n");
        // The year is 2024 in Arabic-Indic digits. A check based on the Unicode digit class would
        // accept it, although the text does not equal the ASCII form.
        QTest::newRow("digits of another script")
            << QStringLiteral("Alfa") << QStringLiteral("5/3/\u0662\u0660\u0662\u0664");
        // This one has the right form and fails only against the calendar: February 2024 has 29
        // days.
        QTest::newRow("no such date") << QStringLiteral("Alfa") << QStringLiteral("30/2/2024");
    }

    void writeRefusesWhatCannotBeRecorded()
    {
        QFETCH(QString, project);
        QFETCH(QString, day);
        SessionCheckpoint checkpoint;
        // The 10 seconds are valid in every row, so a refusal can come only from the project or
        // the day.
        QVERIFY(!checkpoint.write(project, day, 10.0));
        // Nothing at all may be left, not even a temporary file, because the refused write was the
        // first one in the folder.
        QCOMPARE(checkpointFiles(), QStringList());
        QVERIFY(m_log.text().contains(QStringLiteral("ERROR - Error desant el punt de control de la sessió: ")));
    }

    void laterWriteReplacesAndRemoveRemoves()
    {
        SessionCheckpoint checkpoint;
        // Zero seconds is a valid checkpoint to write, although recovery later records nothing for
        // it.
        QVERIFY(checkpoint.write(QStringLiteral("Alfa"), QStringLiteral("5/3/2024"), 0.0));
        QVERIFY(checkpoint.write(QStringLiteral("Alfa"), QStringLiteral("5/3/2024"), 30.0));
        QCOMPARE(checkpointFiles(), QStringList{QStringLiteral("session.checkpoint")});
        QCOMPARE(read_checkpoint(kCheckpoint).data->segons, 30);
        QVERIFY(checkpoint.remove());
        QCOMPARE(checkpointFiles(), QStringList());
        // Removing is repeatable: a file that is already gone counts as success, so callers need
        // not keep track.
        QVERIFY(checkpoint.remove()); // nothing left to remove
    }

    // A write cut off half-way, by a size limit that fails the write or that kills the writer, leaves the
    // checkpoint before it whole.
    void failedWriteKeepsPreviousCheckpoint_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("the write fails") << false;
        QTest::newRow("the writer is killed") << true;
    }

    void failedWriteKeepsPreviousCheckpoint()
    {
        QFETCH(bool, killed);
        SessionCheckpoint checkpoint;
        QVERIFY(checkpoint.write(QStringLiteral("Alfa"), QStringLiteral("5/3/2024"), 60.0));
        const QByteArray before = readFile(kCheckpoint);
        // The earlier checkpoint has to be smaller than the size limit set below, so that the
        // limit cuts only the long one.
        QVERIFY(before.size() < 1024);

        // This gives 10,000 characters, far beyond the 1024 bytes allowed, so the second write
        // cannot be completed.
        const QString longName = QStringLiteral("Beta ").repeated(2000);
        // Output still buffered at the fork would exist in both processes and could be printed
        // twice.
        std::fflush(nullptr);
        // The signal setting and the size limit are applied in the child alone. Set in the test
        // process, they would also hit the log and the later tests.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // With the signal ignored, the write call returns an error and the code handles it.
            // With its default action, the kernel ends the process in the middle of the write,
            // with no chance to tidy up.
            if (!killed) {
                std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
            }
            const rlimit limit{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            const bool written = checkpoint.write(longName, QStringLiteral("5/3/2024"), 90.0);
            // _exit() skips destructors and exit handlers, so the child neither tears down the
            // parent's test objects nor reports results of its own. For the same reason no QVERIFY
            // is used in the child: it would return into the test runner as a second process. The
            // parent expects code 3.
            _exit(written ? 0 : 3);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // The two cases end differently: a killed child has a terminating signal and no exit code.
        // Checking for SIGXFSZ shows that the size limit ended it, not some other crash.
        if (killed) {
            QVERIFY(WIFSIGNALED(status));
            QCOMPARE(WTERMSIG(status), SIGXFSZ);
        } else {
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 3); // reported as not written
        }
        QCOMPARE(readFile(kCheckpoint), before);
        QCOMPARE(read_checkpoint(kCheckpoint).data->projecte, QStringLiteral("Alfa"));
        // No second checkpoint for the next start to find.
        QCOMPARE(checkpointFiles(), QStringList{QStringLiteral("session.checkpoint")});
    }

    // What keep() leaves for the next start, as the log tells it: after a write that failed on a full disk, the
    // checkpoint written before it, not the one that could not be written.
    void keptCheckpointIsTheOneOnDisk_data()
    {
        QTest::addColumn<bool>("lastWriteFails");
        QTest::newRow("the last write succeeded") << false;
        QTest::newRow("the last write failed") << true;
    }

    void keptCheckpointIsTheOneOnDisk()
    {
        QFETCH(bool, lastWriteFails);
        // The small file system is mounted over the bd folder itself, so it can be filled without
        // touching the real disk. Where mounting is not permitted, the case is skipped, not
        // failed.
        FullDisk disk(QDir::current().absoluteFilePath(QStringLiteral("bd")));
        if (!disk.mounted()) {
            QSKIP("a small tmpfs cannot be mounted here (needs root outside a restricted container)");
        }
        SessionCheckpoint checkpoint;
        QVERIFY(checkpoint.write(QStringLiteral("Alfa"), QStringLiteral("5/3/2024"), 60.0));
        if (lastWriteFails) {
            QVERIFY(disk.fill());
        }
        QCOMPARE(checkpoint.write(QStringLiteral("Alfa"), QStringLiteral("5/3/2024"), 95.0), !lastWriteFails);
        // Marked again so that the checks below look at what keep() logs and not at the messages
        // of the writes before it.
        m_log.mark();
        checkpoint.keep();
        disk.free();
        // Both writes carry valid data, 60 and then 95 seconds. On the full disk the second leaves
        // no trace, so 60 must still be readable, and the log line below names it as 00:01:00.
        const qint64 onDisk = lastWriteFails ? 60 : 95;
        QCOMPARE(read_checkpoint(kCheckpoint).data->segons, onDisk);
        const QString log = m_log.text();
        if (lastWriteFails) {
            QVERIFY2(log.contains(QStringLiteral("INFO - No s'ha pogut escriure el punt de control de la sessió; es "
                                                 "guarda l'anterior (00:01:00) per a la propera arrencada: ")),
                     qPrintable(log));
            QVERIFY2(!log.contains(QStringLiteral("Punt de control de la sessió guardat")), qPrintable(log));
        } else {
            QVERIFY2(log.contains(QStringLiteral("INFO - Punt de control de la sessió guardat per a la propera "
                                                 "arrencada: ")),
                     qPrintable(log));
        }
        // Left for the next start either way.
        QVERIFY(checkpoint.remove());
        // After keep() the object no longer counts the file as its own, so the remove() above
        // reports success and yet leaves it. Without that, an orderly shutdown would delete what
        // was just kept.
        QCOMPARE(read_checkpoint(kCheckpoint).data->segons, onDisk);
    }

    // --- Recovery --------------------------------------------------------------------------------------------

    void recordsSessionAndRaisesDayTotal_data()
    {
        QTest::addColumn<QStringList>("tempdia");
        QTest::addColumn<QByteArray>("checkpoint");
        QTest::addColumn<QStringList>("tempsAfter");
        QTest::addColumn<QStringList>("tempdiaAfter");

        // The test puts this row in for every case, as id 1. It must come out unchanged, ahead of
        // whatever the recovery adds.
        const QString earlier = QStringLiteral("5/3/2024|Gamma|01:00:00");
        // 754 seconds are 12 minutes and 34 seconds, so the stored 01:00:00 becomes 01:12:34.
        QTest::newRow("day with a stored total")
            << QStringList{QStringLiteral("5/3/2024|01:00:00")} << checkpointJson("\"Alfa\"", "5/3/2024", "754")
            << QStringList{earlier, QStringLiteral("5/3/2024|Alfa|00:12:34")}
            << QStringList{QStringLiteral("5/3/2024|01:12:34")};
        // When a day has two rows, the new total starts from the first: 01:00:00 plus 00:12:34 is
        // 01:12:34, and both rows get that value. The 02:00:00 is neither added nor kept, and the
        // row of the other day between them is not touched.
        QTest::newRow("day with several rows")
            << QStringList{QStringLiteral("5/3/2024|01:00:00"), QStringLiteral("4/3/2024|03:00:00"),
                           QStringLiteral("5/3/2024|02:00:00")}
            << checkpointJson("\"Alfa\"", "5/3/2024", "754")
            << QStringList{earlier, QStringLiteral("5/3/2024|Alfa|00:12:34")}
            << QStringList{QStringLiteral("5/3/2024|01:12:34"), QStringLiteral("4/3/2024|03:00:00"),
                           QStringLiteral("5/3/2024|01:12:34")};
        QTest::newRow("day with nothing stored")
            << QStringList{QStringLiteral("4/3/2024|03:00:00")} << checkpointJson("\"Alfa\"", "5/3/2024", "754")
            << QStringList{earlier, QStringLiteral("5/3/2024|Alfa|00:12:34")}
            << QStringList{QStringLiteral("4/3/2024|03:00:00"), QStringLiteral("5/3/2024|00:12:34")};
        // Time without a project raises the day's total but adds no row to temps, so only the
        // earlier row is expected there.
        QTest::newRow("the project No") << QStringList{QStringLiteral("5/3/2024|01:00:00")}
                                        << checkpointJson("\"No\"", "5/3/2024", "754") << QStringList{earlier}
                                        << QStringList{QStringLiteral("5/3/2024|01:12:34")};
        // Only "No" itself is the no-project.
        QTest::newRow("a project named no")
            << QStringList{QStringLiteral("5/3/2024|01:00:00")} << checkpointJson("\"no\"", "5/3/2024", "754")
            << QStringList{earlier, QStringLiteral("5/3/2024|no|00:12:34")}
            << QStringList{QStringLiteral("5/3/2024|01:12:34")};
        QTest::newRow("a project named NO")
            << QStringList{QStringLiteral("5/3/2024|01:00:00")} << checkpointJson("\"NO\"", "5/3/2024", "754")
            << QStringList{earlier, QStringLiteral("5/3/2024|NO|00:12:34")}
            << QStringList{QStringLiteral("5/3/2024|01:12:34")};
        // The session goes to the day written in the checkpoint, whatever day it is at recovery:
        // 3600 seconds raise 28/2/2024 from 00:30:00 to 01:30:00, and 5/3/2024 stays as it was.
        QTest::newRow("a checkpoint of another day")
            << QStringList{QStringLiteral("5/3/2024|01:00:00"), QStringLiteral("28/2/2024|00:30:00")}
            << checkpointJson("\"Alfa\"", "28/2/2024", "3600")
            << QStringList{earlier, QStringLiteral("28/2/2024|Alfa|01:00:00")}
            << QStringList{QStringLiteral("5/3/2024|01:00:00"), QStringLiteral("28/2/2024|01:30:00")};
        // A stored total that cannot be read is never written over; the session still gets its row.
        QTest::newRow("a stored total that cannot be read")
            << QStringList{QStringLiteral("5/3/2024|soon")} << checkpointJson("\"Alfa\"", "5/3/2024", "754")
            << QStringList{earlier, QStringLiteral("5/3/2024|Alfa|00:12:34")}
            << QStringList{QStringLiteral("5/3/2024|soon")};
        // Single digits are readable: 1:5:3 is 3903 seconds, and 754 more give 4657, written back
        // in padded form as 01:17:37.
        QTest::newRow("a stored total of one-digit fields")
            << QStringList{QStringLiteral("5/3/2024|1:5:3")} << checkpointJson("\"Alfa\"", "5/3/2024", "754")
            << QStringList{earlier, QStringLiteral("5/3/2024|Alfa|00:12:34")}
            << QStringList{QStringLiteral("5/3/2024|01:17:37")};
        // Hours do not wrap at 24. 90061 seconds are 25:01:01, and with the stored 20 hours the
        // total is 45:01:01, which a time-of-day type could not hold.
        QTest::newRow("more than a day") << QStringList{QStringLiteral("5/3/2024|20:00:00")}
                                         << checkpointJson("\"Alfa\"", "5/3/2024", "90061")
                                         << QStringList{earlier, QStringLiteral("5/3/2024|Alfa|25:01:01")}
                                         << QStringList{QStringLiteral("5/3/2024|45:01:01")};
    }

    void recordsSessionAndRaisesDayTotal()
    {
        QFETCH(QStringList, tempdia);
        QFETCH(QByteArray, checkpoint);
        QFETCH(QStringList, tempsAfter);
        QFETCH(QStringList, tempdiaAfter);
        makeDatabase(tempdia, {QStringLiteral("5/3/2024|Gamma|01:00:00")});
        writeFile(kCheckpoint, checkpoint);

        const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
        // One session is reported in every row, including those where only one of the two tables
        // could take it.
        QCOMPARE(result.recorded.size(), 1);
        QCOMPARE(result.set_aside, 0);
        QCOMPARE(result.kept, 0);
        QCOMPARE(tempsRows(), tempsAfter);
        QCOMPARE(tempdiaRows(), tempdiaAfter);
        QCOMPARE(checkpointFiles(), QStringList());
        QVERIFY(m_log.text().contains(QStringLiteral("INFO - Sessió recuperada del punt de control: ")));

        // The next start finds nothing to record.
        const CheckpointRecovery again = SessionCheckpoint().recover(Connexio());
        QCOMPARE(again.recorded.size(), 0);
        QCOMPARE(tempsRows(), tempsAfter);
        QCOMPARE(tempdiaRows(), tempdiaAfter);
    }

    // The project "No" has only the day's total to go to: while that cannot be read, the checkpoint waits.
    void noProjectWaitsForAReadableTotal()
    {
        makeDatabase({QStringLiteral("5/3/2024|soon")});
        writeFile(kCheckpoint, checkpointJson("\"No\"", "5/3/2024", "754"));
        const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
        QCOMPARE(result.recorded.size(), 0);
        // The checkpoint is the sole copy of this time. A named project would still have its own
        // row in temps, which is why its checkpoint is not held back in the same situation.
        QCOMPARE(result.kept, 1);
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|soon")});
        QCOMPARE(checkpointFiles(), QStringList{QStringLiteral("session.checkpoint")});
        QVERIFY(m_log.text().contains(QStringLiteral("cannot be read")));
    }

    void resultNamesTheSession()
    {
        makeDatabase({});
        // The doubled backslashes leave JSON escapes in the file: a line break, quotes and a
        // surrogate pair, which must be joined into the single character U+1F600.
        const QByteArray name = "\"Línia\\nnova \\\"cometes\\\" </script> \\ud83d\\ude00\"";
        writeFile(kCheckpoint, checkpointJson(name, "29/2/2024", "61"));
        const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
        QCOMPARE(result.recorded.size(), 1);
        const QString expected = QStringLiteral("Línia\nnova \"cometes\" </script> \U0001F600");
        QCOMPARE(result.recorded[0].projecte, expected);
        QCOMPARE(result.recorded[0].dia, QStringLiteral("29/2/2024"));
        QCOMPARE(result.recorded[0].segons, 61);
        // The name is read as hex because its line break would otherwise split the row in two in
        // run_sqlite().
        QCOMPARE(run_sqlite(QStringLiteral("SELECT hex(projecte), dia, temps FROM temps")),
                 QStringList{QString::fromLatin1(expected.toUtf8().toHex().toUpper()) +
                             QStringLiteral("|29/2/2024|00:01:01")});
    }

    // Only the files a window writes its checkpoint to are recovered; other names in the folder are left alone.
    void recoversOnlyCheckpointNames()
    {
        makeDatabase({});
        const QStringList recovered{QStringLiteral("session.checkpoint"), QStringLiteral("session-12.checkpoint")};
        // Each name misses the accepted form, "session" with an optional hyphen and ASCII digits
        // before ".checkpoint", by one detail: no digits, a letter, a second hyphen, text before
        // or after, no hyphen, or a digit of another script.
        QStringList others{QStringLiteral("session-.checkpoint"),      QStringLiteral("session-1a.checkpoint"),
                           QStringLiteral("session--1.checkpoint"),    QStringLiteral("session.checkpoint.old"),
                           QStringLiteral("session1.checkpoint"),      QStringLiteral("xsession.checkpoint"),
                           QStringLiteral("session-\u0661.checkpoint")};
#ifndef Q_OS_WIN
        others.append(QStringLiteral("session.checkpoint\n")); // a name Windows does not allow
#endif
        for (const QString &name : recovered + others) {
            writeFile(QStringLiteral("bd/") + name, checkpointJson("\"Alfa\"", "5/3/2024", "30"));
        }
        const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
        QCOMPARE(result.recorded.size(), recovered.size());
        // Both files have the same content and yet give two rows: each file is one session, and
        // equal contents are not merged.
        QCOMPARE(tempsRows(),
                 (QStringList{QStringLiteral("5/3/2024|Alfa|00:00:30"), QStringLiteral("5/3/2024|Alfa|00:00:30")}));
        QStringList left = others;
        left.sort();
        QCOMPARE(checkpointFiles(), left);
    }

    void missingDatabaseIsCreated()
    {
        // makeDatabase() is not called here, so there is neither a file nor a table; the
        // connection has to create them before the session can be recorded.
        writeFile(kCheckpoint, checkpointJson("\"Alfa\"", "5/3/2024", "30"));
        QCOMPARE(SessionCheckpoint().recover(Connexio()).recorded.size(), 1);
        QCOMPARE(tempsRows(), QStringList{QStringLiteral("5/3/2024|Alfa|00:00:30")});
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|00:00:30")});
    }

    void zeroSecondsRecordNothing()
    {
        makeDatabase({QStringLiteral("5/3/2024|01:00:00")});
        // This is what a session leaves when it ends before its first update. There is nothing to
        // record, so the file is removed without adding an empty row or touching the total.
        writeFile(kCheckpoint, checkpointJson("\"Alfa\"", "5/3/2024", "0"));
        const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
        QCOMPARE(result.recorded.size(), 0);
        QCOMPARE(tempsRows(), QStringList());
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:00:00")});
        QCOMPARE(checkpointFiles(), QStringList());
    }

    // A checkpoint still there after its recovery committed (the removal lost to a crash or a power cut) carries
    // the record written before the commit; one whose commit never happened carries it too.
    void checkpointOutlivingItsCommit_data()
    {
        QTest::addColumn<QStringList>("tempdia");
        QTest::addColumn<QStringList>("temps");
        QTest::addColumn<QByteArray>("checkpoint");
        QTest::addColumn<QStringList>("tempsAfter");
        QTest::addColumn<QStringList>("tempdiaAfter");

        const QStringList recordedTemps{QStringLiteral("5/3/2024|Gamma|01:00:00"),
                                        QStringLiteral("5/3/2024|Alfa|00:12:34")};
        // The record names temps row 2 and the total the day should have afterwards. Row 2 exists
        // and matches in day, project and time, so nothing is added and the checkpoint is just
        // removed.
        QTest::newRow("committed") << QStringList{QStringLiteral("5/3/2024|01:12:34")} << recordedTemps
                                   << checkpointJson("\"Alfa\"", "5/3/2024", "754",
                                                     ", \"registre\": {\"temps_id\": 2, \"tempdia\": \"01:12:34\"}")
                                   << recordedTemps << QStringList{QStringLiteral("5/3/2024|01:12:34")};
        // Row 2 does not exist, so the recording never took effect and is done now, with the same
        // result as in the committed case.
        QTest::newRow("not committed") << QStringList{QStringLiteral("5/3/2024|01:00:00")}
                                       << QStringList{QStringLiteral("5/3/2024|Gamma|01:00:00")}
                                       << checkpointJson("\"Alfa\"", "5/3/2024", "754",
                                                         ", \"registre\": {\"temps_id\": 2, \"tempdia\": \"01:12:34\"}")
                                       << recordedTemps << QStringList{QStringLiteral("5/3/2024|01:12:34")};
        // Row 2 belongs to Beta, so it does not prove that this session was recorded. The total is
        // worked out again from what is stored now, 02:00:00 plus 00:12:34, and not taken from the
        // 01:12:34 in the record.
        QTest::newRow("its row id taken by another session")
            << QStringList{QStringLiteral("5/3/2024|02:00:00")}
            << QStringList{QStringLiteral("5/3/2024|Gamma|01:00:00"), QStringLiteral("5/3/2024|Beta|01:00:00")}
            << checkpointJson("\"Alfa\"", "5/3/2024", "754",
                              ", \"registre\": {\"temps_id\": 2, \"tempdia\": \"01:12:34\"}")
            << QStringList{QStringLiteral("5/3/2024|Gamma|01:00:00"), QStringLiteral("5/3/2024|Beta|01:00:00"),
                           QStringLiteral("5/3/2024|Alfa|00:12:34")}
            << QStringList{QStringLiteral("5/3/2024|02:12:34")};
        // The recording that wrote the checkpoint's record did not commit, and a later session of the same project
        // on the same day got its row id: that row is another session, not this one.
        QTest::newRow("its row id taken by a later session of the same project")
            << QStringList{QStringLiteral("5/3/2024|01:30:00")}
            << QStringList{QStringLiteral("5/3/2024|Gamma|01:00:00"), QStringLiteral("5/3/2024|Alfa|00:30:00")}
            << checkpointJson("\"Alfa\"", "5/3/2024", "754",
                              ", \"registre\": {\"temps_id\": 2, \"tempdia\": \"01:12:34\"}")
            << QStringList{QStringLiteral("5/3/2024|Gamma|01:00:00"), QStringLiteral("5/3/2024|Alfa|00:30:00"),
                           QStringLiteral("5/3/2024|Alfa|00:12:34")}
            << QStringList{QStringLiteral("5/3/2024|01:42:34")};
        // Without a project there is no row to look up, and the record has row id 0. The day's
        // total decides instead: it already equals the recorded 01:12:34, so nothing is added.
        QTest::newRow("the project No, committed")
            << QStringList{QStringLiteral("5/3/2024|01:12:34")} << QStringList()
            << checkpointJson("\"No\"", "5/3/2024", "754",
                              ", \"registre\": {\"temps_id\": 0, \"tempdia\": \"01:12:34\"}")
            << QStringList() << QStringList{QStringLiteral("5/3/2024|01:12:34")};
        // The stored 01:00:00 differs from the recorded 01:12:34, so the 754 seconds are still to
        // be added.
        QTest::newRow("the project No, not committed")
            << QStringList{QStringLiteral("5/3/2024|01:00:00")} << QStringList()
            << checkpointJson("\"No\"", "5/3/2024", "754",
                              ", \"registre\": {\"temps_id\": 0, \"tempdia\": \"01:12:34\"}")
            << QStringList() << QStringList{QStringLiteral("5/3/2024|01:12:34")};
    }

    void checkpointOutlivingItsCommit()
    {
        QFETCH(QStringList, tempdia);
        QFETCH(QStringList, temps);
        QFETCH(QByteArray, checkpoint);
        QFETCH(QStringList, tempsAfter);
        QFETCH(QStringList, tempdiaAfter);
        makeDatabase(tempdia, temps);
        writeFile(kCheckpoint, checkpoint);

        const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
        // A session found to be in the database already is reported as recorded as well, so the
        // count does not tell whether this run wrote it.
        QCOMPARE(result.recorded.size(), 1);
        QCOMPARE(tempsRows(), tempsAfter);
        QCOMPARE(tempdiaRows(), tempdiaAfter);
        QCOMPARE(checkpointFiles(), QStringList());
    }

    // The same for a project name with a zero byte inside: the stored row is compared whole, so the session is
    // not recorded a second time.
    void checkpointOutlivingItsCommitWithAZeroByte()
    {
        makeDatabase({QStringLiteral("5/3/2024|01:12:34")}, {QStringLiteral("5/3/2024|Gamma|01:00:00")});
        // The zero byte is made with char(0), since the text of the command cannot contain one.
        // The row gets id 2, the one the checkpoint's record names.
        run_sqlite(QStringLiteral(
            "INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Al' || char(0) || 'fa', '00:12:34')"));
        writeFile(kCheckpoint, checkpointJson("\"Al\\u0000fa\"", "5/3/2024", "754",
                                              ", \"registre\": {\"temps_id\": 2, \"tempdia\": \"01:12:34\"}"));

        const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
        QCOMPARE(result.recorded.size(), 1);
        QCOMPARE(result.recorded.front().projecte, QStringLiteral("Al") + QChar(0) + QStringLiteral("fa"));
        // Hex shows the whole value, 41 6C 00 66 61; as plain text the output could stop at the
        // zero byte. A comparison that stopped there would see "Al", miss the match and add a
        // third row.
        QCOMPARE(run_sqlite(QStringLiteral("SELECT dia, hex(projecte), temps FROM temps ORDER BY id")),
                 (QStringList{QStringLiteral("5/3/2024|47616D6D61|01:00:00"),
                              QStringLiteral("5/3/2024|416C006661|00:12:34")}));
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:12:34")});
        QCOMPARE(checkpointFiles(), QStringList());
    }

    void damagedCheckpointIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut off") << QByteArray("{\"format\": \"veltrum-sessio\", \"versio\": 1, \"projecte\": \"Al");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the data begins with a zero byte; without it the array would
        // come out empty and repeat the case above.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01 \x80", 6);
        // Valid JSON with the right values, but not an object, so the fields have no names to be
        // found by.
        QTest::newRow("an array") << QByteArray("[\"Alfa\", \"5/3/2024\", 754]");
        QTest::newRow("another format") << QByteArray("{\"format\": \"notes\", \"versio\": 1, \"projecte\": \"Alfa\", "
                                                      "\"dia\": \"5/3/2024\", \"segons\": 754}");
        // Every field looks familiar, but a later version may give them another meaning, so the
        // file is set aside rather than read as version 1.
        QTest::newRow("a later version") << QByteArray("{\"format\": \"veltrum-sessio\", \"versio\": 2, \"projecte\": "
                                                       "\"Alfa\", \"dia\": \"5/3/2024\", \"segons\": 754}");
        QTest::newRow("day with leading zeros") << checkpointJson("\"Alfa\"", "05/03/2024", "754");
        QTest::newRow("day that does not exist") << checkpointJson("\"Alfa\"", "30/2/2024", "754");
        QTest::newRow("day of another form") << checkpointJson("\"Alfa\"", "2024-03-05", "754");
        QTest::newRow("negative seconds") << checkpointJson("\"Alfa\"", "5/3/2024", "-5");
        QTest::newRow("fractional seconds") << checkpointJson("\"Alfa\"", "5/3/2024", "1.5");
        QTest::newRow("seconds as text") << checkpointJson("\"Alfa\"", "5/3/2024", "\"754\"");
        // A whole number that fits in 64 bits but amounts to over three thousand years, so it is
        // refused for its size and not for its type.
        QTest::newRow("years of seconds") << checkpointJson("\"Alfa\"", "5/3/2024", "99999999999");
        QTest::newRow("empty project") << checkpointJson("\"\"", "5/3/2024", "754");
        QTest::newRow("project not a text") << checkpointJson("5", "5/3/2024", "754");
        // Row id 0 is valid only for the project "No". For a named project it could not be checked
        // against any row, so the whole checkpoint counts as damaged.
        QTest::newRow("record without a row for a project") << checkpointJson(
            "\"Alfa\"", "5/3/2024", "754", ", \"registre\": {\"temps_id\": 0, \"tempdia\": \"01:00:00\"}");
        QTest::newRow("record with a bad total") << checkpointJson(
            "\"Alfa\"", "5/3/2024", "754", ", \"registre\": {\"temps_id\": 3, \"tempdia\": \"soon\"}");
    }

    void damagedCheckpointIsSetAside()
    {
        QFETCH(QByteArray, content);
        makeDatabase({QStringLiteral("5/3/2024|01:00:00")}, {QStringLiteral("5/3/2024|Gamma|01:00:00")});
        writeFile(kCheckpoint, content);

        const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
        QCOMPARE(result.recorded.size(), 0);
        QCOMPARE(result.set_aside, 1);
        QCOMPARE(tempsRows(), QStringList{QStringLiteral("5/3/2024|Gamma|01:00:00")});
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:00:00")});
        // The file is renamed, not deleted. Under the new name it no longer matches what recovery
        // looks for, so the next start does not stumble over it again.
        QCOMPARE(checkpointFiles(), QStringList{QStringLiteral("session.checkpoint.damaged")});
        QCOMPARE(readFile(QStringLiteral("bd/session.checkpoint.damaged")), content);
        QVERIFY(m_log.text().contains(QStringLiteral("ERROR - Punt de control de la sessió malmès, ")));
    }

    void secondDamagedCheckpointKeepsTheFirst()
    {
        makeDatabase({});
        writeFile(kCheckpoint, "first");
        SessionCheckpoint().recover(Connexio());
        // mkpath() also creates the parent, so session.checkpoint is now itself a folder with
        // something inside. It cannot be opened as a checkpoint and could not be removed as a
        // plain file.
        QDir().mkpath(kCheckpoint + QStringLiteral("/inside")); // a folder where the file should be
        // The name ending in ".damaged" is taken, so the next one gets the suffix "-2" and the
        // first stays readable. The folder is moved with its contents.
        QCOMPARE(SessionCheckpoint().recover(Connexio()).set_aside, 1);
        QCOMPARE(checkpointFiles(), (QStringList{QStringLiteral("session.checkpoint.damaged"),
                                                 QStringLiteral("session.checkpoint.damaged-2")}));
        QCOMPARE(readFile(QStringLiteral("bd/session.checkpoint.damaged")), QByteArray("first"));
        QVERIFY(QFileInfo(QStringLiteral("bd/session.checkpoint.damaged-2/inside")).isDir());
        QCOMPARE(tempsRows(), QStringList());
        QCOMPARE(tempdiaRows(), QStringList());
    }

    // A failure in the middle of the recording leaves the day's total as it was: one transaction.
    void failedSessionRowLeavesTotalAlone()
    {
        makeDatabase({QStringLiteral("5/3/2024|01:00:00")});
        // The trigger makes the insert into temps fail while the update of tempdia would work. If
        // the two were not in one transaction, the day could be left at 01:12:34 with no session
        // to account for it.
        QCOMPARE(run_sqlite(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON temps "
                                           "BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END;")),
                 QStringList());
        const QByteArray checkpoint = checkpointJson("\"Alfa\"", "5/3/2024", "754");
        writeFile(kCheckpoint, checkpoint);

        const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
        QCOMPARE(result.recorded.size(), 0);
        QCOMPARE(result.kept, 1);
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:00:00")});
        QCOMPARE(tempsRows(), QStringList());
        // The file is identical to the byte, so it has no record added to it: the failure came
        // before the point at which the record is written.
        QCOMPARE(readFile(kCheckpoint), checkpoint);
        QVERIFY(m_log.text().contains(QStringLiteral("refused by a trigger")));
    }

    // Another program holds the database: the checkpoint stays, unchanged, and the next start records it.
    void lockedDatabaseKeepsCheckpoint_data()
    {
        QTest::addColumn<bool>("firstConnection");
        QTest::newRow("first connection of the process") << true;
        QTest::newRow("tables already made sure of") << false;
    }

    void lockedDatabaseKeepsCheckpoint()
    {
        QFETCH(bool, firstConnection);
        makeDatabase({QStringLiteral("5/3/2024|01:00:00")});
        // Replaces the value set in init(). With true, the recovery meets the lock while the
        // tables are still to be made sure of; with false, that step is passed over and the
        // recording itself meets it.
        variables().crea = firstConnection;
        const QByteArray checkpoint = checkpointJson("\"Alfa\"", "5/3/2024", "754");
        writeFile(kCheckpoint, checkpoint);
        {
            // The inner scope ends the lock before the rows are checked. While it is held, the
            // sqlite3 tool could not read the database either and would return an error message
            // instead of rows.
            ExclusiveLock lock;
            QVERIFY(lock.held());
            const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
            QCOMPARE(result.recorded.size(), 0);
            QCOMPARE(result.kept, 1);
            QCOMPARE(readFile(kCheckpoint), checkpoint);
        }
        QCOMPARE(tempsRows(), QStringList());
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:00:00")});

        // The same file is recovered once the lock is gone, with no trace of the first attempt:
        // one row, and the total raised once.
        QCOMPARE(SessionCheckpoint().recover(Connexio()).recorded.size(), 1);
        QCOMPARE(tempsRows(), QStringList{QStringLiteral("5/3/2024|Alfa|00:12:34")});
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:12:34")});
    }

    // The record that keeps a recovered session from counting twice is on disk before the commit is tried: here
    // the commit cannot go through (another program reads the file), and the checkpoint left behind already says
    // what was being recorded. That record, the program's own, then keeps a checkpoint that outlives the commit
    // from counting the session again.
    void recordIsWrittenBeforeTheCommit()
    {
        makeDatabase({QStringLiteral("5/3/2024|01:00:00")}, {QStringLiteral("5/3/2024|Gamma|01:00:00")});
        writeFile(kCheckpoint, checkpointJson("\"Alfa\"", "5/3/2024", "754"));
        QByteArray atCommit;
        {
            // A reader lets the insert and the update go ahead and stops only the commit, so the
            // recovery gets as far as it can before failing. BEGIN EXCLUSIVE would stop it too
            // early for this test.
            ExclusiveLock reader(true);
            QVERIFY(reader.held());
            const CheckpointRecovery result = SessionCheckpoint().recover(Connexio());
            QCOMPARE(result.recorded.size(), 0);
            QCOMPARE(result.kept, 1);
            // Copied at this point because the next successful recovery removes the file, and the
            // copy is needed again further down.
            atCommit = readFile(kCheckpoint);
        }
        const QJsonObject registre =
            QJsonDocument::fromJson(atCommit).object().value(QStringLiteral("registre")).toObject();
        QVERIFY2(!registre.isEmpty(), atCommit.constData());
        // Gamma has id 1, so the session's row was given id 2 inside the transaction. That id and
        // the total 01:12:34 are already in the file, although neither change reached the
        // database, as the two row checks below show.
        QCOMPARE(registre.value(QStringLiteral("temps_id")).toInteger(), 2);
        QCOMPARE(registre.value(QStringLiteral("tempdia")).toString(), QStringLiteral("01:12:34"));
        QCOMPARE(tempsRows(), QStringList{QStringLiteral("5/3/2024|Gamma|01:00:00")});
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:00:00")});

        const QStringList recordedTemps{QStringLiteral("5/3/2024|Gamma|01:00:00"),
                                        QStringLiteral("5/3/2024|Alfa|00:12:34")};
        // The retry finds no row 2 and records the session afresh, so a record left by a failed
        // commit does not block it.
        QCOMPARE(SessionCheckpoint().recover(Connexio()).recorded.size(), 1);
        QCOMPARE(tempsRows(), recordedTemps);
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:12:34")});
        QCOMPARE(checkpointFiles(), QStringList());

        // The same file still there after the commit, as a crash before its removal leaves it.
        writeFile(kCheckpoint, atCommit);
        // Now row 2 matches the record, so the session is reported as recorded and the rows stay
        // the same. Without the record, the total would have become 01:25:08.
        QCOMPARE(SessionCheckpoint().recover(Connexio()).recorded.size(), 1);
        QCOMPARE(tempsRows(), recordedTemps);
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:12:34")});
        QCOMPARE(checkpointFiles(), QStringList());
    }

    // A checkpoint that could not be recorded at start-up is not written over by this run's first session: it
    // waits under a name of its own, and the next start records both.
    void leftoverSurvivesTheNextSession()
    {
        makeDatabase({QStringLiteral("5/3/2024|01:00:00")});
        const QByteArray leftover = checkpointJson("\"Alfa\"", "5/3/2024", "600");
        writeFile(kCheckpoint, leftover);

        SessionCheckpoint running;
        // An object that has not written anything owns no file, so remove() succeeds without
        // touching the one it finds.
        QVERIFY(running.remove()); // not this run's: left alone
        QCOMPARE(readFile(kCheckpoint), leftover);
        QVERIFY(running.write(QStringLiteral("Beta"), QStringLiteral("5/3/2024"), 0.0));
        // The first write moves the leftover aside; this one finds the session's own file and
        // replaces it in place. Moving that aside as well would leave a second checkpoint and
        // count Beta twice.
        QVERIFY(running.write(QStringLiteral("Beta"), QStringLiteral("5/3/2024"), 120.0));
        QCOMPARE(checkpointFiles(),
                 (QStringList{QStringLiteral("session-1.checkpoint"), QStringLiteral("session.checkpoint")}));
        QCOMPARE(readFile(QStringLiteral("bd/session-1.checkpoint")), leftover);
        // The running session's own checkpoint is not recorded while it runs.
        QCOMPARE(running.recover(Connexio()).recorded.size(), 1);
        // The leftover is recorded and removed while the running session's file stays, although
        // both lie in the same folder and have valid names.
        QCOMPARE(checkpointFiles(), QStringList{QStringLiteral("session.checkpoint")});

        const CheckpointRecovery next = SessionCheckpoint().recover(Connexio());
        QCOMPARE(next.recorded.size(), 1);
        QCOMPARE(next.recorded[0].projecte, QStringLiteral("Beta"));
        QCOMPARE(tempsRows(),
                 (QStringList{QStringLiteral("5/3/2024|Alfa|00:10:00"), QStringLiteral("5/3/2024|Beta|00:02:00")}));
        // The two sessions were recorded by separate recoveries and both count towards the day:
        // 01:00:00 plus 10 minutes plus 2 minutes.
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:12:00")});
        QCOMPARE(checkpointFiles(), QStringList());
    }

    // --- Another program's session ----------------------------------------------------------------------------

    // A checkpoint names the lock its program holds. While that program runs, its session is not recovered nor
    // moved aside, and a session started here writes under a name of its own; once it is gone (killed: its lock
    // file stays), or when the lock is missing, is this program's own (the program before this one in the folder)
    // or is not a program's lock at all (a file elsewhere, held or not: never taken for one), the checkpoint is
    // recorded, once.
    void runningProgramsCheckpointIsLeftAlone_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("running");
        QTest::newRow("its program runs") << QStringLiteral("running") << true;
        QTest::newRow("its program was killed") << QStringLiteral("killed") << false;
        QTest::newRow("its lock file is gone") << QStringLiteral("missing") << false;
        QTest::newRow("this program's own lock") << QStringLiteral("own") << false;
        QTest::newRow("a held file that is no program's lock") << QStringLiteral("elsewhere") << false;
    }
    void runningProgramsCheckpointIsLeftAlone()
    {
        QFETCH(QString, writer);
        QFETCH(bool, running);
        makeDatabase({QStringLiteral("5/3/2024|01:00:00")});
        // The other program's lock, where a program of this user puts it.
        QString lock = QDir(QDir::tempPath())
                           .filePath(instance_name(QStringLiteral("test"), QUuid::createUuid().toString()) +
                                     QStringLiteral(".lock"));
        // `lock` is captured by value here, before the branches below can point it elsewhere, so
        // the guard cleans up the path in the shared temporary folder on every way out. Files
        // placed through m_db are not its concern.
        const auto removeLock = qScopeGuard([lock] {
            QFile::remove(lock);
            QFile::remove(lock + QStringLiteral(".ready"));
        });
        // The name has the form of a program's lock, but the folder is not where programs put
        // theirs. The file is really held, so being held is not enough to make a checkpoint count
        // as in use.
        if (writer == QLatin1String("elsewhere")) {
            lock = m_db.file(QStringLiteral("veltrum-0123456789abcdef0123456789abcdef.lock"));
        }
        LockHolder holder(lock);
        QVERIFY(holder.ready());
        // A fresh UUID gives this instance a name of its own, so its claim cannot collide with the
        // holder above or with another test run. Creating the object takes nothing yet; only the
        // "own" case claims.
        SingleInstance self(instance_name(QStringLiteral("test"), QUuid::createUuid().toString()));
        if (writer == QLatin1String("killed")) {
            holder.kill();
        } else if (writer == QLatin1String("missing")) {
            // The checkpoint will name a file that does not exist, while the holder keeps the
            // first lock, which nothing refers to any more.
            lock = m_db.file(QStringLiteral("no.lock"));
        } else if (writer == QLatin1String("own")) {
            QCOMPARE(self.claim(), SingleInstance::Claim::First);
            lock = held_program_lock();
            QVERIFY(!lock.isEmpty());
        }
        // A JSON document here is built around an array, so the path is wrapped in one and the
        // brackets are then cut off: ["/tmp/x"] becomes "/tmp/x" with its quotes and any escapes
        // in place.
        const QByteArray other = checkpointJson(
            "\"Alfa\"", "5/3/2024", "600",
            ", \"programa\": " + QJsonDocument(QJsonArray{lock}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
        writeFile(kCheckpoint, other);

        SessionCheckpoint mine;
        // The write succeeds either way; what differs is which of the two checkpoints gives way. A
        // live program's file keeps its name and this session takes session-1, while a dead one's
        // is moved to session-1.
        QVERIFY(mine.write(QStringLiteral("Beta"), QStringLiteral("5/3/2024"), 120.0));
        if (running) {
            QCOMPARE(checkpointFiles(),
                     (QStringList{QStringLiteral("session-1.checkpoint"), QStringLiteral("session.checkpoint")}));
            QCOMPARE(readFile(kCheckpoint), other);
            QCOMPARE(mine.path(), QStringLiteral("bd/session-1.checkpoint"));
            QCOMPARE(read_checkpoint(mine.path()).data->projecte, QStringLiteral("Beta"));
        } else {
            // Left behind: moved aside for the next start, as any earlier session.
            QCOMPARE(readFile(QStringLiteral("bd/session-1.checkpoint")), other);
            QCOMPARE(read_checkpoint(kCheckpoint).data->projecte, QStringLiteral("Beta"));
        }
        QVERIFY(mine.remove()); // this session is recorded by Stop; its file goes
        // The file that remains is the other program's, under whichever name the write left it.
        QCOMPARE(checkpointFiles().size(), 1);

        const CheckpointRecovery first = SessionCheckpoint().recover(Connexio());
        QCOMPARE(first.recorded.size(), running ? 0 : 1);
        // A session of a live program is counted as in_use, apart from `kept`, which counts
        // checkpoints that could not be recorded.
        QCOMPARE(first.in_use, running ? 1 : 0);
        QCOMPARE(first.kept, 0);
        QCOMPARE(tempsRows(), running ? QStringList() : QStringList{QStringLiteral("5/3/2024|Alfa|00:10:00")});
        if (running) {
            QCOMPARE(checkpointFiles(), QStringList{QStringLiteral("session.checkpoint")});
            QCOMPARE(readFile(kCheckpoint), other);
            QVERIFY(m_log.text().contains(
                QStringLiteral("Punt de control d'una sessió en marxa en un altre programa, no es recupera: ")));
            // Its program ends without recording it: the next start does.
            holder.kill();
            // The lock file still exists after the kill; it is the released lock, not an absent
            // file, that makes the checkpoint recoverable.
            QCOMPARE(SessionCheckpoint().recover(Connexio()).recorded.size(), 1);
        }
        // Both paths meet here with the session recorded once: 600 seconds are one row of 00:10:00
        // and a total of 01:10:00, and another start adds nothing.
        QCOMPARE(SessionCheckpoint().recover(Connexio()).recorded.size(), 0);
        QCOMPARE(tempsRows(), QStringList{QStringLiteral("5/3/2024|Alfa|00:10:00")});
        QCOMPARE(tempdiaRows(), QStringList{QStringLiteral("5/3/2024|01:10:00")});
        QCOMPARE(checkpointFiles(), QStringList());
    }
};

// The guiless main runs the tests under a core application, so no display is needed. The .moc file
// has to be included because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCheckpoint)
#include "tst_checkpoint.moc"
