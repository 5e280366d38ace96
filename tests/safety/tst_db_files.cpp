// Whole-file work on database files against real files: copies read back by the sqlite3 tool, names that never
// take a file already there, replacements that never replace what they must not, and the answer whether another
// program holds a database, with the lock held by the sqlite3 tool or by a second connection.

#include "db_fixture.h"
#include "safety/db_files.h"
#include "safety_support.h"
#include "shell/clock.h"

#include <QDateTime>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace safety_test;

namespace {

// Runs whole-file operations on small databases and plain files in a working directory, and checks
// the returned result together with what is left on disk. Each case starts from a freshly made
// database at one relative path, with a known modification time and a fixed clock, so names, times
// and rows can be compared exactly. The cases call copying, naming, replacing, keeping aside,
// comparing and lock checking directly, then read the outcome back through file listings, raw
// bytes or SQL. Failure cases also check that the target keeps its old bytes and that no extra
// file appears beside it.
const QString kLive = QStringLiteral("bd/veltrumbd.db");

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data, and runs init and
// cleanup around every row of that table. A row can therefore change or replace the database
// without affecting the next one.
class TestDbFiles : public QObject
{
    Q_OBJECT

  private:
    DbFixture m_db;
    // Serves both as the time given to the database and as the time expected later on copies and
    // on the untouched file.
    const QDateTime m_dbTime{QDate(2024, 12, 31), QTime(18, 30, 4)};

  private slots:
    void initTestCase() { m_db.start_run(); }

    void init()
    {
        // Must come first: the paths that follow are relative, so they depend on the working
        // directory of the case.
        m_db.start_case();
        QVERIFY(makeDatabase(kLive, yearSql()));
        // Has to follow the creation of the database, since writing to the file would move its
        // modification time again.
        QVERIFY(setModified(kLive, m_dbTime));
        QVERIFY(QDir().mkpath(QStringLiteral("out")));
        // Dated names are built from this clock. Fixed at 10:00:00 on 2 January 2025, it gives the
        // suffix _2025-01-02_10-00-00 that several rows expect literally.
        Clock::setNow(QDateTime(QDate(2025, 1, 2), QTime(10, 0, 0)));
    }

    void cleanup()
    {
        // Qt Test calls cleanup after a failed row as well, so the fixed time does not leak into
        // later cases.
        Clock::reset();
        m_db.end_case();
    }

    void copy_completeAtItsName_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<QStringList>("before"); // files already in "out"
        QTest::addColumn<QString>("expected");   // the name the copy takes

        // The placement travels through the table as an int and is cast back at the call, so the
        // enum needs no metatype declaration of its own.
        const auto replace = int(safety::Placement::Replace);
        const auto newName = int(safety::Placement::NewName);
        QTest::newRow("replaced") << replace << QStringList{QStringLiteral("copy.db")} << QStringLiteral("copy.db");
        QTest::newRow("a new name, free") << newName << QStringList() << QStringLiteral("copy.db");
        QTest::newRow("a new name, taken")
            << newName << QStringList{QStringLiteral("copy.db")} << QStringLiteral("copy_2.db");
        // Numbering starts at 2 and goes on until a name is free: copy.db and copy_2.db are taken,
        // so the copy becomes copy_3.db.
        QTest::newRow("a new name, the next taken too")
            << newName << QStringList{QStringLiteral("copy.db"), QStringLiteral("copy_2.db")}
            << QStringLiteral("copy_3.db");
    }

    void copy_completeAtItsName()
    {
        QFETCH(int, placement);
        QFETCH(QStringList, before);
        QFETCH(QString, expected);
        for (const QString &name : before) {
            // Each earlier file holds its own name, so an overwritten file or two swapped ones
            // would show in the comparison below.
            QVERIFY(writeFile(QStringLiteral("out/") + name, "earlier " + name.toUtf8()));
        }

        // The other copy tests pass false as the fourth argument and check no file times; this
        // call passes true and checks both.
        const safety::FileResult copy =
            safety::copy_database(kLive, QStringLiteral("out/copy.db"), safety::Placement(placement), true);
        QVERIFY2(copy.ok, qPrintable(copy.error));
        QCOMPARE(copy.file, QStringLiteral("out/") + expected);
        QCOMPARE(QFileInfo(copy.file).lastModified(), m_dbTime);
        // The expected access time is 17:30:04, one hour before the modification time. Because the
        // two differ, a copy that put the modification time in both places would fail.
        QCOMPARE(QFileInfo(copy.file).lastRead(), m_dbTime.addSecs(-3600));
        QCOMPARE(allRows(copy.file), yearRows());
        // What was there under another name is as it was; nothing half-written is left beside it.
        QStringList names = before;
        // In the "replaced" row this empties the list, as copy.db is itself the target. In the
        // last row copy.db and copy_2.db remain and must still hold their earlier text.
        names.removeAll(expected);
        for (const QString &name : names) {
            QCOMPARE(readFile(QStringLiteral("out/") + name), "earlier " + name.toUtf8());
        }
        QStringList all = names + QStringList{expected};
        // List comparison depends on order, so the expected names are sorted before they are
        // compared with the folder listing.
        all.sort();
        QCOMPARE(entries(QStringLiteral("out")), all);
    }

