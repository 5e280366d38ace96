/*
 * Runs the log against a temporary folder and a clock set by hand, then compares the files on disk
 * byte for byte with what is expected. Each test gets a new folder and the same starting moment,
 * opens a log there, moves the clock if age matters, writes lines and reads the folder back.
 * Together they fix the line format, whole lines under concurrent writers, rotation after five
 * days, how many rotated files stay, and how opening fails. The clock is shared by the whole
 * process, so it is set before and reset after every test.
 */
#include "shell/clock.h"
#include "shell/log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

namespace {

// An outcome's verdict, with its reason into `error`.
bool take(const Outcome &outcome, QString &error)
{
    // Assigned on success too, so whatever the caller's string held before is replaced in both
    // cases.
    error = outcome.error;
    return outcome.ok;
}
// One day in seconds, 86400. The 64-bit type also carries into products such as 6 * kDay, which
// must match the qint64 test columns exactly.
constexpr qint64 kDay = qint64(24) * 60 * 60;

// The dates in the expected rotated names are counted from this moment: six days earlier gives
// 2024-03-05. Changing it means recalculating those names.
const QDateTime kStart(QDate(2024, 3, 11), QTime(10, 0, 0));

// Read as text: the log is a text file, its lines end with CR LF on Windows.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A marker instead of empty content, so that a missing file cannot pass for an empty one
        // in a comparison.
        return QByteArray("<missing>");
    }
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // The data reaches the disk when the QFile goes out of scope and closes, so callers can rely
    // on it once this returns.
    file.write(content);
}

// An old log: written, then dated back so the log sees it as last written at `modified`.
void writeOldLog(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    // Flushed before the time is set: bytes still in the buffer would be written at close and
    // bring the modification time back to the present.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
}

QStringList logFiles(const QString &folder)
{
    // Names only, sorted, without subfolders, so a comparison with a full list also shows files
    // that should not be there.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Builds the expected line independently of the log, so a change of format there shows up here.
// The result is text; callers convert it with toLocal8Bit() before comparing it with file content.
QString lineFor(const QDateTime &at, const char *level, const QString &message)
{
    return at.toString(QStringLiteral("dd-MM-yy HH:mm:ss")) + QStringLiteral(" - veltrum - ") + QLatin1String(level) +
           QStringLiteral(" - ") + message + QLatin1Char('\n');
}
} // namespace

class TestLog : public QObject
{
    Q_OBJECT

  private:
    // Owned by the test object: made in init() and deleted in cleanup(), so each test and each
    // data row has a folder of its own.
    QTemporaryDir *m_dir = nullptr;
    QString folder() const { return m_dir->path(); }
    QString logPath() const { return m_dir->filePath(QStringLiteral("file.log")); }

