// The start-up check of the database file against real files made and damaged by hand, and locks held by another
// sqlite3 process: each case is told with its reason, and the check leaves every file as it found it.

#include "db/db_health.h"
#include "db_fixture.h"
#include "log_reader.h"
#include "shell/log.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// Relative, so it names a different file in each case: start_case() makes a new folder the working
// directory.
const QString kDb = QStringLiteral("bd/veltrumbd.db");
constexpr qsizetype kPage = 4096; // the page size of the test databases

// A database as the program makes it, with enough sessions to fill a few dozen pages of 4096 bytes.
void makeSoundDatabase(const QString &file)
{
    // The page size comes first because it has no effect once the file has tables. Each project
    // name is padded with 200 characters (100 zero bytes give 100 pairs of hex digits, each
    // replaced by 'xy'), which makes a row about 238 bytes, some 17 to a page, and 400 rows about
    // 24 pages.
    const QString out = sqlite3_or_reason(
        file, QStringLiteral(
                  "PRAGMA page_size = 4096;"
                  "CREATE TABLE `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text);"
                  "CREATE TABLE `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text);"
                  "CREATE TABLE `projectes`(`id` integer PRIMARY KEY, `nom` text);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                  " INSERT INTO temps(dia, projecte, temps)"
                  " SELECT '5/3/2024', 'Projecte ' || i || replace(hex(zeroblob(100)), '00', 'xy'), '01:00:00' FROM n;"
                  "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '400:00:00');"
                  "INSERT INTO projectes(nom) VALUES('Alfa');"));
    // The statements print nothing when they succeed, so any text here is the reason of a failure.
    // It is only a warning; the callers' own checks fail the test.
    if (!out.isEmpty()) {
        qWarning("sqlite3: %s", qPrintable(out));
    }
}

// An unreadable or missing path gives the same empty result as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. A failure only warns, and the case then fails on what the check
// reports.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        qWarning("cannot write %s", qPrintable(path));
    }
}

// Everything under a folder: each entry's kind, permissions and bytes, to prove nothing changed.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Sorted by relative path, so two snapshots compare equal whatever order the folder is walked
    // in.
    QMap<QString, QByteArray> entries;
    // Hidden and system entries are included so that a stray file of any kind shows up as a
    // difference.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The kind and the permissions go before the bytes, so a change of mode alone is seen too:
        // a file its owner reads and writes and others only read starts with "6644 file ".
        QByteArray value = QByteArray::number(int(info.permissions()), 16) + (info.isDir() ? " dir" : " file ");
        if (!info.isDir()) {
            value += readFile(path);
        }
        entries.insert(QDir(root).relativeFilePath(path), value);
    }
    return entries;
}

} // namespace

// Two tables of rows drive the check: cases() varies the file, its lock or its path, schema()
// varies the SQL that makes it. The log is opened once for the run, and a mark set before each
// case limits what the case reads to its own lines.
class TestDbHealth : public QObject
{
    Q_OBJECT

    DbFixture m_db;
    LogReader m_log;

  private slots:
    void initTestCase() { m_db.start_run(); }

    void init()
    {
        m_db.start_case(DbFixture::Folders::Bd);
        m_log.mark();
    }

    void cleanup()
    {
        // Undoes the read-only case. It must come before end_case(), while the relative path still
        // leads into the case's folder; where there is no file the call fails and the result is
        // ignored.
        QFile::setPermissions(kDb, QFile::ReadOwner | QFile::WriteOwner);
        m_db.end_case();
    }