    void copy_takesWhatAnotherProgramCommittedButDidNotWriteBackYet()
    {
        // The rows of another program's write-ahead log are in the database, though not yet in its main file.
        SqliteLock other(kLive, "PRAGMA journal_mode=WAL; INSERT INTO projectes(nom) VALUES('Nou');");
        QVERIFY(other.held());
        // Copies the main file alone, without its log. The count of 3 that follows proves the
        // fourth row is still only in the log; otherwise the real check below would prove nothing.
        QVERIFY(QFile::copy(kLive, QStringLiteral("main-file-only.db")));
        QCOMPARE(
            sqlite3_or_reason(QStringLiteral("main-file-only.db"), QStringLiteral("SELECT count(*) FROM projectes;")),
            QStringLiteral("3"));

        // Runs while the other connection is still open. SQLite writes the log back when the last
        // connection closes, so releasing it earlier would remove the situation being tested.
        const safety::FileResult copy =
            safety::copy_database(kLive, QStringLiteral("out/copy.db"), safety::Placement::Replace, false);
        QVERIFY2(copy.ok, qPrintable(copy.error));
        QCOMPARE(sqlite3_or_reason(copy.file, QStringLiteral("SELECT nom FROM projectes ORDER BY id;")),
                 QStringLiteral("Alfa\nBeta\nÀrea\nNou"));
        QVERIFY(other.release());
    }

    void copy_fails_targetUntouchedAndNothingLeft_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("adjustThrows");
        QTest::addColumn<QString>("error");