  private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // Time stands at this moment until a test moves it, which lets expected lines be built
        // after the real ones were written.
        Clock::setNow(kStart);
    }

    void cleanup()
    {
        Clock::reset();
        // Deleting the QTemporaryDir removes the folder with its content. The logs are local to
        // the test functions, so they are already destroyed by then.
        delete m_dir;
        m_dir = nullptr;
    }

    void lineFormat_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("single-digit day and month")
            << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)) << false
            << QStringLiteral("Ruta base de dades: bd/veltrumbd.db")
            << QByteArray("05-03-24 14:07:09 - veltrum - INFO - Ruta base de dades: bd/veltrumbd.db\n");
        QTest::newRow("midnight, error") << QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)) << true
                                         << QStringLiteral("Error onLoad: disk I/O error")
                                         << QByteArray(
                                                "01-01-25 00:00:00 - veltrum - ERROR - Error onLoad: disk I/O error\n");
        // The 999 milliseconds are dropped, not rounded: the line says 23:59:59 and stays in the
        // old year.
        QTest::newRow("no fractions of a second")
            << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)) << false << QStringLiteral("x")
            << QByteArray("31-12-23 23:59:59 - veltrum - INFO - x\n");
        QTest::newRow("accented message in the local encoding")
            << QDateTime(QDate(2024, 10, 9), QTime(9, 5, 0)) << true
            << QStringLiteral("Error de connexió a SQLite: unable to open database file")
            << (QStringLiteral("09-10-24 09:05:00 - veltrum - ERROR - Error de connexió a SQLite: unable to open "
                               "database file\n")
                    .toLocal8Bit());
    }

    void lineFormat()
    {
        QFETCH(QDateTime, moment);
        QFETCH(bool, isError);
        QFETCH(QString, message);
        QFETCH(QByteArray, expected);

        Clock::setNow(moment);
        Log log;
        QVERIFY(bool(log.open(folder())));
        QCOMPARE(log.filePath(), logPath());
        if (isError) {
            log.error(message);
        } else {
            log.info(message);
        }
        // Read while the log is still open: each line reaches the file at once.
        QCOMPARE(readAll(logPath()), expected);
    }

    void appendsToExistingFile()
    {
        // One minute old, far inside the five-day period, so the file is continued and not rotated
        // away.
        writeOldLog(logPath(), "earlier line\n", kStart.addSecs(-60));
        Log log;
        QVERIFY(bool(log.open(folder())));
        log.info(QStringLiteral("later line"));
        QCOMPARE(readAll(logPath()),
                 QByteArray("earlier line\n") + lineFor(kStart, "INFO", "later line").toLocal8Bit());
    }

    // Eight threads write 250 lines each through one log. All 2000 messages differ and the clock
    // stands still, so the exact set of lines is known beforehand while their order is left open.
    void linesFromThreadsNeverInterleave()
    {
        Log log;
        QVERIFY(bool(log.open(folder())));

        constexpr int kThreads = 8;
        constexpr int kLines = 250;
        // Makes each line over 300 characters long, giving a write done in pieces more chance to
        // be cut by another thread.
        const QString padding(300, QLatin1Char('x'));
        QSet<QString> expected;
        for (int t = 0; t < kThreads; ++t) {
            for (int i = 0; i < kLines; ++i) {
                expected.insert(lineFor(kStart, (i % 2) ? "ERROR" : "INFO",
                                        QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(padding))
                                    .chopped(1));
            }
        }

        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is copied because the loop changes it while threads run. The log
            // and padding are shared by reference and outlive the threads, which are joined below.
            threads.emplace_back([&log, &padding, t] {
                for (int i = 0; i < kLines; ++i) {
                    const QString message = QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(padding);
                    if (i % 2) {
                        log.error(message);
                    } else {
                        log.info(message);
                    }
                }
            });
        }
        for (auto &thread : threads) {
            thread.join();
        }

        const QByteArray content = readAll(logPath());
        QVERIFY(content.endsWith('\n'));
        QSet<QString> seen;
        // Without the final line end cut off, split() would yield an empty last piece, which is
        // not an expected line.
        for (const QByteArray &line : content.chopped(1).split('\n')) {
            const QString text = QString::fromLocal8Bit(line);
            QVERIFY2(expected.contains(text), qPrintable(text.left(120)));
            QVERIFY2(!seen.contains(text), "a line was written twice");
            seen.insert(text);
        }
        // The loop has ruled out foreign and repeated lines; this comparison finds the lost ones.
        QCOMPARE(seen, expected);
    }

    // ageSeconds: how long before opening file.log was last written (-1: no file). advanceSeconds: time passing
    // between opening and the first line. rotatedName: the file the old log must have been moved to, or empty.
    void rotationAtFirstLine_data()
    {
        // The cells must be of exactly this type, hence qint64(0) and qint64(-1) in the rows where
        // a plain literal would be an int.
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<qint64>("advanceSeconds");
        QTest::addColumn<QString>("rotatedName");

        QTest::newRow("six days old: rotated, named after its last write")
            << 6 * kDay << qint64(0) << QStringLiteral("file.log.2024-03-05");
        QTest::newRow("four days old: kept") << 4 * kDay << qint64(0) << QString();
        QTest::newRow("four days old, one second before its period ends") << 4 * kDay << kDay - 1 << QString();
        // Four days of age plus one day of waiting make exactly five, and the limit itself already
        // rotates; the row above stops one second short. The name is the day of the last write, 11
        // March minus four days.
        QTest::newRow("four days old, its period just ended")
            << 4 * kDay << kDay << QStringLiteral("file.log.2024-03-07");
        // Four periods' worth of age still gives a single rotated file. Twenty days back from 11
        // March is 20 February, as 2024 is a leap year.
        QTest::newRow("twenty days old: rotated once")
            << 20 * kDay << qint64(0) << QStringLiteral("file.log.2024-02-20");
        // With no earlier file the period counts from opening, so the next row's rotated file
        // bears the opening day.
        QTest::newRow("no file, one second before five days") << qint64(-1) << 5 * kDay - 1 << QString();
        QTest::newRow("no file, five days after opening")
            << qint64(-1) << 5 * kDay << QStringLiteral("file.log.2024-03-11");
    }

    void rotationAtFirstLine()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(qint64, advanceSeconds);
        QFETCH(QString, rotatedName);

        QByteArray old;
        if (ageSeconds >= 0) {
            old = "old line\n";
            writeOldLog(logPath(), old, kStart.addSecs(-ageSeconds));
        }
        Log log;
        QVERIFY(bool(log.open(folder())));
        // The time passes after open(), so the rows that advance it prove that age is checked when
        // a line is written, not only at opening.
        Clock::advance(advanceSeconds);
        log.info(QStringLiteral("new line"));

        const QByteArray newLine = lineFor(Clock::now(), "INFO", "new line").toLocal8Bit();
        if (rotatedName.isEmpty()) {
            QCOMPARE(logFiles(folder()), QStringList{QStringLiteral("file.log")});
            QCOMPARE(readAll(logPath()), old + newLine);
        } else {
            // The extra parentheses keep the comma inside the braces from being read as a
            // separator of macro arguments.
            QCOMPARE(logFiles(folder()), (QStringList{QStringLiteral("file.log"), rotatedName}));
            // Where no file existed before, `old` is empty: the rotated file must exist yet hold
            // nothing.
            QCOMPARE(readAll(m_dir->filePath(rotatedName)), old);
            QCOMPARE(readAll(logPath()), newLine);
        }
    }

    // After a rotation the next period starts at the rotation, even when the ended period lay far back.
    void nextPeriodStartsAtRotation()
    {
        writeOldLog(logPath(), "old line\n", kStart.addSecs(-20 * kDay));
        Log log;
        QVERIFY(bool(log.open(folder())));
        log.info(QStringLiteral("first"));
        const QByteArray first = lineFor(kStart, "INFO", "first").toLocal8Bit();

        // One second short of five days after the rotation at kStart. A period counted from the
        // old file's last write would have ended by now and rotated again.
        Clock::advance(5 * kDay - 1);
        log.error(QStringLiteral("second"));
        const QByteArray second = lineFor(Clock::now(), "ERROR", "second").toLocal8Bit();
        QCOMPARE(logFiles(folder()), (QStringList{QStringLiteral("file.log"), QStringLiteral("file.log.2024-02-20")}));
        QCOMPARE(readAll(logPath()), first + second);

        Clock::advance(1);
        log.info(QStringLiteral("third"));
        // The name comes from the start of the ended period, 11 March, although "second" was
        // written on the 16th.
        QCOMPARE(logFiles(folder()), (QStringList{QStringLiteral("file.log"), QStringLiteral("file.log.2024-02-20"),
                                                  QStringLiteral("file.log.2024-03-11")}));
        QCOMPARE(readAll(m_dir->filePath(QStringLiteral("file.log.2024-03-11"))), first + second);
        QCOMPARE(readAll(logPath()), lineFor(Clock::now(), "INFO", "third").toLocal8Bit());
    }

    void rotationReplacesFileOfSameName()
    {
        // The old log, last written on 5 March, is due to take this very name, so the stale
        // content must give way to it.
        writeFile(m_dir->filePath(QStringLiteral("file.log.2024-03-05")), "stale\n");
        writeOldLog(logPath(), "old line\n", kStart.addSecs(-6 * kDay));
        Log log;
        QVERIFY(bool(log.open(folder())));
        log.info(QStringLiteral("new line"));
        QCOMPARE(readAll(m_dir->filePath(QStringLiteral("file.log.2024-03-05"))), QByteArray("old line\n"));
        QCOMPARE(readAll(logPath()), lineFor(kStart, "INFO", "new line").toLocal8Bit());
    }

    void rotationKeepsFiveNewest()
    {
        // Seven rotated files plus the one made below are eight. The five newest stay, so 1 to 3
        // January go and 4 to 7 January remain beside 5 March.
        for (int day = 1; day <= 7; ++day) {
            writeFile(m_dir->filePath(QStringLiteral("file.log.2024-01-0%1").arg(day)), "older\n");
        }
        // Not rotated files of this log: left alone.
        const QStringList others{QStringLiteral("file.log.notes"),
                                 QStringLiteral("file.log.2024-1-8"),
                                 QStringLiteral("other.log.2023-01-01"),
                                 QStringLiteral("file.log.2024-01-011"),
                                 QStringLiteral("file.log.2024_01_01"),
                                 QStringLiteral("file.log.2024-01-0x"),
                                 QStringLiteral("file.log.\u0662\u0660\u0662\u0664-01-01"),
                                 QStringLiteral("file.log-2024-01-01"),
                                 QStringLiteral("xfile.log.2024-01-01")};
        for (const QString &name : others) {
            writeFile(m_dir->filePath(name), "other\n");
        }
        writeOldLog(logPath(), "old line\n", kStart.addSecs(-6 * kDay));

        Log log;
        QVERIFY(bool(log.open(folder())));
        log.info(QStringLiteral("new line"));

        QStringList expected = others;
        expected << QStringLiteral("file.log") << QStringLiteral("file.log.2024-01-04")
                 << QStringLiteral("file.log.2024-01-05") << QStringLiteral("file.log.2024-01-06")
                 << QStringLiteral("file.log.2024-01-07") << QStringLiteral("file.log.2024-03-05");
        // The folder listing is sorted by name, so the expected list has to be sorted as well.
        expected.sort();
        QCOMPARE(logFiles(folder()), expected);
    }

    void openFails_data()
    {
        QTest::addColumn<QString>("blocker");   // a regular file created first
        QTest::addColumn<QString>("subfolder"); // the folder given to open(), relative to the temporary folder
        QTest::addColumn<QString>("named");     // what the error must name

        QTest::newRow("folder under a regular file")
            << QStringLiteral("plain") << QStringLiteral("plain/logs") << QStringLiteral("plain/logs");
        QTest::newRow("file.log is a folder") << QString() << QStringLiteral("logs") << QStringLiteral("logs/file.log");
    }

    void openFails()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, subfolder);
        QFETCH(QString, named);

        if (!blocker.isEmpty()) {
            writeFile(m_dir->filePath(blocker), "not a folder\n");
        } else {
            // Makes a folder where the log file belongs, so the folder itself is usable but the
            // file cannot be opened.
            QVERIFY(QDir(folder()).mkpath(subfolder + QStringLiteral("/file.log")));
        }

        Log log;
        QString error;
        QVERIFY(!take(log.open(m_dir->filePath(subfolder)), error));
        // Messages show paths with the platform's separators, so the expected path is converted
        // before the search.
        QVERIFY2(error.contains(QDir::toNativeSeparators(m_dir->filePath(named))), qPrintable(error));
        QVERIFY(!log.isOpen());
        log.error(QStringLiteral("goes nowhere")); // harmless
        if (!blocker.isEmpty()) {
            // Neither the failed opening nor the line written after it may have touched the file
            // in the way.
            QCOMPARE(readAll(m_dir->filePath(blocker)), QByteArray("not a folder\n"));
        }
    }

    void defaultFolderIsPerUser()
    {
        // The application's own folder right under the per-user data folder: no organisation level between.
        QCOMPARE(Log::defaultFolder(), QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                           .filePath(QStringLiteral("Veltrum")));
    }
};

int main(int argc, char **argv)
{
    // Written out instead of using a QTest main macro, so that the name and test mode are set
    // before any test runs. The default folder is expected to end in this application name.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Veltrum"));
    // Moves the standard locations to separate test folders, away from the user's real data.
    QStandardPaths::setTestModeEnabled(true);
    TestLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_log.moc"