    void cases_data()
    {
        // `setup` picks the branch of cases() that prepares the file. `reason` is a fragment
        // looked for in the error, so a row can stop before a part that depends on the exact file
        // size or on the engine's wording.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("dbPath");
        QTest::addColumn<QString>("reason"); // empty: the file can be used

        QTest::newRow("missing file") << "none" << kDb << "";
        QTest::newRow("sound file") << "sound" << kDb << "";
        // SQLite takes a file of no bytes for a database with no tables yet.
        QTest::newRow("empty file") << "empty" << kDb << "";
        QTest::newRow("text notes") << "notes" << kDb << "not an SQLite database";
        // Shorter than a header as well, but its bytes do not begin like one; the next row's
        // "SQLite for" does, and so is told as truncated instead.
        QTest::newRow("short text") << "short text" << kDb << "not an SQLite database";
        QTest::newRow("only the start of a header")
            << "short header" << kDb << "truncated: 10 bytes, shorter than the database header";
        // Ten whole pages: 10 * 4096 = 40960. The size is a multiple of the page, so only the page
        // count in the header can give the cut away.
        QTest::newRow("truncated at a page") << "truncated at a page" << kDb << "truncated: 40960 of ";
        QTest::newRow("truncated inside a page")
            << "truncated inside a page" << kDb << " bytes, not a whole number of pages of 4096 bytes";
        QTest::newRow("damaged page") << "damaged page" << kDb << "damaged: ";
        // Pages are numbered from 1, so the one at offset 12 * 4096 is page 13. The upper bound
        // 4092 is the page size less 4.
        QTest::newRow("damaged cell") << "damaged cell" << kDb
                                      << "damaged: On tree page 13 cell 0: Offset 5000 out of range 50..4092";
        QTest::newRow("damaged page size")
            << "bad page size" << kDb << "damaged: the header gives a page size of 1000 bytes";
        QTest::newRow("table without a column") << "no column" << kDb << "the table `temps` has no column `projecte`";
        QTest::newRow("locked exclusively")
            << "exclusive lock" << kDb << "locked by another program for more than 300 ms";
        // BEGIN IMMEDIATE still lets others read, so this lock is met only by trying to write; the
        // exclusive one above stops readers too.
        QTest::newRow("locked for writing")
            << "reserved lock" << kDb << "locked by another program for more than 300 ms";
        QTest::newRow("folder in its place") << "folder" << kDb << "a folder, not a file";
        QTest::newRow("read-only file") << "read-only" << kDb << "read-only: the file is marked read-only";
        // These two rows check a path other than kDb, whose parent or grandparent is a plain file.
        QTest::newRow("folder bd is a file")
            << "bd file" << QStringLiteral("blocker/veltrumbd.db") << "\"blocker\" is not a folder";
        QTest::newRow("folder bd cannot be created") << "bd under a file" << QStringLiteral("blocker/bd/veltrumbd.db")
                                                     << "the folder \"blocker/bd\" cannot be created: ";
    }