        QTest::newRow("no source") << QStringLiteral("bd/none.db") << false
                                   << QStringLiteral("bd/none.db: no such file");
        // The source is 8192 bytes of the letter n, so it exists and can be opened, but SQLite
        // rejects it on reading because the header is wrong.
        QTest::newRow("not a database") << QStringLiteral("notes.txt") << false
                                        << QStringLiteral(
                                               "notes.txt cannot be copied to out/copy.db: file is not a database");
        QTest::newRow("the change made to the copy fails")
            << kLive << true << QStringLiteral("bd/veltrumbd.db cannot be copied to out/copy.db: no room");
    }

    void copy_fails_targetUntouchedAndNothingLeft()
    {
        QFETCH(QString, source);
        QFETCH(bool, adjustThrows);
        QFETCH(QString, error);
        QVERIFY(writeFile(QStringLiteral("notes.txt"), QByteArray(8192, 'n')));
        QVERIFY(writeFile(QStringLiteral("out/copy.db"), "the user's"));

        // Stays empty unless the row asks for a failure, so the first two rows fail because of
        // their source and not because of the callback.
        std::function<void(SQLite::Database &)> adjust;
        if (adjustThrows) {
            adjust = [](SQLite::Database &db) {
                // Changes the copy before throwing, so the failure comes when a copy exists and is
                // already altered. That altered copy must reach neither the target nor the folder.
                db.exec("DELETE FROM temps");
                throw std::runtime_error("no room");
            };
        }
        const safety::FileResult copy =
            safety::copy_database(source, QStringLiteral("out/copy.db"), safety::Placement::Replace, false, adjust);
        QVERIFY(!copy.ok);
        // The expected text is written with forward slashes and converted whole, so the same row
        // matches on Windows too.
        QCOMPARE(copy.error, QDir::toNativeSeparators(error));
        QCOMPARE(readFile(QStringLiteral("out/copy.db")), QByteArray("the user's"));
        // The target must be the only entry, which also catches a temporary file or journal left
        // by the failed attempt.
        QCOMPARE(entries(QStringLiteral("out")), QStringList{QStringLiteral("copy.db")});
    }

    void freeNames_neverOneInUse_data()
    {
        // Entries use a small notation that the test body decodes: a trailing slash makes a
        // folder, "a->b" makes a link a leading to b, and anything else is a plain file.
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("free");

        QTest::newRow("free") << QStringList() << QStringLiteral("out/a.zip") << QStringLiteral("out/a.zip");
        QTest::newRow("taken") << QStringList{QStringLiteral("a.zip")} << QStringLiteral("out/a.zip")
                               << QStringLiteral("out/a_2.zip");
        // The first free number wins, not the one after the highest: a.zip, a_2.zip and a_4.zip
        // are taken, so the answer is a_3.zip.
        QTest::newRow("a gap after the first taken")
            << QStringList{QStringLiteral("a.zip"), QStringLiteral("a_2.zip"), QStringLiteral("a_4.zip")}
            << QStringLiteral("out/a.zip") << QStringLiteral("out/a_3.zip");
        QTest::newRow("no extension") << QStringList{QStringLiteral("a")} << QStringLiteral("out/a")
                                      << QStringLiteral("out/a_2");
        // The number goes before the last extension only, so a.tar.gz becomes a.tar_2.gz.
        QTest::newRow("two extensions") << QStringList{QStringLiteral("a.tar.gz")} << QStringLiteral("out/a.tar.gz")
                                        << QStringLiteral("out/a.tar_2.gz");
        QTest::newRow("a folder of that name")
            << QStringList{QStringLiteral("a.zip/")} << QStringLiteral("out/a.zip") << QStringLiteral("out/a_2.zip");
#ifndef Q_OS_WIN
        // A link that leads nowhere: a file written at its name would be written where it leads.
        QTest::newRow("a link to nothing") << QStringList{QStringLiteral("a.zip->gone.zip")}
                                           << QStringLiteral("out/a.zip") << QStringLiteral("out/a_2.zip");
#endif
        // The prefix "dated:" selects the dated naming function instead of the plain one, and the
        // rest is the file name passed to it.
        QTest::newRow("a dated name") << QStringList() << QStringLiteral("dated:veltrumbd.db")
                                      << QStringLiteral("out/veltrumbd_2025-01-02_10-00-00.db");
        // When the dated name is taken too, the number follows the time: _10-00-00 becomes
        // _10-00-00_2.
        QTest::newRow("a dated name, taken")
            << QStringList{QStringLiteral("veltrumbd_2025-01-02_10-00-00.db")} << QStringLiteral("dated:veltrumbd.db")
            << QStringLiteral("out/veltrumbd_2025-01-02_10-00-00_2.db");
    }

    void freeNames_neverOneInUse()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, path);
        QFETCH(QString, free);
        QVERIFY(QDir().mkpath(QStringLiteral("out")));
        for (const QString &name : taken) {
            if (name.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(QStringLiteral("out/") + name));
            } else if (name.contains(QLatin1String("->"))) {
                const QStringList parts = name.split(QLatin1String("->"));
                // QFile::link takes the target first and the link's name second, the reverse of
                // the order in the notation.
                QVERIFY(QFile::link(parts.at(1), QStringLiteral("out/") + parts.at(0)));
            } else {
                QVERIFY(writeFile(QStringLiteral("out/") + name, "taken"));
            }
        }

        // The 6 skips the length of "dated:", leaving just the file name.
        const QString name = path.startsWith(QLatin1String("dated:"))
                                 ? safety::dated_name(QStringLiteral("out"), path.mid(6))
                                 : safety::free_name(path);
        QCOMPARE(name, free);
        // A name for a file being written beside a target is free, with its journal's name.
        const QString part = safety::temp_beside(free);
        QVERIFY(part.startsWith(free + QLatin1String(".part-")));
        // SQLite looks for a journal under the database's name plus "-journal". A leftover one
        // beside a new temporary file could be taken for that file's own, so both names must be
        // free.
        QVERIFY(!QFileInfo::exists(part) && !QFileInfo::exists(part + QLatin1String("-journal")));
    }

    void replacements_data()
    {
        QTest::addColumn<bool>("replace"); // replace_file; place_new otherwise
        QTest::addColumn<bool>("targetThere");
        QTest::addColumn<QString>("target"); // the target's name in "out"
        QTest::addColumn<QString>("error");  // empty: done

        const QString target = QStringLiteral("target.db");
        QTest::newRow("replaced") << true << true << target << QString();
        QTest::newRow("replace where nothing is") << true << false << target << QString();
        QTest::newRow("placed where nothing is") << false << false << target << QString();
        QTest::newRow("never placed over a file")
            << false << true << target << QStringLiteral("out/target.db already exists");
        // On Windows the names reach the system as the same UTF-16, not through a code page.
        const QString beyondAscii = QStringLiteral("hores de l'\u00c0ngel \u6642\u9593 \U0001F570.db");
        // The last character of this name lies outside the basic plane and takes two UTF-16 units,
        // so a conversion that handles single units only would fail here.
        QTest::newRow("replaced, a name beyond ASCII") << true << true << beyondAscii << QString();
        QTest::newRow("placed, a name beyond ASCII") << false << false << beyondAscii << QString();
    }

    void replacements()
    {
        QFETCH(bool, replace);
        QFETCH(bool, targetThere);
        QFETCH(QString, target);
        QFETCH(QString, error);
        const QString targetPath = QStringLiteral("out/") + target;
        // Source and target hold different text, so the bytes found at the end tell which file is
        // in place.
        QVERIFY(writeFile(QStringLiteral("out/new.db"), "new"));
        if (targetThere) {
            QVERIFY(writeFile(targetPath, "old"));
        }

        const Outcome done = replace ? safety::replace_file(QStringLiteral("out/new.db"), targetPath)
                                     : safety::place_new(QStringLiteral("out/new.db"), targetPath);
        QCOMPARE(done.error, QDir::toNativeSeparators(error));
        QCOMPARE(done.ok, error.isEmpty());
        if (done) {
            // The target alone may remain: success means new.db has been moved to its new name,
            // not copied.
            QCOMPARE(entries(QStringLiteral("out")), QStringList{target});
            QCOMPARE(readFile(targetPath), QByteArray("new"));
        } else {
            // The extra parentheses are needed because the preprocessor does not treat braces as
            // grouping and would split the list at its comma into two macro arguments.
            QCOMPARE(entries(QStringLiteral("out")), (QStringList{QStringLiteral("new.db"), target}));
            QCOMPARE(readFile(targetPath), QByteArray("old"));
        }
    }

    void replacements_fromAMissingFile_theReason()
    {
        const Outcome replaced = safety::replace_file(QStringLiteral("out/none.db"), QStringLiteral("bd/veltrumbd.db"));
        QVERIFY(!replaced.ok);
        // Only the beginning is compared, because what follows the colon is the reason, which may
        // differ between systems.
        QVERIFY2(
            replaced.error.startsWith(QDir::toNativeSeparators(QStringLiteral("bd/veltrumbd.db cannot be replaced: "))),
            qPrintable(replaced.error));
        const Outcome placed = safety::place_new(QStringLiteral("out/none.db"), QStringLiteral("bd/new.db"));
        QVERIFY(!placed.ok);
        QVERIFY2(placed.error.startsWith(QDir::toNativeSeparators(QStringLiteral("bd/new.db cannot be written: "))),
                 qPrintable(placed.error));
        // The failed replacement aimed at the live database, so its rows are read back in full;
        // the listing after it shows that the failed placing created no bd/new.db.
        QCOMPARE(allRows(kLive), yearRows());
        QCOMPARE(entries(QStringLiteral("bd")), QStringList{QStringLiteral("veltrumbd.db")});
    }

    void keptAside_wholeAndForgottenOnlyWhileTheSameFile_data()
    {
        QTest::addColumn<bool>("database"); // a sound database; bytes the engine cannot read otherwise

        QTest::newRow("a database: a second name") << true;
        QTest::newRow("bytes that are no database: a copy") << false;
    }

    void keptAside_wholeAndForgottenOnlyWhileTheSameFile()
    {
        QFETCH(bool, database);
        if (!database) {
            // The 15 characters of the text are followed directly by 0x7f bytes, where a real
            // SQLite header has a zero as its 16th byte. The file, 4111 bytes long, thus only
            // begins like a database.
            QVERIFY(writeFile(kLive, QByteArray("SQLite format 3") + QByteArray(4096, '\x7f')));
        }
        const QByteArray bytes = readFile(kLive);

        const safety::FileResult kept = safety::keep_aside(kLive, QStringLiteral("Backup"));
        QVERIFY2(kept.ok, qPrintable(kept.error));
        QCOMPARE(kept.file, QStringLiteral("Backup/veltrumbd_2025-01-02_10-00-00.db"));
        QCOMPARE(readFile(kept.file), bytes);
        std::error_code ec;
        // Tells whether both names lead to the same file on disk, which equal bytes alone cannot
        // show. With the error code passed in, a failure gives false instead of an exception.
        const bool linked = std::filesystem::equivalent(kept.file.toStdString(), kLive.toStdString(), ec);
#ifndef Q_OS_WIN
        // A sound database is expected to get a second name for the same file, and unreadable
        // bytes a separate copy. On Windows either is accepted, and the later check follows
        // whatever was found.
        QCOMPARE(linked, database);
#endif
        if (database) {
            QCOMPARE(QFileInfo(kept.file).lastModified(), m_dbTime);
        }

        // While it is the file in place, it would change with it: a failed replacement removes it; a copy stays.
        safety::forget_kept(kept.file, kLive);
        QCOMPARE(readFile(kLive), bytes);
        // Exactly one outcome is right for each case: a second name is gone after the call, a
        // separate copy is still there.
        QCOMPARE(QFileInfo::exists(kept.file), !linked);
        // Once the database in place is another file, what was kept is the only copy of the old one.
        const safety::FileResult again = safety::keep_aside(kLive, QStringLiteral("Backup"));
        QVERIFY2(again.ok, qPrintable(again.error));
        QVERIFY(writeFile(QStringLiteral("bd/new.db"), "new"));
        // Puts a different file under the live name, so the kept file no longer shares it, even if
        // it began as a second name.
        QVERIFY(safety::replace_file(QStringLiteral("bd/new.db"), kLive).ok);
        safety::forget_kept(again.file, kLive);
        QCOMPARE(readFile(again.file), bytes);
        QCOMPARE(readFile(kLive), QByteArray("new"));
    }

    void sameContent_data()
    {
        QTest::addColumn<QString>("change"); // SQL run on the second database
        QTest::addColumn<bool>("same");

        QTest::newRow("the same rows") << QString() << true;
        // VACUUM rebuilds the whole file, so the comparison must go by content and not by the
        // bytes on disk.
        QTest::newRow("the same rows, stored anew") << QStringLiteral("VACUUM;") << true;
        QTest::newRow("a value") << QStringLiteral("UPDATE temps SET temps = '01:30:01' WHERE id = 1;") << false;
        // The first database holds the text '7' in this place. The blob has the same single byte,
        // so only a comparison that looks at the storage type sees a difference.
        QTest::newRow("a value's type only")
            << QStringLiteral("UPDATE projectes SET nom = CAST('7' AS BLOB) WHERE id = 1;") << false;
        QTest::newRow("a row more") << QStringLiteral("INSERT INTO projectes(nom) VALUES('Nou');") << false;
        QTest::newRow("a table more") << QStringLiteral("CREATE TABLE notes(text);") << false;
        // No row changes here; the difference lies in the schema alone.
        QTest::newRow("an index more") << QStringLiteral("CREATE INDEX dies ON temps(dia);") << false;
        QTest::newRow("a blob") << QStringLiteral("UPDATE temps SET temps = x'00' WHERE id = 2;") << false;
    }

    void sameContent()
    {
        QFETCH(QString, change);
        QFETCH(bool, same);
        // Prepares the values two rows rely on: the text '7' to set against a blob '7', and the
        // blob x'01' to set against x'00'.
        QVERIFY(makeDatabase(QStringLiteral("a.db"),
                             yearSql() + QStringLiteral("UPDATE projectes SET nom = '7' WHERE id = 1;"
                                                        "UPDATE temps SET temps = x'01' WHERE id = 2;")));
        QVERIFY(QFile::copy(QStringLiteral("a.db"), QStringLiteral("b.db")));
        if (!change.isEmpty()) {
            // The change prints nothing when it succeeds, so any output means the second database
            // was not prepared as the row intends.
            QCOMPARE(sqlite3_or_reason(QStringLiteral("b.db"), change), QString());
        }
        QCOMPARE(safety::same_content(QStringLiteral("a.db"), QStringLiteral("b.db")), same);
        // Asked both ways because a comparison that walks only the first database would miss a
        // table or row found only in the second.
        QCOMPARE(safety::same_content(QStringLiteral("b.db"), QStringLiteral("a.db")), same);
    }

    void sameContent_unreadable_notTheSame()
    {
        QVERIFY(writeFile(QStringLiteral("notes.txt"), QByteArray(8192, 'n')));
        QVERIFY(!safety::same_content(kLive, QStringLiteral("notes.txt")));
        // Even one missing path compared with itself is not the same: two failed reads must not
        // count as equal.
        QVERIFY(!safety::same_content(QStringLiteral("none.db"), QStringLiteral("none.db")));
    }

    void heldByAnotherProgram_data()
    {
        QTest::addColumn<QByteArray>("sql"); // what the other program holds; empty: nobody has it open
        QTest::addColumn<bool>("held");

        QTest::newRow("nobody") << QByteArray() << false;
        QTest::newRow("open without a transaction") << QByteArray("SELECT 1;") << false;
        // A plain BEGIN takes no lock yet; the SELECT takes a shared one. Readers do not count as
        // holding the database.
        QTest::newRow("a reader's open transaction") << QByteArray("BEGIN; SELECT count(*) FROM projectes;") << false;
        // BEGIN IMMEDIATE takes the write lock at once, and the uncommitted insert keeps the
        // transaction open while the question is asked.
        QTest::newRow("a writer's open transaction")
            << QByteArray("BEGIN IMMEDIATE; INSERT INTO projectes(nom) VALUES('Seu');") << true;
        QTest::newRow("an exclusive lock") << QByteArray("BEGIN EXCLUSIVE;") << true;
    }

    void heldByAnotherProgram()
    {
        QFETCH(QByteArray, sql);
        QFETCH(bool, held);
        std::unique_ptr<SqliteLock> other;
        if (!sql.isEmpty()) {
            other = std::make_unique<SqliteLock>(kLive, sql);
            // Without this check a lock that was never taken would look like a wrong answer from
            // the function under test.
            QVERIFY(other->held());
        }
        QCOMPARE(safety::held_by_another_program(kLive),
                 held ? QDir::toNativeSeparators(QStringLiteral("bd/veltrumbd.db is in use by another program"))
                      : QString());
        if (other) {
            QVERIFY(other->release());
        }
        QCOMPARE(safety::held_by_another_program(QStringLiteral("bd/none.db")), QString());
        // SQLite can create a missing database when opening it, so asking about a path must not
        // leave an empty file there.
        QVERIFY(!QFileInfo::exists(QStringLiteral("bd/none.db")));
    }

    void heldByAnotherProgram_aWriteOfAMoment_waitedFor()
    {
        // A second connection writes for a moment, well within the wait for a lock.
        SQLite::Database writer(kLive.toStdString(), SQLite::OPEN_READWRITE);
        // The lock is taken before the thread starts, so the question below cannot slip in ahead
        // of the write.
        writer.exec("BEGIN IMMEDIATE");
        writer.exec("INSERT INTO projectes(nom) VALUES('Seu')");
        QString committed;
        std::thread commit([&writer, &committed] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // An exception leaving a thread's function ends the whole process, so the message is
            // carried out in a string and checked after the join.
            try {
                writer.exec("COMMIT");
            } catch (const std::exception &e) {
                committed = QString::fromUtf8(e.what());
            }
        });
        // Stored and compared only after the join: QCOMPARE returns from the function on failure,
        // and destroying a thread that is still joinable terminates the program. The join also
        // comes before the shared string is read.
        const QString held = safety::held_by_another_program(kLive);
        commit.join();
        QCOMPARE(committed, QString());
        QCOMPARE(held, QString());
        // The database starts with three projects, so the row committed by the thread has id 4.
        QCOMPARE(sqlite3_or_reason(kLive, QStringLiteral("SELECT nom FROM projectes WHERE id = 4;")),
                 QStringLiteral("Seu"));
    }

    void heldByAnotherProgram_theFileTimesStay()
    {
        // The time the file was last read goes with the copies taken next; asking must not change it.
        const QDateTime read(QDate(2024, 6, 1), QTime(8, 0, 0));
        QFile file(kLive);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(read, QFileDevice::FileAccessTime));
        file.close();
        QCOMPARE(safety::held_by_another_program(kLive), QString());
        QCOMPARE(QFileInfo(kLive).lastRead(), read);
        QCOMPARE(QFileInfo(kLive).lastModified(), m_dbTime);
    }
};

// Supplies a main with a QCoreApplication and no GUI. The moc output is included after it because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDbFiles)
#include "tst_db_files.moc"
