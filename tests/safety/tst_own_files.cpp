// Which paths are the program's own files, against a real working directory with links made by hand: every way of
// naming one of them is found, and names that only look like them are not.

#include "db_fixture.h"
#include "safety/own_files.h"
#include "safety_support.h"

#include <unistd.h>

using namespace safety_test;

// Builds a small tree of program files, user files, symbolic links and hard links, then asks for
// many paths whether they belong to the program. The answer is compared as text: the protected
// file or folder that the path leads to, or an empty string for a path that is none of them. Every
// row gets a fresh tree from init, and the test body first replaces placeholders for locations
// known only at run time, in both the question and the expected answer.
class TestOwnFiles : public QObject
{
    Q_OBJECT

  private:
    DbFixture m_db;

  private slots:
    void initTestCase() { m_db.start_run({}); }

    void init()
    {
        // Must come before everything else here, because the files and links below are created by
        // relative path.
        m_db.start_case();
        QVERIFY(makeDatabase(QStringLiteral("bd/veltrumbd.db"), yearSql()));
        QVERIFY(writeFile(QStringLiteral("bd/session.checkpoint"), "{}"));
        QVERIFY(writeFile(QStringLiteral("config.ini"), "[General]\n"));
        QVERIFY(writeFile(QStringLiteral("Backup/veltrumbd_2024.db"), "a year copy"));
        QVERIFY(writeFile(QStringLiteral("lang/ca_ES.json"), "{}"));
        QVERIFY(writeFile(QStringLiteral("out/old.zip"), "an archive of the user's"));
        // These two folders are near misses: one name merely begins like a protected one, the
        // other holds a bd folder in the wrong place.
        QVERIFY(QDir().mkpath(QStringLiteral("Backups")));
        QVERIFY(QDir().mkpath(QStringLiteral("other/bd")));
        // Other names for the database and for a year copy.
        QCOMPARE(::symlink("bd/veltrumbd.db", "link.zip"), 0);
        QCOMPARE(::symlink("bd", "bdlink"), 0);
        // A hard link needs its target to exist already, so it follows the creation of the files.
        // No path text connects it with the database; only the identity of the file does.
        QCOMPARE(::link("bd/veltrumbd.db", "out/hard.zip"), 0);
        QCOMPARE(::link("Backup/veltrumbd_2024.db", "out/year.zip"), 0);
        // Backup/new.zip does not exist, yet a file written through this link would be created
        // inside Backup.
        QCOMPARE(::symlink("Backup/new.zip", "dangling.zip"), 0);
        // The two links form a circle. The first can be made before the second exists because
        // symlink does not check its target.
        QCOMPARE(::symlink("loop-b.zip", "loop-a.zip"), 0);
        QCOMPARE(::symlink("loop-a.zip", "loop-b.zip"), 0);
    }

    void cleanup() { m_db.end_case(); }

    void own_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("own"); // empty: not the program's

        // The database is answered with its own path, while other names in its folder, such as the
        // journal or checkpoint, are answered with "bd".
        QTest::newRow("the database") << "bd/veltrumbd.db"
                                      << "bd/veltrumbd.db";
        QTest::newRow("the database by an absolute path") << "@/bd/veltrumbd.db"
                                                          << "bd/veltrumbd.db";
        QTest::newRow("the database through ..") << "out/../bd/./veltrumbd.db"
                                                 << "bd/veltrumbd.db";
        QTest::newRow("a link to the database") << "link.zip"
                                                << "bd/veltrumbd.db";
        QTest::newRow("a linked folder") << "bdlink/veltrumbd.db"
                                         << "bd/veltrumbd.db";
        QTest::newRow("a second name of the database") << "out/hard.zip"
                                                       << "bd/veltrumbd.db";
        // The file itself is not there, so its folder has to be resolved through the link to
        // arrive at bd.
        QTest::newRow("a new name in a linked folder") << "bdlink/veltrumbd.db-wal"
                                                       << "bd";
        QTest::newRow("the database's journal, not there") << "bd/veltrumbd.db-journal"
                                                           << "bd";
        QTest::newRow("the checkpoint") << "bd/session.checkpoint"
                                        << "bd";
        QTest::newRow("the settings") << "config.ini"
                                      << "config.ini";
        QTest::newRow("a year copy") << "Backup/veltrumbd_2024.db"
                                     << "Backup";
        QTest::newRow("a new name in Backup") << "Backup/Veltrum_backup.zip"
                                              << "Backup";
        QTest::newRow("a link to nothing yet in Backup") << "dangling.zip"
                                                         << "Backup";
        // Here the answer is the year copy itself, not the folder Backup: the path lies outside
        // that folder and matches only by being the same file.
        QTest::newRow("a second name of a year copy") << "out/year.zip"
                                                      << "Backup/veltrumbd_2024.db";
        QTest::newRow("a text table") << "lang/ca_ES.json"
                                      << "lang";
        QTest::newRow("the import's folder") << "temp_restore/veltrumbd.db"
                                             << "temp_restore";
        // The log's place is known only at run time, so the row uses markers, and the expected
        // answer is the log's folder.
        QTest::newRow("the log") << "@log"
                                 << "@logdir";
        QTest::newRow("the program itself") << "@program"
                                            << "@program";

        QTest::newRow("a new archive") << "Veltrum_backup.zip"
                                       << "";
        QTest::newRow("an archive of the user's") << "out/old.zip"
                                                  << "";
        // Fails if folders are compared as plain text prefixes, since "Backups" begins with
        // "Backup".
        QTest::newRow("a folder whose name begins like Backup") << "Backups/a.zip"
                                                                << "";
        QTest::newRow("settings of the same name elsewhere") << "out/config.ini"
                                                             << "";
        QTest::newRow("a database folder of the same name elsewhere") << "other/bd/veltrumbd.db"
                                                                      << "";
        QTest::newRow("a name beginning like the database") << "bd.zip"
                                                            << "";
        // Following these links never reaches a file, so the lookup has to stop by itself and
        // answer that the path is not the program's.
        QTest::newRow("links that lead to one another") << "loop-a.zip"
                                                        << "";
    }

    void own()
    {
        QFETCH(QString, path);
        QFETCH(QString, own);
        QString logFile = logger().filePath();
        auto expand = [&](QString text) {
            // The whole-word markers are tested before the general replacement; otherwise "@log"
            // would turn into the working directory's path followed by "log".
            if (text == QLatin1String("@log")) {
                return logFile;
            }
            if (text == QLatin1String("@logdir")) {
                return QDir::toNativeSeparators(QFileInfo(logFile).absolutePath());
            }
            if (text == QLatin1String("@program")) {
                return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
            }
            // A remaining @ stands for the working directory, so "@/bd/veltrumbd.db" becomes an
            // absolute path. Text without it, including the empty answer, passes through
            // unchanged.
            return text.replace(QLatin1Char('@'), m_db.work().path());
        };
        QCOMPARE(safety::own_file(expand(path)), expand(own));
    }
};

QTEST_GUILESS_MAIN(TestOwnFiles)
#include "tst_own_files.moc"
