// The database archive against real files: what the export writes, read back by Python's zipfile and unzip; the
// round trip; every archive the import must refuse, each leaving the live database as it was; the legacy archive.

#include "db_fixture.h"
#include "safety/backup.h"
#include "safety_support.h"
#include "shell/clock.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

using namespace safety_test;

namespace {

// Relative on purpose: the export and import get this path as it stands, and the messages and the
// Backup and temp_restore paths checked below are relative too. The tests rely on the fixture's
// folder being the current one, so that this and live() name the same file.
const QString kLive = QStringLiteral("bd/veltrumbd.db");

// name=path pairs into a new archive; "stored" or "deflate".
const QString kMakeZip = QStringLiteral(R"(
import sys, zipfile
out, method = sys.argv[1], sys.argv[2]
mode = zipfile.ZIP_DEFLATED if method == 'deflate' else zipfile.ZIP_STORED
with zipfile.ZipFile(out, 'w', mode) as z:
    for pair in sys.argv[3:]:
        name, path = pair.split('=', 1)
        z.write(path, name)
)");

// Flips eight bytes in the middle of the first member's data.
const QString kCorrupt = QStringLiteral(R"(
import sys, zipfile, struct
path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    i = z.infolist()[0]
data = bytearray(open(path, 'rb').read())
n, m = struct.unpack('<HH', data[i.header_offset + 26:i.header_offset + 30])
pos = i.header_offset + 30 + n + m + i.compress_size // 2
for k in range(8):
    data[pos + k] ^= 0xFF
open(path, 'wb').write(data)
)");

// Makes the first member declare half its real size, in its local header and in the central directory.
const QString kShrink = QStringLiteral(R"(
import sys, zipfile, struct
path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    i = z.infolist()[0]
data = bytearray(open(path, 'rb').read())
half = i.file_size // 2
struct.pack_into('<I', data, i.header_offset + 22, half)
cd = data.rfind(b'PK\x01\x02')
struct.pack_into('<I', data, cd + 24, half)
open(path, 'wb').write(data)
)");

// Prints one line per member, then the archive comment and the result of testzip, which reads each
// member and compares its CRC, giving None when all agree. The member lines come first, so they
// are printed even for an encrypted archive, where testzip raises an error for want of a password.
const QString kDescribe = QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.filename, i.compress_type, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time, 'encrypted' if i.flag_bits & 1 else 'plain')
    print('comment', repr(z.comment))
    print('test', z.testzip())
)");

} // namespace

// Runs the export and the import on real files and checks the result with other programs. A test
// typically builds a live database and an archive, takes the live bytes or rows, calls one
// operation, then compares the returned FileResult, the rows, the folder listings and the log. The
// fixture, the log mark and the fixed clock are shared by the tests and set again for each of them
// and for each data row. Refusals are checked for what they leave behind as well as for their
// reason, so a new refusal belongs in the data table with its source database.
class TestBackup : public QObject
{
    Q_OBJECT

  private:
    // Gives each test its working files; init() and cleanup() must stay paired around it.
    DbFixture m_db;
    // The tests compare messages() with complete lists, so a line logged without need fails a test
    // just as a missing one does.
    LogReader m_log;

    // The live database as the test's own helpers reach it, while the code under test gets kLive.
    QString live() const { return m_db.file(kLive); }

    // A database of the closed year's rows at `path`.
    static void makeYearDatabase(const QString &path)
    {
        // A failed check returns from this helper and not from the test that called it; Qt still
        // records the test as failed.
        QVERIFY(makeDatabase(path, yearSql()));
        // Reading the rows back proves the starting point, so a later difference from yearRows()
        // comes from the export or import and not from the set-up.
        QCOMPARE(allRows(path), yearRows());
    }

    // The year's tables and rows with a view, a trigger or a missing column that the program cannot work with.
    static QString hostileSchema(const QString &kind)
    {
        // Each branch starts from the sound schema and changes one thing, so the refusal expected
        // for it can have one cause. A table that is dropped and created again loses its rows.
        QString sql = yearSql();
        if (kind == QLatin1String("view")) {
            // The view has the right name and columns, but its recursion has no end: a query that
            // read all its rows would not return. The import has to refuse it by its type in the
            // schema and not by reading it.
            sql += QStringLiteral("DROP TABLE projectes; CREATE VIEW projectes(id, nom) AS WITH RECURSIVE n(x) AS "
                                  "(SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x, 'P' || x FROM n;");
        } else if (kind == QLatin1String("trigger")) {
            // Aborts each insert into temps while leaving the table's own definition sound, so a
            // look at the columns alone would not find it.
            sql +=
                QStringLiteral("CREATE TRIGGER no_stop BEFORE INSERT ON temps BEGIN SELECT RAISE(ABORT, 'no'); END;");
        } else if (kind == QLatin1String("not_null")) {
            // An insert that names the usual columns leaves nota NULL, which the constraint
            // refuses.
            sql += QStringLiteral("DROP TABLE temps; CREATE TABLE temps(id integer PRIMARY KEY, dia text, "
                                  "projecte text, temps text, nota text NOT NULL);");
        } else if (kind == QLatin1String("unique")) {
            // One row for a day is accepted and a second row with the same dia fails.
            sql += QStringLiteral(
                "DROP TABLE tempdia; CREATE TABLE tempdia(id integer PRIMARY KEY, dia text UNIQUE, temps text);");
        } else if (kind == QLatin1String("check")) {
            // The sample times, such as 01:30:00, have eight characters and pass. The refusal
            // expected for this table therefore needs a trial value of another length, as
            // 100:00:00 with nine would be.
            sql += QStringLiteral("DROP TABLE temps; CREATE TABLE temps(id integer PRIMARY KEY, dia text, "
                                  "projecte text, temps text CHECK(length(temps) = 8));");
        } else if (kind == QLatin1String("strict")) {
            // An ordinary SQLite table stores text in an INTEGER column when it does not look like
            // a number. STRICT turns that into an error, so a time such as 00:10:00 is refused.
            sql += QStringLiteral("DROP TABLE temps; CREATE TABLE temps(id integer PRIMARY KEY, dia text, "
                                  "projecte text, temps INTEGER) STRICT;");
        } else if (kind == QLatin1String("id_text")) {
            // Only an INTEGER PRIMARY KEY stands for the rowid in SQLite. With a text key the
            // insert of Alfa succeeds but leaves id NULL, so the row cannot be found again under
            // the number the insert reports.
            sql += QStringLiteral("DROP TABLE projectes; CREATE TABLE projectes(id text PRIMARY KEY, nom text);"
                                  "INSERT INTO projectes(nom) VALUES('Alfa');");
        } else {
            // The no_column case, and also what an unknown kind falls into: a mistyped kind gives
            // this schema and no error.
            sql += QStringLiteral("DROP TABLE tempdia; CREATE TABLE tempdia(id integer PRIMARY KEY, dia text);");
        }
        return sql;
    }

