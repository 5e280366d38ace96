// The start-up clean-up of what killed writes leave, on real files: every file of the program's own naming goes and
// is logged, every other file stays, and a write killed beside a target of the user's is cleaned up there.

#include "db/leftovers.h"
#include "db_fixture.h"
#include "review/report_file.h"
#include "safety/backup.h"
#include "shell/log.h"
#include "shell/variables.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Missing parent folders are made first, so a test can name a file in a folder nothing has created
// yet. An existing file is emptied before the write, and a short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// A file that cannot be opened yields a marker text instead of an empty array, so a comparison
// with expected content fails visibly and a missing file is not taken for an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every file under the working directory, relative and sorted.
QStringList allFiles()
{
    QStringList files;
    // Hidden is needed for the names that start with a dot, such as the probes and the
    // pending-write notes. Folders are walked but not listed, so an empty one left behind does not
    // show here.
    QDirIterator it(QStringLiteral("."), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The iterator gives "./bd/x"; this turns it into "bd/x", the form the tests' literal
        // names have.
        files.append(QDir::current().relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each row of its data, so every
// row gets its own start_case() and its own log position. The tests use relative paths throughout
// and rely on the working directory being the case's folder.
class TestLeftovers : public QObject
{
    Q_OBJECT

    DbFixture m_db;
    // Size of the log file when the current case began; logSinceStart() seeks to it, so lines of
    // earlier cases are not counted.
    qint64 m_logStart = 0;

    // Gives the messages logged since init(), one entry per non-empty line, with everything up to
    // the program's name cut off. A log that cannot be opened gives an empty list, which the line
    // count in the test then reports.
    QStringList logSinceStart() const
    {
        QFile f(logger().filePath());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_logStart)) {
            return {};
        }
        QStringList out;
        for (const QString &line : QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            // The separator is 13 characters long, so "x - veltrum - INFO - a" becomes "INFO - a".
            // Changing the separator means changing the 13 with it.
            out.append(line.mid(line.indexOf(QLatin1String(" - veltrum - ")) + 13));
        }
        return out;
    }

  private slots:
    void initTestCase() { m_db.start_run({}); }

    void init()
    {
        m_db.start_case();
        // Measured after start_case(), so whatever has been logged up to this point stays out of
        // the case's lines.
        m_logStart = QFileInfo(logger().filePath()).size();
    }

    void cleanup() { m_db.end_case(); }

    void ownLeftoversGoOthersStay()
    {
        // The forms that must go: a name, ".part-" and eight lower-case hex digits, with or
        // without "-journal"; the probe with six letters or digits; and in temp_restore the
        // database's name, alone or with six such characters, again with or without a journal. The
        // last entry has the part ending twice: in Backup the text before the final one may be any
        // name, even one that looks like a temporary itself.
        const QStringList leftovers = {
            QStringLiteral("bd/veltrumbd.db.part-0123abcd"),
            QStringLiteral("bd/veltrumbd.db.part-0123abcd-journal"),
            QStringLiteral("bd/.veltrum-probe-Ab12Cd"),
            QStringLiteral("Backup/veltrumbd_2024.db.part-deadbeef"),
            QStringLiteral("temp_restore/veltrumbd.db"),
            QStringLiteral("temp_restore/veltrumbd.db.Xy12Ab"),
            QStringLiteral("temp_restore/veltrumbd.db-journal"),
            QStringLiteral("temp_restore/veltrumbd.db.Xy12Ab-journal"),
            QStringLiteral("Backup/a.part-0123abcd.part-deadbeef-journal"),
        };
        QStringList others = {
            QStringLiteral("bd/veltrumbd.db"),
            QStringLiteral("bd/session.checkpoint"),
            QStringLiteral("bd/veltrumbd.db.part-0123ABCD"), // not the program's hex digits
            QStringLiteral("bd/veltrumbd.db.part-0123abc"),  // one digit short
            QStringLiteral("bd/veltrumbd.db.part-0123abcd.old"),
            QStringLiteral("bd/notes.part-01234567"),        // not the database's name
            QStringLiteral("bd/Veltrumbd.db.part-01234567"), // nor in other letter case
            QStringLiteral("Backup/veltrumbd_2024.db"),
            QStringLiteral("Backup/veltrumbd_2024.db.part-dead"),
            QStringLiteral("temp_restore/notes.txt"),
            QStringLiteral("temp_restore/veltrumbd.db.Xy12A"),  // one character short
            QStringLiteral("temp_restore/veltrumbd.db.Xy-2Ab"), // not a letter or digit
            QStringLiteral("temp_restore/veltrumbd.db-journal.Xy12Ab"),
            QStringLiteral("Backup/.part-deadbeef"), // no name before it
            QStringLiteral("Backup/veltrumbd_2024.db.part-deadbeef-journal2"),
            QStringLiteral("Backup/veltrumbd_2024.db.part-deadbeefjournal"),
            QStringLiteral("bd/.veltrum-probe-Ab12C"),
            QStringLiteral("bd/.veltrum-probe-Ab12Cd7"),
            QStringLiteral("bd/.veltrum-probe-Ab\u00e712C"),
            QStringLiteral("Veltrum_backup.zip.abcdef"),  // beside no write the program noted
            QStringLiteral("veltrumbd.db.part-0123abcd"), // not in the database folder
        };
#ifndef Q_OS_WIN
        // The digits and the folder are right and there is a name before the ending, so the line
        // break alone keeps this file out of the removable ones.
        others.append(QStringLiteral("Backup/x\n.part-deadbeef")); // a name on two lines, which Windows does not allow
#endif
        for (const QString &name : leftovers + others) {
            QVERIFY(writeFile(name, "x"));
        }

        // The paths come back absolute and are rewritten in place to relative ones, then sorted,
        // because the order of removal is not part of what is tested.
        QStringList removed = remove_leftovers();
        for (QString &path : removed) {
            path = QDir::current().relativeFilePath(path);
        }
        removed.sort();
        QStringList expected = leftovers;
        expected.sort();
        QCOMPARE(removed, expected);
        QStringList left = others;
        left.sort();
        // The returned list is only what the function says it did; this compares what is really on
        // the disk.
        QCOMPARE(allFiles(), left);
        const QStringList lines = logSinceStart();
        // One line for each removed file and no other line, so a file that stays must not be
        // logged either.
        QCOMPARE(lines.size(), leftovers.size());
        for (const QString &line : lines) {
            QVERIFY2(line.startsWith(QLatin1String("INFO - Fitxer temporal d'una escriptura interrompuda esborrat: " +
                                                   m_db.work().path().toUtf8())),
                     qPrintable(line));
        }
        // A second start finds nothing more.
        QCOMPARE(remove_leftovers(), QStringList());
    }

    // A real archive export and a real report, each killed half-way, beside files of the user's of every shape the
    // writers' temporaries could be taken for, written while the writes ran: the next start removes the
    // temporaries the writes made, and nothing of the user's.
    void killedWritesLeaveTheUsersFiles()
    {
        // A database large enough that the archive takes a while to write.
        QVERIFY(QDir().mkpath(QStringLiteral("bd")));
        // The query inserts 60 rows of 1,000,000 random bytes, about 60 MB. Random data hardly
        // compresses, which keeps the export busy long enough to be caught in the middle.
        const SqliteRun made = sqlite3_run(
            QStringLiteral("bd/veltrumbd.db"),
            QStringLiteral("CREATE TABLE pes(b blob); WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                           "WHERE x < 60) INSERT INTO pes SELECT randomblob(1000000) FROM n;"));
        QVERIFY2(made.ok, qPrintable(made.err));
        QVERIFY(writeFile(QStringLiteral("out/Veltrum_backup.zip"), "the user's archive"));
        QVERIFY(writeFile(QStringLiteral("out/informe.pdf"), "the user's report"));
        // Two of these are files of the exact part form, and "part-0123abce" is a folder of that
        // form holding a file. Their names alone cannot tell them from the program's temporaries;
        // they must survive because no note lists them.
        const QStringList users = {
            QStringLiteral("out/Veltrum_backup.zip.270104"),          QStringLiteral("out/Veltrum_backup.zip.backup"),
            QStringLiteral("out/Veltrum_backup.zip.Ab12Cd"),          QStringLiteral("out/Veltrum_backup.zip.a1b2c3d4"),
            QStringLiteral("out/Veltrum_backup.zip.part-0123abcd"),   QStringLiteral("out/Veltrum_backup.zip.part-x/k"),
            QStringLiteral("out/Veltrum_backup.zip.part-0123abce/k"), QStringLiteral("out/informe.pdf.20270104"),
            QStringLiteral("out/informe.pdf.part-89abcdef"),          QStringLiteral("out/informe.pdf.Ab12Cd"),
        };
        // Write failures are not checked here; a file that was not written makes the final
        // comparison of allFiles() fail.
        auto write_users = [&users] {
            for (const QString &name : users) {
                writeFile(name, "the user's own");
            }
        };

        // The export, killed once the archive library's temporary shows.
        const pid_t exporter = fork();
        QVERIFY(exporter >= 0);
        if (exporter == 0) {
            export_database(QStringLiteral("bd/veltrumbd.db"), QStringLiteral("out/Veltrum_backup.zip"));
            // _exit() ends the child without running destructors or exit handlers, which belong to
            // the parent's test run. Its normal exit status also tells the parent that the export
            // finished before the kill.
            _exit(0);
        }
        QStringList seen; // the export's temporaries, as they stood when it was killed
        QDeadlineTimer deadline(30000);
        // Polls without sleeping, so that little time passes between the temporary showing up and
        // the kill. After 30 seconds it gives up with seen still empty, and the check after
        // waitpid() fails.
        while (seen.isEmpty() && !deadline.hasExpired()) {
            const QDir out(QStringLiteral("out"));
            for (const QString &folder : out.entryList({QStringLiteral("Veltrum_backup.zip.part-*")}, QDir::Dirs)) {
                for (const QString &file : QDir(out.filePath(folder)).entryList(QDir::Files)) {
                    // The part folder exists before the archive library has put anything in it, so
                    // the folder alone is not enough: a file of the library's must be inside.
                    if (file.startsWith(QLatin1String("Veltrum_backup.zip."))) {
                        // The folder is kept, not the file: allFiles() will find the file later
                        // but never lists folders.
                        seen = QStringList{out.filePath(folder)};
                    }
                }
            }
        }
        write_users();
        ::kill(exporter, SIGKILL);
        int status = 0;
        // Besides fetching the status, this waits until the child is really gone, so nothing is
        // still writing when the files are examined.
        QCOMPARE(waitpid(exporter, &status, 0), exporter);
        QVERIFY2(WIFSIGNALED(status) && !seen.isEmpty(), "the export ended before it could be killed half-way");

        // The report, killed while its writer fills the part file.
        const pid_t reporter = fork();
        QVERIFY(reporter >= 0);
        if (reporter == 0) {
            replace_file(QStringLiteral("out/informe.pdf"), [](const QString &part) {
                QFile file(part);
                if (file.open(QIODevice::WriteOnly)) {
                    file.write("%PDF-1.4 half a report");
                    // QFile buffers in the process, and SIGKILL would discard that buffer; the
                    // flush gets the half report onto the disk first.
                    file.flush();
                }
                ::raise(SIGKILL);
                // Not reached, since SIGKILL cannot be caught; it gives the lambda its return
                // type.
                return Outcome::success();
            });
            _exit(0);
        }
        QCOMPARE(waitpid(reporter, &status, 0), reporter);
        QVERIFY(WIFSIGNALED(status));
        // One note for each killed write. They start with a dot, hence the Hidden filter.
        QCOMPARE(QDir(QStringLiteral("bd"))
                     .entryList({QStringLiteral(".pending-write-*")}, QDir::Files | QDir::Hidden)
                     .size(),
                 2);

        const QStringList before = allFiles();
        // The temporaries have generated names, so they are found by elimination. The notes are
        // left out because remove_leftovers() deletes them without reporting them.
        QStringList temporaries; // what the writes made: every file the user and the test did not
        for (const QString &file : before) {
            if (!users.contains(file) && file != QLatin1String("bd/veltrumbd.db") &&
                file != QLatin1String("out/Veltrum_backup.zip") && file != QLatin1String("out/informe.pdf") &&
                !file.startsWith(QLatin1String("bd/.pending-write-"))) {
                temporaries.append(file);
            }
        }
        // The database's copy, the archive library's temporary in the export's folder, the report's part file.
        QCOMPARE(temporaries.size(), 3);

        QStringList removed = remove_leftovers();
        for (QString &path : removed) {
            path = QDir::current().relativeFilePath(path);
        }
        removed.sort();
        // The export's folder is added because it is reported as a removal of its own, next to the
        // file inside it.
        QStringList expected = temporaries + seen;
        expected.sort();
        QCOMPARE(removed, expected);
        QStringList left =
            users + QStringList{QStringLiteral("bd/veltrumbd.db"), QStringLiteral("out/Veltrum_backup.zip"),
                                QStringLiteral("out/informe.pdf")};
        left.sort();
        QCOMPARE(allFiles(), left);
        QCOMPARE(readFile(QStringLiteral("out/Veltrum_backup.zip")), QByteArray("the user's archive"));
        QCOMPARE(readFile(QStringLiteral("out/informe.pdf")), QByteArray("the user's report"));
        // An empty folder would escape allFiles(), so its removal is checked separately.
        QVERIFY(!QFileInfo::exists(seen.first()));
    }

    void notesNameNothingElse_data()
    {
        QTest::addColumn<QByteArray>("note"); // "@" stands for the working folder
        QTest::newRow("an earlier version's note: the target alone") << QByteArray("@/out/informe.pdf");
        // The name in it has the part form and exists on the disk; the missing closing brackets
        // are what make the note void.
        QTest::newRow("a note cut short") << QByteArray("{\"temporaries\": [\"@/out/informe.pdf.part-0123abcd\"");
        QTest::newRow("the database") << QByteArray("{\"temporaries\": [\"@/bd/veltrumbd.db\"]}");
        QTest::newRow("a file of the user's") << QByteArray("{\"temporaries\": [\"@/out/informe.pdf\"]}");
        QTest::newRow("a folder of the user's") << QByteArray("{\"temporaries\": [\"@/out\"]}");
        QTest::newRow("a relative name") << QByteArray("{\"temporaries\": [\"out/informe.pdf.part-0123abcd\"]}");
        QTest::newRow("a link of the part form") << QByteArray("{\"temporaries\": [\"@/out/link.pdf.part-0123abcd\"]}");
        QTest::newRow("a journal of the part form")
            << QByteArray("{\"temporaries\": [\"@/out/informe.pdf.part-0123abcd-journal\"]}");
        QTest::newRow("not a list") << QByteArray("{\"temporaries\": \"@/out/informe.pdf.part-0123abcd\"}");
    }

    // A note names the temporaries of a write; whatever else one holds, nothing but the note goes.
    void notesNameNothingElse()
    {
        QFETCH(QByteArray, note);
        QVERIFY(writeFile(QStringLiteral("bd/veltrumbd.db"), "the database"));
        QVERIFY(writeFile(QStringLiteral("out/informe.pdf"), "the user's"));
        QVERIFY(writeFile(QStringLiteral("out/informe.pdf.part-0123abcd"), "the user's too"));
        QVERIFY(writeFile(QStringLiteral("out/informe.pdf.part-0123abcd-journal"), "and this"));
        // The link's target is relative to the link's own folder, so it leads to out/informe.pdf,
        // whose content is checked at the end.
        QVERIFY(QFile::link(QStringLiteral("informe.pdf"), QStringLiteral("out/link.pdf.part-0123abcd")));
        // Done at run time because the working folder is not known when the rows are built.
        note.replace('@', QDir::currentPath().toUtf8());
        QVERIFY(writeFile(QStringLiteral("bd/.pending-write-0badf00d"), note));
        const QStringList before = allFiles();

        // An empty list although the note itself is deleted: notes are not reported.
        QCOMPARE(remove_leftovers(), QStringList());
        QStringList left = before;
        left.removeAll(QStringLiteral("bd/.pending-write-0badf00d"));
        QCOMPARE(allFiles(), left);
        QCOMPARE(readFile(QStringLiteral("out/informe.pdf")), QByteArray("the user's"));
    }

    void temporaryRefusedWithTheSystemsReason_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a part file") << false;
        QTest::newRow("a part folder") << true;
    }

    // A folder that takes no new entries: the reason is the system's, which the error box tells in the user's
    // words, and no note stays behind.
    void temporaryRefusedWithTheSystemsReason()
    {
        QFETCH(bool, folder);
        QVERIFY(QDir().mkpath(QStringLiteral("out")));
        // Permission bits do not hold root back, so under root the folder is made immutable with
        // chattr instead. The system's reason differs accordingly, and the expected message
        // further down follows the same flag.
        const bool root = geteuid() == 0;
        auto lock = [root](bool on) {
            if (root) {
                return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"),
                                                                    QStringLiteral("out")}) == 0;
            }
            // Without write permission no entry can be created, while read and execute still let
            // the folder be listed.
            return QFile::setPermissions(QStringLiteral("out"),
                                         on ? QFile::ReadOwner | QFile::ExeOwner
                                            : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        QVERIFY(lock(true));
        Temporary made;
        {
            // The inner scope makes the destructor run while the folder is still locked, so the
            // note has to go even though the write never got its temporary.
            PendingWrite pending(QStringLiteral("out/arch.zip"));
            made = folder ? pending.new_folder() : pending.new_file();
        }
        // Unlocked before the checks on the result, because a failing check returns at once and
        // would leave a folder that cannot be cleared.
        QVERIFY(lock(false));
        QVERIFY(!made.ok);
        QVERIFY2(made.error.contains(QLatin1String(root ? "Operation not permitted" : "Permission denied")),
                 qPrintable(made.error));
        QVERIFY2(made.error.contains(QDir::current().filePath(QStringLiteral("out"))), qPrintable(made.error));
        QCOMPARE(QDir(QStringLiteral("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QCOMPARE(QDir(QStringLiteral("bd")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void writeThatEndsLeavesNoNote()
    {
        {
            // Constructing the object writes nothing; a note appears only once a temporary is
            // asked for.
            PendingWrite nothing_yet(QStringLiteral("out/arch.zip"));
            QCOMPARE(QDir(QStringLiteral("bd")).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        QVERIFY(QDir().mkpath(QStringLiteral("out")));
        QString part;
        {
            PendingWrite pending(QStringLiteral("out/arch.zip"));
            const Temporary made = pending.new_file();
            QVERIFY2(made.ok, qPrintable(made.error));
            part = made.path;
            QVERIFY(QFileInfo(part).fileName().startsWith(QLatin1String("arch.zip.part-")));
            const QStringList notes = QDir(QStringLiteral("bd")).entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(notes.size(), 1);
            // The note must hold the path exactly as new_file() returned it, since that entry is
            // what a later start goes by.
            QVERIFY(readFile(QStringLiteral("bd/") + notes.first()).contains(part.toUtf8()));
        }
        QCOMPARE(QDir(QStringLiteral("bd")).entryList(QDir::Files | QDir::Hidden), QStringList());
        // Removing what it made is the writer's part; the note only outlives a write that was killed.
        QVERIFY(QFileInfo::exists(part));
    }
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