    // Starts from a sound database where the row needs one, spoils it as `setup` says, then
    // compares the folder before and after the check, the result and the log.
    void cases()
    {
        QFETCH(QString, setup);
        QFETCH(QString, dbPath);
        QFETCH(QString, reason);

        // The rows left out need the path free: a file there would spoil the missing-file row and
        // stop the folder being made. The space in "bd " matters little to "bad page size", which
        // differs at its second letter.
        if (setup != QLatin1String("none") && setup != QLatin1String("folder") && !setup.startsWith("bd ")) {
            makeSoundDatabase(kDb);
            // Ensures that page 13 exists and that keeping ten pages really cuts something off.
            QVERIFY(QFileInfo(kDb).size() > 20 * kPage);
        }
        const QByteArray sound = readFile(kDb);
        // Declared outside the branches so that the other process keeps its lock until the check
        // has returned.
        std::unique_ptr<SqliteLock> lock;
        if (setup == QLatin1String("empty")) {
            writeFile(kDb, QByteArray());
        } else if (setup == QLatin1String("notes")) {
            writeFile(kDb, QByteArray("these are notes, not a database\n").repeated(200));
        } else if (setup == QLatin1String("short text")) {
            writeFile(kDb, "notes\n");
        } else if (setup == QLatin1String("short header")) {
            writeFile(kDb, "SQLite for");
        } else if (setup == QLatin1String("truncated at a page")) {
            writeFile(kDb, sound.left(10 * kPage));
        } else if (setup == QLatin1String("truncated inside a page")) {
            // Leaves the last page 100 bytes short, so the size no longer divides by 4096.
            writeFile(kDb, sound.left(sound.size() - 100));
        } else if (setup == QLatin1String("damaged page")) {
            // A page of sessions in the middle of the file overwritten with noise.
            QByteArray bytes = sound;
            bytes.replace(12 * kPage, 4096, QByteArray(4096, '\x55'));
            writeFile(kDb, bytes);
        } else if (setup == QLatin1String("damaged cell")) {
            // The first cell pointer of a page of sessions points past the end of its page.
            QByteArray bytes = sound;
            QCOMPARE(int(bytes.at(12 * kPage)), 13); // a leaf page of a table
            // The cell pointers follow the 8-byte header of a leaf page, two bytes each with the
            // high one first. 5000 is 0x1388, so 0x13 and 0x88 are written, an offset beyond the
            // 4096 bytes of the page.
            bytes[12 * kPage + 8] = char(5000 >> 8);
            bytes[12 * kPage + 9] = char(5000 & 0xff);
            writeFile(kDb, bytes);
        } else if (setup == QLatin1String("bad page size")) {
            QByteArray bytes = sound;
            // The header keeps the page size in bytes 16 and 17, high byte first: 0x03E8 is 1000,
            // which is not a power of two and so never a valid size.
            bytes[16] = char(0x03);
            bytes[17] = char(0xE8);
            writeFile(kDb, bytes);
        } else if (setup == QLatin1String("no column")) {
            // The new table lacks `projecte`. The empty result proves that the tool ran both
            // statements, otherwise the case would test the sound file.
            QCOMPARE(sqlite3_or_reason(
                         kDb, QStringLiteral("DROP TABLE temps;"
                                             "CREATE TABLE temps(id integer PRIMARY KEY, dia text, temps text);")),
                     QString());
        } else if (setup == QLatin1String("exclusive lock") || setup == QLatin1String("reserved lock")) {
            // A read after the BEGIN makes the lock real for the holder.
            lock = std::make_unique<SqliteLock>(
                kDb, QByteArray(setup.startsWith("exclusive") ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE") +
                         ";\nSELECT count(*) FROM temps;");
            // Without the lock in place the check would find a sound file, and the failure would
            // point at the wrong thing.
            QVERIFY(lock->held());
        } else if (setup == QLatin1String("folder")) {
            // Making a folder inside also makes the database's own path a folder, and one that is
            // not empty.
            QVERIFY(QDir().mkpath(kDb + QStringLiteral("/inside")));
        } else if (setup == QLatin1String("read-only")) {
            // The content stays sound, so a refusal can only come from the permissions.
            QVERIFY(QFile::setPermissions(kDb, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (setup.startsWith("bd ")) {
            writeFile(QStringLiteral("blocker"), "a file where the folder should be\n");
        }

        // Taken once the lock is held, and the second one before it is released, so whatever the
        // holder itself keeps beside the file is in both. The log lies in a temporary folder of
        // its own, so the check's error line does not count as a change.
        const QMap<QString, QByteArray> before = snapshot(m_db.work().path());
        // The 300 ms given here is the figure the two lock rows expect in their message.
        const DbHealth health = check_db_health(dbPath, 300);
        const QMap<QString, QByteArray> after = snapshot(m_db.work().path());
        lock.reset();

        QCOMPARE(health.ok, reason.isEmpty());
        if (reason.isEmpty()) {
            QCOMPARE(health.error, QString());
            QVERIFY(!m_log.text().contains(QStringLiteral("ERROR")));
        } else {
            QVERIFY2(health.error.contains(reason), qPrintable(health.error));
            // The log must carry the path as it was passed and the whole error returned, not just
            // the fragment of the row.
            QVERIFY(m_log.text().contains(QStringLiteral("ERROR - La base de dades no es pot fer servir: ") + dbPath +
                                          QStringLiteral(": ") + health.error));
        }
        // Nothing made, nothing changed, nothing left beside the file (no journal, no table created).
        QCOMPARE(after.keys(), before.keys());
        // The names alone were compared above, which gives a readable failure; this also covers
        // bytes and permissions.
        QVERIFY(after == before);
        if (setup == QLatin1String("none")) {
            QVERIFY(!QFileInfo::exists(kDb));
        }
    }

    // The schema of the file: names in any letter case are the engine's own names; a view in a table's place, a
    // trigger on a table, a missing column are refused.
    void schema_data()
    {
        // Here `reason` is the complete error, compared for equality, so a changed wording in the
        // check or in the engine's messages shows up in these rows.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason"); // empty: the file can be used

        // Sound versions of the three tables, so that a row spells out only the one it varies.
        const QString tempdia = QStringLiteral("CREATE TABLE tempdia(id integer PRIMARY KEY, dia text, temps text);");
        const QString projectes = QStringLiteral("CREATE TABLE projectes(id integer PRIMARY KEY, nom text);");
        const QString temps =
            QStringLiteral("CREATE TABLE temps(id integer PRIMARY KEY, dia text, projecte text, temps text);");
        QTest::newRow("column names in other letter case")
            << "CREATE TABLE temps(ID integer PRIMARY KEY, Dia text, PROJECTE text, Temps text);"
               "CREATE TABLE tempdia(Id integer PRIMARY KEY, DIA text, tEmPs text);"
               "CREATE TABLE projectes(id integer PRIMARY KEY, Nom text);"
            << "";
        QTest::newRow("table names in other letter case")
            << "CREATE TABLE TEMPS(id integer PRIMARY KEY, dia text, projecte text, temps text);"
               "CREATE TABLE TempDia(id integer PRIMARY KEY, dia text, temps text);"
               "CREATE TABLE Projectes(id integer PRIMARY KEY, nom text);"
            << "";
        // The message uses the program's spelling of the table, not the file's TEMPS. The view and
        // trigger rows below expect the spelling found in the file.
        QTest::newRow("table name in other letter case without a column")
            << "CREATE TABLE TEMPS(id integer PRIMARY KEY, dia text, temps text);" + tempdia + projectes
            << "the table `temps` has no column `projecte`";
        // Missing tables are no fault in themselves; the row with an index named projectes shows
        // when they become one.
        QTest::newRow("only some tables") << projectes << "";
        QTest::newRow("a view of the user's own beside the tables")
            << temps + tempdia + projectes + "CREATE VIEW totals AS SELECT projecte, count(*) FROM temps GROUP BY 1;"
            << "";
        QTest::newRow("a trigger on a table of the user's own")
            << temps + tempdia + projectes +
                   "CREATE TABLE notes(t text); CREATE TRIGGER n AFTER INSERT ON notes BEGIN SELECT 1; END;"
            << "";
        // The view yields rows without end, so the refusal has to come from its kind: reading it
        // to the end would never finish.
        QTest::newRow("recursive view in place of projectes")
            << temps + tempdia +
                   "CREATE VIEW projectes(id, nom) AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                   "SELECT x, 'P' || x FROM n;"
            << "`projectes` is a view, not a table";
        QTest::newRow("view in place of temps in other letter case")
            << "CREATE TABLE t0(id integer PRIMARY KEY, dia text, projecte text, temps text);"
               "CREATE VIEW Temps AS SELECT * FROM t0;" +
                   tempdia + projectes
            << "`Temps` is a view, not a table";
        QTest::newRow("trigger that aborts inserts")
            << temps + tempdia + projectes +
                   "CREATE TRIGGER no_stop BEFORE INSERT ON temps BEGIN SELECT RAISE(ABORT, 'no'); END;"
            << "the trigger `no_stop` acts on the table `temps`";
        QTest::newRow("trigger that changes inserts, table named in other letter case")
            << temps + tempdia + projectes +
                   "CREATE TRIGGER twice AFTER INSERT ON TEMPDIA BEGIN UPDATE tempdia SET temps = '99:00:00'; END;"
            << "the trigger `twice` acts on the table `TEMPDIA`";
        QTest::newRow("trigger on projectes deletes")
            << temps + tempdia + projectes +
                   "CREATE TRIGGER gone AFTER DELETE ON projectes BEGIN DELETE FROM temps; END;"
            << "the trigger `gone` acts on the table `projectes`";

        // What only the program's own writes show: each refuses a Stop, a correction or a new project.
        QTest::newRow("extra NOT NULL column in temps")
            << "CREATE TABLE temps(id integer PRIMARY KEY, dia text, projecte text, temps text, nota text NOT NULL);" +
                   tempdia + projectes
            << "the table `temps` refuses the program's writes: NOT NULL constraint failed: temps.nota";
        // The failing insert ends the whole transaction here, not just the statement, yet the
        // error must be the same as in the row above and the file must still be unchanged.
        QTest::newRow("NOT NULL that rolls the whole transaction back")
            << "CREATE TABLE temps(id integer PRIMARY KEY, dia text, projecte text, temps text, "
               "nota text NOT NULL ON CONFLICT ROLLBACK);" +
                   tempdia + projectes
            << "the table `temps` refuses the program's writes: NOT NULL constraint failed: temps.nota";
        // The table starts empty, so this constraint can fail only if the check adds two rows with
        // the same day.
        QTest::newRow("UNIQUE on dia of tempdia")
            << temps + "CREATE TABLE tempdia(id integer PRIMARY KEY, dia text UNIQUE, temps text);" + projectes
            << "the table `tempdia` refuses the program's writes: UNIQUE constraint failed: tempdia.dia";
        // REPLACE raises no error: the second row of a day silently deletes the first. Only
        // looking for the added rows afterwards reveals it, and the same goes for IGNORE in the
        // next row, which drops the new one.
        QTest::newRow("UNIQUE on dia of temps that replaces the earlier row")
            << "CREATE TABLE temps(id integer PRIMARY KEY, dia text UNIQUE ON CONFLICT REPLACE, projecte text, "
               "temps text);" +
                   tempdia + projectes
            << "the table `temps` does not keep the rows the program adds under their `id`";
        QTest::newRow("UNIQUE on nom that drops a second project of the same name")
            << temps + tempdia + "CREATE TABLE projectes(id integer PRIMARY KEY, nom text UNIQUE ON CONFLICT IGNORE);"
            << "the table `projectes` does not keep the rows the program adds under their `id`";
        // '01:00:00' has 8 characters and passes, '400:00:00' has 9 and does not, so a trial with
        // ordinary hours alone would miss it.
        QTest::newRow("CHECK on temps that refuses hours of three digits")
            << "CREATE TABLE temps(id integer PRIMARY KEY, dia text, projecte text, "
               "temps text CHECK(length(temps) = 8));" +
                   tempdia + projectes
            << "the table `temps` refuses the program's writes: CHECK constraint failed: length(temps) = 8";
        // A STRICT table refuses text it cannot turn into the column's type, where an ordinary one
        // would store it as it is.
        QTest::newRow("STRICT table with temps INTEGER")
            << "CREATE TABLE temps(id integer PRIMARY KEY, dia text, projecte text, temps INTEGER) STRICT;" + tempdia +
                   projectes
            << "the table `temps` refuses the program's writes: cannot store TEXT value in INTEGER column temps.temps";
        // Only an INTEGER PRIMARY KEY is filled in by the engine. A text one is left NULL when the
        // insert gives no id, so the row cannot be found again by it; a STRICT table refuses that
        // NULL outright, as the next row expects.
        QTest::newRow("id text in projectes")
            << temps + tempdia + "CREATE TABLE projectes(id text PRIMARY KEY, nom text);"
            << "the table `projectes` does not keep the rows the program adds under their `id`";
        QTest::newRow("id text in a STRICT temps")
            << "CREATE TABLE temps(id text PRIMARY KEY, dia text, projecte text, temps text) STRICT;" + tempdia +
                   projectes
            << "the table `temps` refuses the program's writes: NOT NULL constraint failed: temps.id";
        // Indexes and tables share one set of names, so the missing table cannot be made while the
        // index has its name.
        QTest::newRow("index in the place of a missing table")
            << temps + tempdia + "CREATE INDEX projectes ON temps(dia);"
            << "the program's tables cannot be created: there is already an index named projectes";
        // What the program's writes go through.
        QTest::newRow("STRICT tables of the program's columns")
            << "CREATE TABLE temps(id INTEGER PRIMARY KEY, dia TEXT, projecte TEXT, temps TEXT) STRICT;"
               "CREATE TABLE tempdia(id INTEGER PRIMARY KEY, dia TEXT, temps TEXT) STRICT;"
               "CREATE TABLE projectes(id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT) STRICT;"
            << "";
        // The default fills `nota`, and `codi` stays NULL, which UNIQUE allows in more than one
        // row.
        QTest::newRow("extra NOT NULL column with a default, UNIQUE on a column of the user's own")
            << "CREATE TABLE temps(id integer PRIMARY KEY, dia text, projecte text, temps text, "
               "nota text NOT NULL DEFAULT '', codi text UNIQUE);" +
                   tempdia + projectes
            << "";
    }

    // Builds the file from the row's SQL alone. Since the check has to try writes to find some of
    // these faults, the bytes are compared afterwards to show that no trial row or table stays
    // behind.
    void schema()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        QCOMPARE(sqlite3_or_reason(kDb, sql), QString());
        const QByteArray before = readFile(kDb);

        const DbHealth health = check_db_health(kDb, 300);
        QVERIFY2(health.ok == reason.isEmpty(), qPrintable(health.error));
        QCOMPARE(health.error, reason);
        // A refusal for the schema must not be reported as a lock, even when it comes from a
        // failed write.
        QVERIFY(!health.locked);
        QCOMPARE(readFile(kDb), before);
    }

    void missingFolderIsMade()
    {
        // init() made the folder, so it is taken away first.
        QVERIFY(QDir(QStringLiteral("bd")).removeRecursively());
        const DbHealth health = check_db_health(kDb, 300);
        QVERIFY2(health.ok, qPrintable(health.error));
        QVERIFY(QFileInfo(QStringLiteral("bd")).isDir());
        // The check makes the folder but no database in it.
        QCOMPARE(QDir(QStringLiteral("bd")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void soundFileStaysUsable()
    {
        makeSoundDatabase(kDb);
        QVERIFY(check_db_health(kDb, 300).ok);
        // The engine still reads it whole afterwards.
        QCOMPARE(sqlite3_or_reason(kDb, QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM temps;")),
                 QStringLiteral("ok\n400"));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestDbHealth)
#include "tst_db_health.moc"