    // Members are name=path pairs, split at the first equals sign, and are written in the order
    // given. A method other than "deflate" stores the bytes unpacked.
    static void makeZip(const QString &archive, const QString &method, const QStringList &members)
    {
        // The script reads its arguments by position: archive, method, then the pairs.
        const Run r = python(kMakeZip, QStringList{archive, method} + members);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }

  private slots:
    // The command line tools the tests lean on beside Python. zip is needed for the encrypted
    // archive, since Python's zipfile can read such members but not write them.
    void initTestCase() { m_db.start_run({QStringLiteral("sqlite3"), QStringLiteral("zip"), QStringLiteral("unzip")}); }

    // Qt calls this before each test function and again before each row of a data-driven one, so
    // no row sees the files or the log lines of the one before.
    void init()
    {
        m_db.start_case();
        variables().crea = true;
        // The import names the kept database after this time, as in
        // veltrumbd_2025-01-02_10-00-00.zip. A clock that stands still also lets two imports fall
        // in the same second.
        Clock::setNow(QDateTime(QDate(2025, 1, 2), QTime(10, 0, 0)));
        // Marked last, so that what the set-up itself may log is not counted among the messages of
        // the test.
        m_log.mark();
    }

    // Qt runs this also after a failed check has returned from the test early, so the fixed clock
    // does not leak into the next one.
    void cleanup()
    {
        Clock::reset();
        m_db.end_case();
    }

