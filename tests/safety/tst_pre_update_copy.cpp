// The pre-update copy and its restore at the next start, on real files: the copy with its boxes and the download
// page, a copy cut short by a full disk, and every way the restore step ends.

#include "db_fixture.h"
#include "safety/backup.h"
#include "safety/pre_update_copy.h"
#include "safety_support.h"
#include "shell/clock.h"
#include "shell/desktop.h"

#include <QDateTime>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace safety_test;

namespace {

// A relative path: the checks pass it through m_db.file(), while import_database() gets it as it
// stands. The program's own calls name no path, so they depend on the working directory.
const QString kLive = QStringLiteral("bd/veltrumbd.db");
const QString kCopy = QStringLiteral("Backup/backup_temp.db");
const QString kUrl = QStringLiteral("https://veltrum.example.com/");

// Builds one entry in the form ScriptedBoxes records in shown, so a sequence of boxes can be
// compared as a string list. The kind error with title T and text X gives error|T|X.
QString box(const QString &kind, const QString &title, const QString &text)
{
    return kind + QLatin1Char('|') + title + QLatin1Char('|') + text;
}

// The working directory's folder that takes no new file for as long as this lives (where chattr can do it).
struct Immutable {
    // Keeps whether chattr succeeded instead of failing: it needs root and a file system with
    // attributes, so the caller has to look at set before relying on the lock.
    explicit Immutable(const QString &folder)
        : path(folder)
    {
        set = run(QStringLiteral("chattr"), {QStringLiteral("+i"), path}).exitCode == 0;
    }
    // Takes the attribute off again, also when the test returns early. A folder that kept it would
    // refuse the removal of its files, and the clean-up after the case could not empty it.
    ~Immutable()
    {
        if (set) {
            run(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        }
    }
    QString path;
    bool set = false;
};

} // namespace

// Qt Test runs init() and cleanup() around each data row, not once per slot, so a row starts with
// new files and flags. A slot whose name ends in _data fills the table for the slot of the same
// name without it.
class TestPreUpdateCopy : public QObject
{
    Q_OBJECT

  private:
    DbFixture m_db;
    ScriptedBoxes m_boxes;
    // Filled by the opener that initTestCase() installs. It outlives a single case, so init()
    // empties it.
    QList<QUrl> m_opened;
    LogReader m_log;
    // Lies two days before the clock that init() sets, so a time carried over from the database
    // cannot be confused with one taken from the clock or from the real time of the run.
    const QDateTime m_dbTime{QDate(2024, 12, 31), QTime(18, 30, 4)};
    // Read when the test object is built, before a case can change the version. cleanup() puts
    // this value back, and the note beside the copy is compared with it.
    const QString m_version = variables().versio;

    QString live() const { return m_db.file(kLive); }
    QString copy() const { return m_db.file(kCopy); }

    // A failed QVERIFY in here returns from this helper alone: the failure is recorded, but the
    // calling test goes on. The time is set last because writing the database would move it.
    void makeLive()
    {
        QVERIFY(makeDatabase(live(), yearSql()));
        QVERIFY(setModified(live(), m_dbTime));
    }