    void export_oneDeflatedMemberWithTheFileTime()
    {
        makeYearDatabase(live());
        // The odd second shows the rounding. ZIP keeps seconds halved, so 9 is stored as 4 and
        // read back as 8: 14:07:09 becomes 14:07:08.
        QVERIFY(setModified(live(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
        const QString archive = m_db.file(QStringLiteral("out/Veltrum_backup.zip"));
        QVERIFY(QDir().mkpath(QFileInfo(archive).path()));

        const safety::FileResult result = export_database(kLive, archive);
        QVERIFY2(result.ok, qPrintable(result.error));

        // Member times have a resolution of two seconds.
        const Run described = python(kDescribe, {archive});
        // 8 is ZIP's number for deflate. The single line before the comment also shows that there
        // is one member, named without the bd folder.
        QCOMPARE(described.out, QStringLiteral("veltrumbd.db 8 2024-03-05 14:07:08 plain\ncomment b''\ntest None"));
        const Run listed = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
        QCOMPARE(listed.out, QStringLiteral("veltrumbd.db"));
        // -o overwrites without asking, so unzip cannot stop to wait for an answer.
        const Run extracted = run(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-d"),
                                                            m_db.file(QStringLiteral("check")), archive});
        QCOMPARE(extracted.exitCode, 0);
        QCOMPARE(allRows(m_db.file(QStringLiteral("check/veltrumbd.db"))), yearRows());

        // Nothing of the export's own is left beside the database or the archive; the database is as it was.
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList{QStringLiteral("veltrumbd.db")});
        QCOMPARE(entries(QFileInfo(archive).path()), QStringList{QStringLiteral("Veltrum_backup.zip")});
        // The full 14:07:09, not the rounded time of the member: the export must not touch the
        // time of the file it reads.
        QCOMPARE(QFileInfo(live()).lastModified(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        // A successful export logs nothing.
        QCOMPARE(m_log.messages(), QStringList());
    }

    void export_replacesAnExistingFile()
    {
        makeYearDatabase(live());
        const QString archive = m_db.file(QStringLiteral("Veltrum_backup.zip"));
        // Not a ZIP at all, so the listing below can come only from a file that was replaced and
        // not added to.
        QVERIFY(writeFile(archive, "an older file of that name"));
        // Kept from the reader of others, as the user may keep an archive.
        const QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QVERIFY(QFile::setPermissions(archive, owner_only));

        QVERIFY(export_database(kLive, archive).ok);
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).out, QStringLiteral("veltrumbd.db"));
#ifndef Q_OS_WIN
        // For the file's owner Qt reports the rights under both the Owner and the User flags,
        // which is why the expected value holds both pairs. Replacing the file by a new one would
        // otherwise give it default rights.
        QCOMPARE(QFile::permissions(archive), owner_only);
#endif
        // The work folder must hold no unfinished file of the export, recognised by this piece of
        // its name.
        QVERIFY(!entries(m_db.work().path()).join(QLatin1Char(' ')).contains(QLatin1String(".part-")));
    }

    // One failure for each side: the source is missing, the target's folder is missing, or the
    // target's name is taken by a folder.
    void export_failureIsToldAndLogged_data()
    {
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<QString>("archive");

        // The target here is the earlier archive itself, so this row shows that a failed export
        // leaves the file it was to replace alone.
        QTest::newRow("no database file") << false << QStringLiteral("Veltrum_backup.zip");
        QTest::newRow("archive folder missing") << true << QStringLiteral("missing/Veltrum_backup.zip");
        QTest::newRow("archive path is a folder") << true << QStringLiteral("folder.zip");
    }

    void export_failureIsToldAndLogged()
    {
        QFETCH(bool, withDatabase);
        QFETCH(QString, archive);
        QVERIFY(QDir().mkpath(QStringLiteral("bd")));
        // Made for every row, not just the one that aims at it, so the set-up is the same
        // throughout.
        QVERIFY(QDir().mkpath(QStringLiteral("folder.zip")));
        if (withDatabase) {
            makeYearDatabase(live());
        }
        // An archive written earlier under that name stays whole.
        QVERIFY(writeFile(m_db.file(QStringLiteral("Veltrum_backup.zip")), "the earlier archive"));
        // Taken after all the set-up and before the export, so a difference at the end is the
        // export's doing.
        const QStringList before = entries(m_db.work().path());

        const safety::FileResult result = export_database(kLive, archive);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        const QStringList lines = m_log.messages();
        // One line for one failure, ending in the same reason the caller gets, so the log and the
        // message to the user agree.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("ERROR - Error en exportar la base de dades: ")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.first().endsWith(result.error), qPrintable(lines.first()));

        QCOMPARE(readFile(m_db.file(QStringLiteral("Veltrum_backup.zip"))), QByteArray("the earlier archive"));
        QCOMPARE(entries(m_db.work().path()), before);
        // SQLite by default creates a missing file when it is opened for writing. The empty list
        // for the row without a database shows that the export did not leave such a file.
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))),
                 withDatabase ? QStringList{QStringLiteral("veltrumbd.db")} : QStringList());
    }

    // Follows one database through an export, a change, an import and a second import, and then
    // back to the changed state from the first kept archive.
    void roundTrip_everyRowBackAndTheReplacedDatabaseKept()
    {
        makeYearDatabase(live());
        const QString archive = m_db.file(QStringLiteral("Veltrum_backup.zip"));
        QVERIFY(export_database(kLive, archive).ok);

        // Times recorded after the export are in the database the import replaces.
        QCOMPARE(
            sqlite3_or_reason(live(), QStringLiteral("DELETE FROM temps; INSERT INTO projectes(nom) VALUES('Nou');")),
            QString());
        // An even second this time, so the time survives ZIP's two-second steps and can be
        // compared exactly in the listing below.
        QVERIFY(setModified(live(), QDateTime(QDate(2024, 12, 31), QTime(18, 0, 0))));
        // What is left after the change: no temps rows, and Nou under id 4, the next after the
        // three projects of the year.
        const QString replaced = QStringLiteral("tempdia|1|30/12/2024|01:30:00\n"
                                                "tempdia|2|31/12/2024|00:45:10\n"
                                                "projectes|1|Alfa\n"
                                                "projectes|2|Beta\n"
                                                "projectes|3|Àrea\n"
                                                "projectes|4|Nou");
        // Proves that the live database differs from the archive before the import; without this,
        // an import that did nothing could pass.
        QCOMPARE(allRows(live()), replaced);

        const safety::FileResult result = import_database(kLive, archive);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(allRows(live()), yearRows());

        // The replaced database is kept as an archive the way the export writes it, so the import takes it back.
        const QString first = QStringLiteral("Backup/veltrumbd_2025-01-02_10-00-00.zip");
        // The caller gets the kept archive's path relative to the working folder, the same text
        // that ends the log line.
        QCOMPARE(result.file, first);
        QCOMPARE(zipListing(first), QStringList{QStringLiteral("veltrumbd.db|True|2024-12-31 18:00:00")});
        // Unpacked by other code than the import's, so the kept archive is judged apart from the
        // code that reads it back later.
        QVERIFY(unzipMember(first, QStringLiteral("veltrumbd.db"), m_db.file(QStringLiteral("kept.db"))));
        QCOMPARE(allRows(m_db.file(QStringLiteral("kept.db"))), replaced);
        // The whole log of the test so far: the export added nothing, and the import told where
        // the replaced database went.
        QCOMPARE(m_log.messages(),
                 QStringList{QStringLiteral("INFO - Base de dades desada abans d'importar: ") + first});
        // After a success the extraction folder is gone. After a refused archive it stays, empty.
        QVERIFY(!QFileInfo::exists(QStringLiteral("temp_restore")));
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList{QStringLiteral("veltrumbd.db")});
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))), QStringList{QFileInfo(first).fileName()});

        // A second import in the same second keeps the database under a name of its own.
        const QString second = QStringLiteral("Backup/veltrumbd_2025-01-02_10-00-00_2.zip");
        // The clock has not moved, so the plain name is taken and the import adds _2 in place of
        // overwriting the first kept archive.
        QCOMPARE(import_database(kLive, archive).file, second);
        QVERIFY(unzipMember(second, QStringLiteral("veltrumbd.db"), m_db.file(QStringLiteral("kept_2.db"))));
        // The second kept archive holds the rows of the year, since those were live after the
        // first import.
        QCOMPARE(allRows(m_db.file(QStringLiteral("kept_2.db"))), yearRows());

        // The first kept archive puts back the database as it was before the first import.
        QVERIFY(import_database(kLive, first).ok);
        // Nou is back and the temps rows are gone again, which shows that a kept archive can be
        // imported like an exported one.
        QCOMPARE(allRows(live()), replaced);
    }

    void import_damagedDatabaseKeptByteForByte()
    {
        // What an import is often meant to mend: no import would take it back, so its bytes are kept as they are.
        QVERIFY(QDir().mkpath(QStringLiteral("bd")));
        // The 15 letters and the zero byte make SQLite's 16-byte file header, and 4080 more bytes
        // bring the file to 4096. A look at the first bytes takes it for a database, but nothing
        // after them is usable. The zero is added apart because the text from a plain literal ends
        // before its closing zero.
        const QByteArray damaged = QByteArray("SQLite format 3") + QByteArray(1, '\0') + QByteArray(4080, '\x7f');
        QVERIFY(writeFile(live(), damaged));
        makeYearDatabase(m_db.file(QStringLiteral("src/veltrumbd.db")));
        makeZip(m_db.file(QStringLiteral("a.zip")), QStringLiteral("deflate"),
                {QStringLiteral("veltrumbd.db=") + m_db.file(QStringLiteral("src/veltrumbd.db"))});

        const safety::FileResult result = import_database(kLive, m_db.file(QStringLiteral("a.zip")));
        QVERIFY2(result.ok, qPrintable(result.error));
        // The ending .db, not .zip: the damaged file is copied as it is, without an archive around
        // it.
        QCOMPARE(result.file, QStringLiteral("Backup/veltrumbd_2025-01-02_10-00-00.db"));
        QCOMPARE(readFile(result.file), damaged);
        QCOMPARE(allRows(live()), yearRows());
    }

    // The replaced database must be kept before anything replaces it: where it cannot be, the import is refused.
    void import_replacedDatabaseCannotBeKept_refused_data()
    {
        QTest::addColumn<QString>("live"); // "sound" or "damaged"
        QTest::newRow("sound database") << "sound";
        QTest::newRow("damaged database, kept byte for byte") << "damaged";
    }

    // The row's value is called live and hides the method of that name, so the path is reached as
    // this->live() throughout.
    void import_replacedDatabaseCannotBeKept_refused()
    {
        QFETCH(QString, live);
        if (live == QLatin1String("sound")) {
            makeYearDatabase(this->live());
        } else {
            QVERIFY(QDir().mkpath(QStringLiteral("bd")));
            QVERIFY(writeFile(this->live(),
                              QByteArray("SQLite format 3") + QByteArray(1, '\0') + QByteArray(4080, '\x7f')));
        }
        QVERIFY(setModified(this->live(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
        const QByteArray before = readFile(this->live());
        // A plain file named Backup stops a folder of that name from being created, so neither a
        // sound nor a damaged database has a place to be kept.
        QVERIFY(writeFile(m_db.file(QStringLiteral("Backup")), "a file in the folder's place\n"));
        makeYearDatabase(m_db.file(QStringLiteral("src/veltrumbd.db")));
        // The extra row makes the incoming database differ from the live one; with equal content a
        // wrong replacement would be harder to see.
        QCOMPARE(sqlite3_or_reason(m_db.file(QStringLiteral("src/veltrumbd.db")),
                                   QStringLiteral("INSERT INTO projectes(nom) VALUES('Nou');")),
                 QString());
        makeZip(m_db.file(QStringLiteral("a.zip")), QStringLiteral("deflate"),
                {QStringLiteral("veltrumbd.db=") + m_db.file(QStringLiteral("src/veltrumbd.db"))});

        const safety::FileResult result = import_database(kLive, m_db.file(QStringLiteral("a.zip")));
        QVERIFY(!result.ok);
        // The start of the reason is fixed and the rest is left open, since it may come from the
        // step that failed.
        QVERIFY2(result.error.startsWith(QLatin1String("the database in use cannot be kept: ")),
                 qPrintable(result.error));
        // Bytes and time are both compared: writing the same content back would keep the bytes and
        // change the time.
        QCOMPARE(readFile(this->live()), before);
        QCOMPARE(QFileInfo(this->live()).lastModified(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList{QStringLiteral("veltrumbd.db")});
        QCOMPARE(readFile(m_db.file(QStringLiteral("Backup"))), QByteArray("a file in the folder's place\n"));
        QCOMPARE(m_log.messages(),
                 QStringList{QStringLiteral("ERROR - Error en importar la base de dades: ") + result.error});
    }

    void import_databaseHeldByAnotherProgram_refused()
    {
        // What the other program commits would go into a file no longer in place.
        makeYearDatabase(live());
        makeYearDatabase(m_db.file(QStringLiteral("src/veltrumbd.db")));
        // The incoming database has no temps rows, so their number in the live one tells later
        // which of the two is in place.
        QCOMPARE(sqlite3_or_reason(m_db.file(QStringLiteral("src/veltrumbd.db")), QStringLiteral("DELETE FROM temps;")),
                 QString());
        makeZip(m_db.file(QStringLiteral("a.zip")), QStringLiteral("deflate"),
                {QStringLiteral("veltrumbd.db=") + m_db.file(QStringLiteral("src/veltrumbd.db"))});
        // BEGIN IMMEDIATE takes the write lock at once, and the insert stays uncommitted while the
        // import runs. Other connections may still read the file, so being able to read it is not
        // enough for the import to go on.
        SqliteLock other(live(), "BEGIN IMMEDIATE; INSERT INTO projectes(nom) VALUES('Seu');");
        QVERIFY(other.held());

        const safety::FileResult result = import_database(kLive, m_db.file(QStringLiteral("a.zip")));
        // Released before the checks, as the rows read below include the one the other program
        // added.
        other.release();
        QVERIFY(!result.ok);
        QVERIFY2(result.error.endsWith(QLatin1String("bd/veltrumbd.db is in use by another program")),
                 qPrintable(result.error));
        // Two temps rows mean that the live database was not replaced, and Seu under id 4 means
        // that the other program's work went into the file still in place.
        QCOMPARE(sqlite3_or_reason(
                     live(), QStringLiteral("SELECT count(*) FROM temps; SELECT nom FROM projectes WHERE id = 4;")),
                 QStringLiteral("2\nSeu"));
        // The refusal comes before a copy is kept, so no kept archive is left for an import that
        // did not happen.
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))), QStringList());
    }

    void import_withoutDatabase_createsIt()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("bd")));
        makeYearDatabase(m_db.file(QStringLiteral("src/veltrumbd.db")));
        makeZip(m_db.file(QStringLiteral("Veltrum_backup.zip")), QStringLiteral("deflate"),
                {QStringLiteral("veltrumbd.db=") + m_db.file(QStringLiteral("src/veltrumbd.db"))});

        const safety::FileResult result = import_database(kLive, m_db.file(QStringLiteral("Veltrum_backup.zip")));
        QVERIFY2(result.ok, qPrintable(result.error));
        // With no database to replace there is nothing to keep: no path is returned, no Backup
        // folder is made and nothing is logged.
        QCOMPARE(result.file, QString());
        QCOMPARE(allRows(live()), yearRows());
        QVERIFY(!QFileInfo::exists(QStringLiteral("Backup")));
        QCOMPARE(m_log.messages(), QStringList());
    }

    void import_legacyArchive_becomesTheDatabase()
    {
        // The live database holds one table and not the full set; the import must be able to
        // replace it all the same.
        QVERIFY(makeDatabase(live(), QStringLiteral("CREATE TABLE projectes(id integer primary key, nom text);"
                                                    "INSERT INTO projectes(nom) VALUES('Old');")));
        makeYearDatabase(m_db.file(QStringLiteral("src/orbalisbd.db")));
        // Another member of the current name is not looked at.
        QVERIFY(writeFile(m_db.file(QStringLiteral("src/veltrumbd.db")), "not this one"));
        // The archive's file name decides which member is read: Orbalis_backup.zip means
        // orbalisbd.db, and the result still goes live as veltrumbd.db.
        const QString archive = m_db.file(QStringLiteral("old/Orbalis_backup.zip"));
        QVERIFY(QDir().mkpath(QFileInfo(archive).path()));
        makeZip(archive, QStringLiteral("deflate"),
                {QStringLiteral("orbalisbd.db=") + m_db.file(QStringLiteral("src/orbalisbd.db")),
                 QStringLiteral("veltrumbd.db=") + m_db.file(QStringLiteral("src/veltrumbd.db"))});
        // Compared after the import, to show that the user's old archive is read and not changed.
        const QByteArray archiveBytes = readFile(archive);

        const safety::FileResult result = import_database(kLive, archive);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(allRows(live()), yearRows());
        QCOMPARE(readFile(archive), archiveBytes);
        QVERIFY(!QFileInfo::exists(QStringLiteral("temp_restore")));
    }

    void import_missingTablesAddedBeforeItGoesLive()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("bd")));
        // An older or partial database with projectes alone. Unlike a table of the wrong shape, a
        // missing table is no reason to refuse.
        QVERIFY(makeDatabase(m_db.file(QStringLiteral("src/veltrumbd.db")),
                             QStringLiteral("CREATE TABLE projectes(id integer primary key, nom text);"
                                            "INSERT INTO projectes(nom) VALUES('Sol');")));
        makeZip(m_db.file(QStringLiteral("a.zip")), QStringLiteral("deflate"),
                {QStringLiteral("veltrumbd.db=") + m_db.file(QStringLiteral("src/veltrumbd.db"))});

        QVERIFY(import_database(kLive, m_db.file(QStringLiteral("a.zip"))).ok);
        // The two tables that were missing now stand beside projectes, in the order of their
        // names, and the row Sol has come through.
        QCOMPARE(sqlite3_or_reason(live(),
                                   QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"
                                                  "SELECT nom FROM projectes;")),
                 QStringLiteral("projectes\ntempdia\ntemps\nSol"));
    }

    // The rows go roughly from outside to inside: the archive, its member names, the member's
    // data, the database file, and last its schema. The reason is matched as a piece of the
    // message, which ties each row to its own check and not to some earlier refusal.
    void import_refusedArchiveLeavesTheDatabase_data()
    {
        QTest::addColumn<QString>("archiveName");
        // How the archive is made: "text" a file that is no ZIP; otherwise method and members, then a damage.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("members"); // name=source, source a file under src/
        QTest::addColumn<QString>("damage");      // "", "corrupt", "shrink", "encrypt"
        QTest::addColumn<QString>("reason");      // a piece of the failure's reason

        // The sound source: a row that uses it must be refused for its archive and not for its
        // database.
        const QString db = QStringLiteral("good.db");
        QTest::newRow("not a ZIP") << "Veltrum_backup.zip"
                                   << "text" << QStringList() << ""
                                   << "is not a ZIP archive";
        // The member's whole name counts, so a database inside a folder of the archive is not
        // found.
        QTest::newRow("member inside a folder") << "Veltrum_backup.zip"
                                                << "deflate" << QStringList{"copia/veltrumbd.db=" + db} << ""
                                                << "holds no member \"veltrumbd.db\"";
        QTest::newRow("legacy name holding only the current member")
            << "Orbalis_backup.zip"
            << "deflate" << QStringList{"veltrumbd.db=" + db} << ""
            << "holds no member \"orbalisbd.db\"";
        // The legacy file name is matched by case. This one counts as a current archive, so the
        // reason names veltrumbd.db as the missing member although the legacy one is there.
        QTest::newRow("legacy name in other case") << "orbalis_backup.zip"
                                                   << "deflate" << QStringList{"orbalisbd.db=" + db} << ""
                                                   << "holds no member \"veltrumbd.db\"";
        QTest::newRow("member name in other case") << "Veltrum_backup.zip"
                                                   << "deflate" << QStringList{"Veltrumbd.db=" + db} << ""
                                                   << "holds no member \"veltrumbd.db\"";
        // The encrypt branch below builds this archive itself, so the method and the members of
        // this row are not read.
        QTest::newRow("encrypted member") << "Veltrum_backup.zip"
                                          << "zip" << QStringList{"veltrumbd.db=" + db} << "encrypt"
                                          << "is encrypted";
        // Stored bytes pass through unpacking unchanged, so the flipped ones can be noticed only
        // by the checksum.
        QTest::newRow("corrupted stored member") << "Veltrum_backup.zip"
                                                 << "stored" << QStringList{"veltrumbd.db=" + db} << "corrupt"
                                                 << "CRC";
        // Flipped bytes may break the deflate stream itself or unpack to wrong data that fails the
        // checksum. Which one happens depends on the data, so the row asks for the member's name
        // alone.
        QTest::newRow("corrupted deflated member") << "Veltrum_backup.zip"
                                                   << "deflate" << QStringList{"veltrumbd.db=" + db} << "corrupt"
                                                   << "veltrumbd.db";
        // The size is halved in both headers, so they agree with each other, and the excess shows
        // only while the member is unpacked.
        QTest::newRow("member longer than declared") << "Veltrum_backup.zip"
                                                     << "deflate" << QStringList{"veltrumbd.db=" + db} << "shrink"
                                                     << "longer than the archive says";
        // Told by the member's first bytes, before anything is written.
        QTest::newRow("member that is not a database") << "Veltrum_backup.zip"
                                                       << "deflate" << QStringList{"veltrumbd.db=notes.txt"} << ""
                                                       << "the member \"veltrumbd.db\" is not an SQLite 3 database";
        QTest::newRow("member that is not a database, larger than one read")
            << "Veltrum_backup.zip"
            << "stored" << QStringList{"veltrumbd.db=big_notes.txt"} << ""
            << "the member \"veltrumbd.db\" is not an SQLite 3 database";
        // SQLite opens a file of no bytes as an empty database, so without the look at the first
        // bytes this member could pass for one and replace the real rows.
        QTest::newRow("empty member") << "Veltrum_backup.zip"
                                      << "deflate" << QStringList{"veltrumbd.db=empty.db"} << ""
                                      << "the member \"veltrumbd.db\" is not an SQLite 3 database";
        QTest::newRow("member longer than declared, larger than one read")
            << "Veltrum_backup.zip"
            << "deflate" << QStringList{"veltrumbd.db=big.db"} << "shrink"
            << "the member \"veltrumbd.db\" is longer than the archive says";
        QTest::newRow("corrupted stored member, larger than one read")
            << "Veltrum_backup.zip"
            << "stored" << QStringList{"veltrumbd.db=big.db"} << "corrupt"
            << "CRC";
        // The first half keeps a good header, so this gets past the look at the first bytes and is
        // found when SQLite reads the file.
        QTest::newRow("truncated database") << "Veltrum_backup.zip"
                                            << "deflate" << QStringList{"veltrumbd.db=truncated.db"} << ""
                                            << "malformed";
        // Here the check's query runs without an error and names the damage in the rows it
        // returns. Looking just at whether the query succeeded would let this database in. The
        // text after "damaged:" is SQLite's own.
        QTest::newRow("damage the quick check reports as rows")
            << "Veltrum_backup.zip"
            << "deflate" << QStringList{"veltrumbd.db=damaged_cell.db"} << ""
            << "damaged: On tree page 13 cell 0: Offset 5000 out of range";
        QTest::newRow("recursive view in place of projectes") << "Veltrum_backup.zip"
                                                              << "deflate" << QStringList{"veltrumbd.db=view.db"} << ""
                                                              << "`projectes` is a view, not a table";
        QTest::newRow("trigger that aborts a Stop's insert")
            << "Veltrum_backup.zip"
            << "deflate" << QStringList{"veltrumbd.db=trigger.db"} << ""
            << "the trigger `no_stop` acts on the table `temps`";
        QTest::newRow("table without a column in use") << "Veltrum_backup.zip"
                                                       << "deflate" << QStringList{"veltrumbd.db=no_column.db"} << ""
                                                       << "the table `tempdia` has no column `temps`";
        // Tables that refuse what the program writes: every Stop would fail after the import.
        QTest::newRow("extra NOT NULL column in temps")
            << "Veltrum_backup.zip"
            << "deflate" << QStringList{"veltrumbd.db=not_null.db"} << ""
            << "the table `temps` refuses the program's writes: NOT NULL constraint failed: temps.nota";
        QTest::newRow("UNIQUE on dia of tempdia")
            << "Veltrum_backup.zip"
            << "deflate" << QStringList{"veltrumbd.db=unique.db"} << ""
            << "the table `tempdia` refuses the program's writes: UNIQUE constraint failed: tempdia.dia";
        QTest::newRow("CHECK on temps") << "Veltrum_backup.zip"
                                        << "deflate" << QStringList{"veltrumbd.db=check.db"} << ""
                                        << "the table `temps` refuses the program's writes: CHECK constraint failed";
        QTest::newRow("STRICT table with temps INTEGER")
            << "Veltrum_backup.zip"
            << "deflate" << QStringList{"veltrumbd.db=strict.db"} << ""
            << "the table `temps` refuses the program's writes: cannot store TEXT value in INTEGER column";
        // The insert into this table succeeds, so the fault shows only when the new row is looked
        // for under its id.
        QTest::newRow("id text") << "Veltrum_backup.zip"
                                 << "deflate" << QStringList{"veltrumbd.db=id_text.db"} << ""
                                 << "the table `projectes` does not keep the rows the program adds under their `id`";
    }

    // Builds the sources the row needs, makes the archive, damages it if asked, and then checks
    // that the import refused it and left the live database, the folders and the log as they
    // should be.
    void import_refusedArchiveLeavesTheDatabase()
    {
        QFETCH(QString, archiveName);
        QFETCH(QString, method);
        QFETCH(QStringList, members);
        QFETCH(QString, damage);
        QFETCH(QString, reason);

        // The sources: a sound database of many pages, one cut to half its length, notes, an empty file.
        const QString src = m_db.file(QStringLiteral("src"));
        QVERIFY(
            makeDatabase(src + QStringLiteral("/good.db"),
                         yearSql() + QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                                    "WHERE x < 3000) INSERT INTO temps(dia, projecte, temps) "
                                                    "SELECT '1/1/2024', 'Projecte ' || x, '00:10:00' FROM n;")));
        const QByteArray good = readFile(src + QStringLiteral("/good.db"));
        // The halved file and the flipped bytes need a database of many pages; this guards against
        // sample data that shrinks unnoticed.
        QVERIFY(good.size() > 40000);
        QVERIFY(writeFile(src + QStringLiteral("/truncated.db"), good.left(good.size() / 2)));
        QVERIFY(writeFile(src + QStringLiteral("/notes.txt"),
                          QByteArray("these are notes, not a database\n").repeated(200)));
        QVERIFY(writeFile(src + QStringLiteral("/empty.db"), QByteArray()));
        // The others only where a row uses them.
        auto used = [&members](const QString &source) {
            // The source is what follows the first equals sign: "veltrumbd.db=big.db" gives
            // big.db.
            return std::any_of(members.begin(), members.end(),
                               [&](const QString &m) { return m.section(QLatin1Char('='), 1) == source; });
        };
        if (used(QStringLiteral("damaged_cell.db"))) {
            makeDamagedCellDatabase(src + QStringLiteral("/damaged_cell.db"));
        }
        for (const QString &kind : {QStringLiteral("view"), QStringLiteral("trigger"), QStringLiteral("no_column"),
                                    QStringLiteral("not_null"), QStringLiteral("unique"), QStringLiteral("check"),
                                    QStringLiteral("strict"), QStringLiteral("id_text")}) {
            // The file name without .db is the kind given to hostileSchema, so a new kind needs
            // the same word there, in this list and in the data row.
            if (used(kind + QStringLiteral(".db"))) {
                QVERIFY(makeDatabase(src + QLatin1Char('/') + kind + QStringLiteral(".db"), hostileSchema(kind)));
            }
        }
        // Larger than one read of the extraction, so that its bounds are met in the middle of a member.
        if (used(QStringLiteral("big.db"))) {
            // The random hex text keeps the rows from packing down to almost nothing, so the
            // member stays large inside a deflated archive as well.
            QVERIFY(makeDatabase(src + QStringLiteral("/big.db"),
                                 yearSql() +
                                     QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                                    "WHERE x < 12000) INSERT INTO temps(dia, projecte, temps) "
                                                    "SELECT '1/1/2024', 'Projecte ' || x || hex(randomblob(100)), "
                                                    "'00:10:00' FROM n;")));
            // Twice the read size, because kShrink halves the declared size and kCorrupt strikes
            // at the middle of the data. With more than two reads, the false end of the shrunken
            // member and the flips in the stored one both lie beyond the first read.
            QVERIFY(QFileInfo(src + QStringLiteral("/big.db")).size() > 2 * kExtractReadSize);
        }
        if (used(QStringLiteral("big_notes.txt"))) {
            QVERIFY(writeFile(src + QStringLiteral("/big_notes.txt"),
                              QByteArray("these are notes, not a database\n").repeated(100000)));
            // 100000 lines of 32 bytes make 3200000 bytes, so the refusal by the first bytes is
            // tried on a member that does not fit in one read.
            QVERIFY(QFileInfo(src + QStringLiteral("/big_notes.txt")).size() > 2 * kExtractReadSize);
        }

        const QString archive = m_db.file(QStringLiteral("in/") + archiveName);
        QVERIFY(QDir().mkpath(QFileInfo(archive).path()));
        QStringList pairs;
        for (const QString &m : members) {
            // Puts the source folder into the pair: "veltrumbd.db=good.db" becomes
            // "veltrumbd.db=", the path of src, and "/good.db".
            pairs.append(m.section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + src + QLatin1Char('/') +
                         m.section(QLatin1Char('='), 1));
        }
        if (method == QLatin1String("text")) {
            // Begins with the letters PK, as ZIP archives do, so a look at those two letters alone
            // would be fooled.
            QVERIFY(writeFile(archive, "PK this only looks like an archive\n"));
        } else if (damage == QLatin1String("encrypt")) {
            // zip names the member after the file: copy the source to that name first.
            QVERIFY(QDir().mkpath(src + QStringLiteral("/named")));
            QVERIFY(QFile::copy(src + QStringLiteral("/good.db"), src + QStringLiteral("/named/veltrumbd.db")));
            // -j drops the folders from the member's name, leaving veltrumbd.db, and -P gives the
            // password without a prompt.
            const Run r =
                run(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-P"), QStringLiteral("secret"),
                                            archive, src + QStringLiteral("/named/veltrumbd.db")});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            // Makes sure the member really is encrypted. The exit code is left out, since testzip
            // fails on such a member after its line has been printed.
            QVERIFY(python(kDescribe, {archive}).out.contains(QLatin1String("encrypted")));
        } else {
            makeZip(archive, method, pairs);
        }
        // The damage is done to the finished archive, because zipfile would write matching sizes
        // and checksums for whatever it packs.
        if (damage == QLatin1String("corrupt")) {
            QCOMPARE(python(kCorrupt, {archive}).exitCode, 0);
        } else if (damage == QLatin1String("shrink")) {
            QCOMPARE(python(kShrink, {archive}).exitCode, 0);
        }

        makeYearDatabase(live());
        QVERIFY(setModified(live(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))));
        // Read after the time is set and just before the import, so it is the state the refusal
        // has to leave.
        const QByteArray before = readFile(live());

        const safety::FileResult result = import_database(kLive, archive);
        QVERIFY(!result.ok);
        // The message is printed on failure, which tells a refusal for another reason from a
        // change of wording.
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));

        QCOMPARE(readFile(live()), before);
        QCOMPARE(QFileInfo(live()).lastModified(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList{QStringLiteral("veltrumbd.db")});
        // The archive is refused before the live database is copied away, so a refused import does
        // not fill Backup with copies.
        QVERIFY(!QFileInfo::exists(QStringLiteral("Backup")));
        // The folder of the extraction stays, with nothing of the refused member in it.
        QVERIFY(QFileInfo(QStringLiteral("temp_restore")).isDir());
        QCOMPARE(entries(QStringLiteral("temp_restore")), QStringList());
        QCOMPARE(m_log.messages(),
                 QStringList{QStringLiteral("ERROR - Error en importar la base de dades: ") + result.error});
    }

    void import_memberLargerThanTheFreeSpace_refusedBeforeWriting()
    {
        // A sound database of some 3 MiB, and a folder of extraction with 256 KiB free.
        const QString big = m_db.file(QStringLiteral("src/veltrumbd.db"));
        // 12000 rows with 200 random hex characters each are 2.4 million bytes before the other
        // columns, far above the 256 KiB of the small file system.
        QVERIFY(makeDatabase(big, yearSql() +
                                      QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                                     "WHERE x < 12000) INSERT INTO temps(dia, projecte, temps) "
                                                     "SELECT '1/1/2024', 'Projecte ' || x || hex(randomblob(100)), "
                                                     "'00:10:00' FROM n;")));
        const QString archive = m_db.file(QStringLiteral("Veltrum_backup.zip"));
        makeZip(archive, QStringLiteral("deflate"), {QStringLiteral("veltrumbd.db=") + big});
        makeYearDatabase(live());
        const QByteArray before = readFile(live());
        // Created beforehand because mount needs an existing folder to put the file system on.
        QVERIFY(QDir().mkpath(QStringLiteral("temp_restore")));
        const QString folder = m_db.file(QStringLiteral("temp_restore"));
        // A program that cannot be started gives a negative result, so a missing mount command
        // leads to the skip as well as a refused one.
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=256k"), QStringLiteral("tmpfs"), folder}) != 0) {
            QSKIP("a small tmpfs cannot be mounted here (it needs root)");
        }
        // A destructor, because a failed check returns from the test at once. It runs before
        // cleanup(), so the fixture does not find its folder still mounted; -l detaches it even
        // while something holds it open.
        struct Unmount {
            QString folder;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder}); }
        } unmount{folder};

        const safety::FileResult result = import_database(kLive, archive);
        QVERIFY(!result.ok);
        // Anchored at both ends to fix the whole message. The byte counts are left open, as they
        // depend on SQLite's page layout and on the file system.
        QVERIFY2(result.error.contains(QRegularExpression(QStringLiteral(
                     "^Veltrum_backup.zip: the member \"veltrumbd.db\" takes [0-9]+ bytes, more than the [0-9]+ "
                     "bytes free in temp_restore$"))),
                 qPrintable(result.error));
        // Listed while the small file system is still mounted, so this looks at the place the
        // import would have written to.
        QCOMPARE(entries(folder), QStringList());
        QCOMPARE(readFile(live()), before);
        QVERIFY(!QFileInfo::exists(QStringLiteral("Backup")));
    }

    void import_folderCannotBeCreated()
    {
        makeYearDatabase(live());
        QVERIFY(writeFile(m_db.file(QStringLiteral("temp_restore")), "a file in the folder's place"));
        const QByteArray before = readFile(live());

        // No archive of this name is made. The import must report the folder and not the archive,
        // which fixes the order: the extraction folder comes first.
        const safety::FileResult result = import_database(kLive, m_db.file(QStringLiteral("any.zip")));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("the folder temp_restore cannot be created"));
        QCOMPARE(readFile(live()), before);
    }
};

// A main without a GUI application, so the tests run where there is no display. The include after
// it brings in the code moc generates for Q_OBJECT in a .cpp file; without it the class does not
// link.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