  private slots:
    void initTestCase()
    {
        m_db.start_run();
        // Replaces the opening of pages for the whole run, so no browser starts. Returning true
        // reports the page as opened.
        Desktop::setOpener([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }

    void init()
    {
        m_db.start_case(DbFixture::Folders::Bd);
        variables().crea = true;
        // Marks the restore as still to be done in this process. restore_step() turns it off, so
        // without this line the cases after the first restore would end as NotPending.
        variables().bd_temp = true;
        // The page the copy opens with option 2; the cases compare it with m_opened.
        variables().urlact = kUrl;
        m_boxes = ScriptedBoxes();
        m_opened.clear();
        // Fixes the stamp in the names of kept files: 10:00:00 on 2 January 2025 becomes
        // 2025-01-02_10-00-00.
        Clock::setNow(QDateTime(QDate(2025, 1, 2), QTime(10, 0, 0)));
        // Set at the end of the preparation, so that messages() gives what the case itself logs.
        // Several cases expect that list to be empty.
        m_log.mark();
    }

    void cleanup()
    {
        // Runs after a failed case too. The version has to go back because updateInstalled()
        // changes a global, and a later copy would record 99.0.0 beside itself.
        Clock::reset();
        variables().versio = m_version;
        m_db.end_case();
    }

    // What an update does to the program between the click and the next start.
    static void updateInstalled() { variables().versio = QStringLiteral("99.0.0"); }

    void copy_replacesTheEarlierOneWithTheFileTimes_data()
    {
        QTest::addColumn<int>("opcio");
        QTest::addColumn<int>("pagesOpened");
        QTest::newRow("option 2 opens the page") << 2 << 1;
        QTest::newRow("option 1 does not") << 1 << 0;
    }

    void copy_replacesTheEarlierOneWithTheFileTimes()
    {
        QFETCH(int, opcio);
        QFETCH(int, pagesOpened);
        makeLive();
        // These bytes are no database, so the rows read from the copy at the end can come only
        // from a copy that replaced this file.
        QVERIFY(writeFile(copy(), "an earlier copy"));

        fer_copia_seguretat(opcio, shortTexts(), m_boxes.boxes());
        QCOMPARE(m_boxes.shown,
                 QStringList{box(QStringLiteral("information"), QStringLiteral("not_copia_seguretat_titol"),
                                 QStringLiteral("not_copia_seguretat_text"))});
        // The list constructor repeats its second argument: 1 gives a list with the address once,
        // and 0 gives an empty list, so one check covers both options.
        QCOMPARE(m_opened, QList<QUrl>(pagesOpened, QUrl(kUrl)));
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))),
                 (QStringList{QStringLiteral("backup_temp.db"), QStringLiteral("backup_temp.version")}));
        // The note holds the version that made the copy and a line feed. restore_step() later
        // compares it with the running version to tell whether an update took place.
        QCOMPARE(readFile(m_db.file(QStringLiteral("Backup/backup_temp.version"))), m_version.toUtf8() + '\n');
        QCOMPARE(QFileInfo(copy()).lastModified(), m_dbTime);
        // The access time is carried over as well: setModified() left it an hour before the
        // modification time, so 18:30:04 gives 17:30:04. Both times are checked before allRows(),
        // since reading the copy may move this one.
        QCOMPARE(QFileInfo(copy()).lastRead(), m_dbTime.addSecs(-3600));
        QCOMPARE(allRows(copy()), yearRows());
    }

    // The box gives the reason in the user's words (here the key of the reason "the file is not there").
    void copyFails_errorBoxAndThePageStillOpens()
    {
        // makeLive() was not called, so there is no database to copy. The failure gets a box but
        // does not keep the user from the download page.
        fer_copia_seguretat(2, shortTexts(), m_boxes.boxes());
        QCOMPARE(m_boxes.shown,
                 QStringList{box(QStringLiteral("error"), QStringLiteral("not_err_copia_seguretat_titol"),
                                 QStringLiteral("not_err_copia_seguretat_text e=err_motiu_no_existeix"))});
        QCOMPARE(m_opened, QList<QUrl>{QUrl(kUrl)});
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))), QStringList());
        // Opening a missing file with SQLite can create an empty one. The failed copy must leave
        // no such database behind, as a later start would take it for the real one.
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList());
    }

    void copyCutShortByAFullDisk_earlierCopyStaysAndNoPartFile()
    {
        // A database of some 400 kB; a process that may write files of 64 kB at most.
        QVERIFY(
            makeDatabase(live(), yearSql() + QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                                            "FROM n WHERE x < 8000) INSERT INTO temps(dia, projecte, "
                                                            "temps) SELECT '1/1/2024', 'Projecte ' || x, '00:10:00' "
                                                            "FROM n;")));
        // Guards the test itself: 256 kB is 262144 bytes, four times the limit of 65536 below.
        // With a database under the limit the copy would succeed and show nothing about a write
        // that is cut short.
        QVERIFY(QFileInfo(live()).size() > qint64(256) * 1024);
        // Made directly, without make_pre_update_copy(), so no version note lies beside it. That
        // is why a single name is expected in Backup at the end.
        QVERIFY(makeDatabase(copy(), yearSql()));
        const QByteArray earlier = readFile(copy());

        // The limit on file size holds for a whole process and its hard value cannot be raised
        // again without privilege, so a child takes it and the test process keeps writing freely.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // By default this signal ends the process at the first write past the limit. Ignored,
            // it lets the write fail with an error, which the copy then has to handle as it would
            // on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(64) * 1024, rlim_t(64) * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            const safety::FileResult result = make_pre_update_copy();
            // Leaves at once, without running destructors or the test framework's ending in the
            // child. The code tells the parent what happened: 0 for a failure with a reason, 1 for
            // an unexpected success, 2 for a failure without a reason.
            _exit(result.ok ? 1 : (result.error.isEmpty() ? 2 : 0));
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // Tells a child that ended by itself from one killed by a signal; WEXITSTATUS has a
        // meaning only in the first case.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);

        // Byte for byte the same, so the new copy was not written over the old one. The next check
        // adds that neither a part file nor a version note was left.
        QCOMPARE(readFile(copy()), earlier);
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))), QStringList{QStringLiteral("backup_temp.db")});
    }

    void restore_runsOncePerProcess()
    {
        makeLive();
        // Differs from the live database on purpose: it has a projectes table with no rows, so a
        // restore that ran in spite of the flag would show in the rows compared below.
        QVERIFY(makeDatabase(copy(), QStringLiteral("CREATE TABLE projectes(id integer primary key, nom text);")));
        variables().bd_temp = false;

        QCOMPARE(restore_step(shortTexts(), m_boxes.boxes()).end, RestoreEnd::NotPending);
        QCOMPARE(allRows(live()), yearRows());
        QVERIFY(QFileInfo::exists(copy()));
    }

    void restore_nothingPending_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("no folder Backup") << false;
        QTest::newRow("no copy in it") << true;
    }

    void restore_nothingPending()
    {
        QFETCH(bool, folder);
        makeLive();
        if (folder) {
            // A year copy may lie in the same folder. It must not be taken for the pre-update
            // copy, which goes by its own fixed name.
            QVERIFY(writeFile(m_db.file(QStringLiteral("Backup/veltrumbd_2024.db")), "a year copy"));
        }
        const QByteArray before = readFile(live());

        QCOMPARE(restore_step(shortTexts(), m_boxes.boxes()).end, RestoreEnd::NoCopy);
        QVERIFY(!variables().bd_temp);
        QCOMPARE(readFile(live()), before);
        QCOMPARE(m_boxes.shown, QStringList());
        QCOMPARE(m_log.messages(), QStringList());
        // The first call used up the one attempt of this process although it found no copy, so the
        // second ends as NotPending and not as NoCopy.
        QCOMPARE(restore_step(shortTexts(), m_boxes.boxes()).end, RestoreEnd::NotPending);
    }

    void restore_pendingCopyOfAnUnchangedDatabase_putBackAndGone()
    {
        makeLive();
        QVERIFY(make_pre_update_copy().ok);
        // The note still names the version that made the copy while the running one is now 99.0.0.
        // Without this difference the unchanged copy would be dropped and not put back.
        updateInstalled();

        const RestoreResult result = restore_step(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RestoreEnd::Restored);
        QVERIFY(bool(result));
        // Put back as a new file: the database's own times are not carried over.
        QVERIFY(QFileInfo(live()).lastModified() != m_dbTime);
        QCOMPARE(allRows(live()), yearRows());
        QVERIFY(!QFileInfo::exists(copy()));
        // The version note goes together with the copy. Left alone, it could be read as belonging
        // to a later copy.
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))), QStringList());
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList{QStringLiteral("veltrumbd.db")});
        QCOMPARE(m_boxes.shown, QStringList());
        QCOMPARE(m_log.messages(), QStringList());
    }

    void restore_noDatabase_theCopyBecomesIt()
    {
        // There is neither a version note nor a database in bd, so nothing has to be kept aside
        // and the copy simply takes the place.
        QVERIFY(makeDatabase(copy(), yearSql()));

        QCOMPARE(restore_step(shortTexts(), m_boxes.boxes()).end, RestoreEnd::Restored);
        QCOMPARE(allRows(live()), yearRows());
        QVERIFY(!QFileInfo::exists(copy()));
    }

    void restore_databaseChangedAfterTheCopy_keptAsideFirst()
    {
        makeLive();
        QVERIFY(make_pre_update_copy().ok);
        // Times recorded after the click, with this version.
        QCOMPARE(sqlite3_or_reason(live(), QStringLiteral("INSERT INTO temps(dia, projecte, temps) "
                                                          "VALUES('2/1/2025', 'Beta', '02:00:00');")),
                 QString());

        // Set after the insertion, which moved the file's time. The archive's entry carries this
        // time, so the listing below can expect exactly 09:15:00.
        QVERIFY(setModified(live(), QDateTime(QDate(2025, 1, 2), QTime(9, 15, 0))));
        updateInstalled();

        const RestoreResult result = restore_step(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RestoreEnd::Kept);
        QVERIFY(bool(result));
        // Kept as the export writes an archive, which the import takes back from the program's menu.
        QCOMPARE(result.kept, QStringLiteral("Backup/veltrumbd_2025-01-02_10-00-00.zip"));
        QCOMPARE(m_boxes.shown,
                 QStringList{box(QStringLiteral("information"), QStringLiteral("not_restaura_copia_titol"),
                                 QStringLiteral("not_restaura_copia_text fitxer=veltrumbd_2025-01-02_10-00-00.zip"))});
        QCOMPARE(m_log.messages(),
                 QStringList{
                     QStringLiteral("INFO - Base de dades desada abans de restaurar la còpia prèvia a l'actualització: "
                                    "Backup/veltrumbd_2025-01-02_10-00-00.zip")});
        QCOMPARE(allRows(live()), yearRows());
        QCOMPARE(zipListing(result.kept), QStringList{QStringLiteral("veltrumbd.db|True|2025-01-02 09:15:00")});
        QVERIFY(unzipMember(result.kept, QStringLiteral("veltrumbd.db"), m_db.file(QStringLiteral("kept.db"))));
        // The closed rows plus the one inserted after the click, which got id 3 in temps. tempdia
        // still has two rows because the insertion touched temps alone.
        const QString newer = QStringLiteral("temps|1|30/12/2024|Alfa|01:30:00\n"
                                             "temps|2|31/12/2024|Àrea|00:45:10\n"
                                             "temps|3|2/1/2025|Beta|02:00:00\n"
                                             "tempdia|1|30/12/2024|01:30:00\n"
                                             "tempdia|2|31/12/2024|00:45:10\n"
                                             "projectes|1|Alfa\n"
                                             "projectes|2|Beta\n"
                                             "projectes|3|Àrea");
        QCOMPARE(allRows(m_db.file(QStringLiteral("kept.db"))), newer);
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))),
                 QStringList{QStringLiteral("veltrumbd_2025-01-02_10-00-00.zip")});

        // The import puts the newer database back.
        QVERIFY(import_database(kLive, result.kept).ok);
        QCOMPARE(allRows(live()), newer);
    }

    // The copy goes back only when an update ran since the click (another version recorded beside it, or none: a
    // copy made by an earlier version), or when the database in use is not sound; otherwise the database stays and
    // the copy, where it differs, is kept as an archive the import takes back.
    void restore_byVersionAndDatabase_data()
    {
        QTest::addColumn<QString>("note");     // "same", "other" or "none"
        QTest::addColumn<QString>("database"); // after the click: "unchanged", "changed" or "unusable"
        // Stored as int so that the enum needs no registration as a Qt meta type; the test
        // converts the result in the same way before comparing.
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("putBack");
        QTest::addColumn<QString>("kept"); // in Backup afterwards, beside nothing else

        const QString live = QStringLiteral("veltrumbd_2025-01-02_10-00-00.zip");
        QTest::newRow("same version, database unchanged") << "same"
                                                          << "unchanged" << int(RestoreEnd::Dropped) << false << "";
        // The prefix tells what was kept: backup_temp_ is the copy that was not restored,
        // veltrumbd_ the database that had to make room for it.
        QTest::newRow("same version, database changed")
            << "same"
            << "changed" << int(RestoreEnd::SetAside) << false << "backup_temp_2025-01-02_10-00-00.zip";
        QTest::newRow("new version") << "other"
                                     << "changed" << int(RestoreEnd::Kept) << true << live;
        // A database that fails the check is kept as a plain .db file, whereas a usable one goes
        // into a .zip archive.
        QTest::newRow("same version, database not usable")
            << "same"
            << "unusable" << int(RestoreEnd::Kept) << true << "veltrumbd_2025-01-02_10-00-00.db";
        QTest::newRow("no recorded version") << "none"
                                             << "changed" << int(RestoreEnd::Kept) << true << live;
    }

    void restore_byVersionAndDatabase()
    {
        QFETCH(QString, note);
        QFETCH(QString, database);
        QFETCH(int, end);
        QFETCH(bool, putBack);
        QFETCH(QString, kept);
        makeLive();
        QVERIFY(make_pre_update_copy().ok);
        if (note == QLatin1String("other")) {
            updateInstalled();
        } else if (note == QLatin1String("none")) {
            QVERIFY(QFile::remove(m_db.file(QStringLiteral("Backup/backup_temp.version"))));
        }
        if (database == QLatin1String("changed")) {
            // The day's work after the click, with this version.
            QCOMPARE(sqlite3_or_reason(live(), QStringLiteral("INSERT INTO temps(dia, projecte, temps) "
                                                              "VALUES('2/1/2025', 'Beta', '02:00:00');")),
                     QString());
        } else if (database == QLatin1String("unusable")) {
            // The file stays readable, but the trigger aborts each insertion into temps. A
            // database that takes no new times counts as unusable, so the copy goes back although
            // the version is the same.
            QCOMPARE(sqlite3_or_reason(live(), QStringLiteral("CREATE TRIGGER no_stop BEFORE INSERT ON temps "
                                                              "BEGIN SELECT RAISE(ABORT, 'no'); END;")),
                     QString());
        }
        // Applies to the unchanged database too: its time is now 09:15 while the copy has 18:30:04
        // of two days before. The row still expects the copy to be dropped, so a different file
        // time alone does not count as a change.
        QVERIFY(setModified(live(), QDateTime(QDate(2025, 1, 2), QTime(9, 15, 0))));
        const QByteArray before = readFile(live());

        const RestoreResult result = restore_step(shortTexts(), m_boxes.boxes());
        QCOMPARE(int(result.end), end);
        QVERIFY2(bool(result), qPrintable(result.error));
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))), kept.isEmpty() ? QStringList() : QStringList{kept});
        // Where the copy went back, the rows and the box are the whole result. The checks after
        // this block hold for a database that stayed in use.
        if (putBack) {
            QCOMPARE(allRows(this->live()), yearRows());
            QCOMPARE(m_boxes.shown,
                     QStringList{box(QStringLiteral("information"), QStringLiteral("not_restaura_copia_titol"),
                                     QStringLiteral("not_restaura_copia_text fitxer=") + kept)});
            return;
        }
        // The database in use stays as it was, and nothing is told.
        QCOMPARE(readFile(this->live()), before);
        QCOMPARE(QFileInfo(this->live()).lastModified(), QDateTime(QDate(2025, 1, 2), QTime(9, 15, 0)));
        QCOMPARE(m_boxes.shown, QStringList());
        if (!kept.isEmpty()) {
            // The copy is the archive's one member under the database's name: the import puts it back.
            QCOMPARE(result.kept, QStringLiteral("Backup/") + kept);
            // The member has the time of the copy, which had it from the database at the click,
            // and not the 09:15:00 of the database in use.
            QCOMPARE(zipListing(result.kept), QStringList{QStringLiteral("veltrumbd.db|True|2024-12-31 18:30:04")});
            QCOMPARE(m_log.messages(),
                     QStringList{QStringLiteral("INFO - Còpia prèvia a l'actualització desada sense restaurar-la: ") +
                                 result.kept});
            QVERIFY(import_database(kLive, result.kept).ok);
            QCOMPARE(allRows(this->live()), yearRows());
        } else {
            QCOMPARE(m_log.messages(), QStringList());
        }
    }

    void restore_databaseHeldByAnotherProgram_nothingReplaced_data()
    {
        QTest::addColumn<QByteArray>("sql");
        // In rollback-journal mode this lock still lets others read, while the exclusive one in
        // the next row shuts readers out as well. The restore has to recognise both.
        QTest::newRow("a writer's open transaction")
            << QByteArray("BEGIN IMMEDIATE; INSERT INTO projectes(nom) VALUES('Seu');");
        QTest::newRow("an exclusive lock") << QByteArray("BEGIN EXCLUSIVE; INSERT INTO projectes(nom) VALUES('Seu');");
    }

    void restore_databaseHeldByAnotherProgram_nothingReplaced()
    {
        // Not a database that changed: another program is writing it, and what it commits must land in it.
        QFETCH(QByteArray, sql);
        makeLive();
        QVERIFY(make_pre_update_copy().ok);
        const QByteArray pending = readFile(copy());
        SqliteLock other(live(), sql);
        // Without the lock in place the restore would run normally, and the case would show
        // nothing about a held database.
        QVERIFY(other.held());

        const RestoreResult result = restore_step(shortTexts(), m_boxes.boxes());
        // Released before the checks, because the next ones read the database. The row Seu found
        // below shows that the other program's transaction was committed into the same file.
        other.release();
        QCOMPARE(result.end, RestoreEnd::Failed);
        QVERIFY(!result);
        QCOMPARE(result.error, QStringLiteral("bd/veltrumbd.db is in use by another program"));
        QCOMPARE(m_boxes.shown, QStringList{box(QStringLiteral("error"), QStringLiteral("not_err_restaura_copia_titol"),
                                                QStringLiteral("not_err_restaura_copia_text e=") + result.error)});
        QCOMPARE(sqlite3_or_reason(live(), QStringLiteral("SELECT nom FROM projectes WHERE nom = 'Seu';")),
                 QStringLiteral("Seu"));
        // The copy waits for the next start.
        QCOMPARE(readFile(copy()), pending);
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))),
                 (QStringList{QStringLiteral("backup_temp.db"), QStringLiteral("backup_temp.version")}));
    }

    void restore_copyNotADatabase_setAsideAndTheDatabaseUntouched()
    {
        makeLive();
        // Begins with the 15 characters of SQLite's file header, followed by 4096 filler bytes. A
        // look at the start alone would take it for a database, so the content has to be read to
        // find the fault.
        QVERIFY(writeFile(copy(), QByteArray("SQLite format 3") + QByteArray(4096, '\x7f')));
        const QByteArray before = readFile(live());

        const RestoreResult result = restore_step(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RestoreEnd::Failed);
        QVERIFY2(
            result.error.endsWith(QLatin1String("; it was set aside as Backup/backup_temp_2025-01-02_10-00-00.db")),
            qPrintable(result.error));
        QCOMPARE(m_boxes.shown, QStringList{box(QStringLiteral("error"), QStringLiteral("not_err_restaura_copia_titol"),
                                                QStringLiteral("not_err_restaura_copia_text e=") + result.error)});
        QCOMPARE(m_log.messages(),
                 QStringList{QStringLiteral("ERROR - Error en restaurar la còpia prèvia a l'actualització: ") +
                             result.error});
        QCOMPARE(readFile(live()), before);
        // Set aside under another name, the bad copy is not found again at the next start, which
        // would otherwise fail on it in the same way.
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))),
                 QStringList{QStringLiteral("backup_temp_2025-01-02_10-00-00.db")});
    }

    void restore_copyWithDamageTheCheckFinds_setAsideAndTheDatabaseUntouched()
    {
        makeLive();
        makeDamagedCellDatabase(copy());
        const QByteArray before = readFile(live());

        const RestoreResult result = restore_step(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RestoreEnd::Failed);
        // The wording and the numbers come from SQLite's own check on the file
        // makeDamagedCellDatabase() builds, so a change to that file or another SQLite release can
        // alter this text.
        QVERIFY2(result.error.contains(QLatin1String("damaged: On tree page 13 cell 0: Offset 5000 out of range")),
                 qPrintable(result.error));
        QCOMPARE(readFile(live()), before);
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))),
                 QStringList{QStringLiteral("backup_temp_2025-01-02_10-00-00.db")});
    }

    void restore_swapFails_theCopyStaysForTheNextStart()
    {
        makeLive();
        QVERIFY(make_pre_update_copy().ok);
        updateInstalled();
        // Has to come before the folder is locked, since SQLite creates a journal file beside the
        // database when it writes. It also makes the database differ from the copy.
        QCOMPARE(sqlite3_or_reason(live(), QStringLiteral("INSERT INTO projectes(nom) VALUES('Nou');")), QString());
        const QByteArray before = readFile(live());
        const QByteArray pending = readFile(copy());
        {
            // The block ends the lock before the checks and the clean-up. Under it no file can be
            // created or renamed in bd, so the swap has to fail.
            const Immutable lock(m_db.file(QStringLiteral("bd")));
            if (!lock.set) {
                QSKIP("chattr +i is not available here (it needs root on a file system with attributes)");
            }
            const RestoreResult result = restore_step(shortTexts(), m_boxes.boxes());
            QCOMPARE(result.end, RestoreEnd::Failed);
        }
        QCOMPARE(readFile(live()), before);
        QCOMPARE(readFile(copy()), pending);
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList{QStringLiteral("veltrumbd.db")});
        // Nothing kept aside stays that would change with the database still in use.
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))),
                 (QStringList{QStringLiteral("backup_temp.db"), QStringLiteral("backup_temp.version")}));
        QCOMPARE(m_boxes.shown.size(), 1);
        // The rest of the text is the reason the system gives, so the kind and the title are
        // compared and the end is left open.
        QVERIFY(m_boxes.shown.first().startsWith(QLatin1String("error|not_err_restaura_copia_titol|")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the code moc makes for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestPreUpdateCopy)
#include "tst_pre_update_copy.moc"
