// The year-end rollover on real files with a set clock and scripted answers: reading the stored year, when the
// start-of-year check asks, every way the rollover ends, the year copies it leaves, and config.ini after it.

#include "db_fixture.h"
#include "safety/rollover.h"

#include "shell/failure_text.h"

#include "db/db_manager.h"
#include "safety_support.h"
#include "shell/clock.h"

#include <QDateTime>
#include <QScopeGuard>

using namespace safety_test;

namespace {

const QString kLive = QStringLiteral("bd/veltrumbd.db");
// The title of the questions and the information boxes. Failures have a title of their own,
// not_err_canvi_any_titol, so the two kinds cannot be mixed up in the comparisons.
const QString kTitle = QStringLiteral("not_canvi_any_titol");

// Puts kind, title and text together as ScriptedBoxes records them, for example question|T|X.
// Comparing whole lists of these also checks the order of the boxes.
QString box(const QString &kind, const QString &title, const QString &text)
{
    return kind + QLatin1Char('|') + title + QLatin1Char('|') + text;
}

// config.ini as installed with the stored year, rewritten or not.
QByteArray configWithYear(const QString &year)
{
    // Serves both to write the file and to compare it afterwards, so an untouched config.ini has
    // to match byte for byte.
    return config_ini({{QStringLiteral("any_actual"), year}});
}

QByteArray rewrittenConfig(const QString &year)
{
    // The complete text the program writes back, with a blank line at its end. Comparing all of it
    // shows that the other settings survive when the year is changed.
    return "[General]\n"
           "debug = False\n"
           "urlact = https://veltrum.example.com/\n"
           "urlver = http://127.0.0.1:9/version\n"
           "segons_autoestop = 300\n"
           "language = ca_ES\n"
           "any_actual = " +
           year.toUtf8() + "\n\n";
}

// What allRows() gives once temps and tempdia are empty: they add no lines, and the projects stay
// with their ids.
const QString kClearedRows = QStringLiteral("projectes|1|Alfa\nprojectes|2|Beta\nprojectes|3|Àrea");

} // namespace

class TestRollover : public QObject
{
    Q_OBJECT

  private:
    DbFixture m_db;
    ScriptedBoxes m_boxes;
    // Two days before the clock of init(), so the year copy's time shows whether it came from the
    // database or from the moment of copying.
    const QDateTime m_dbTime{QDate(2024, 12, 31), QTime(18, 30, 4)};

    QString live() const { return m_db.file(kLive); }

    // The closed year's database and config.ini with the stored year.
    void setUpYear(const QString &stored)
    {
        QVERIFY(makeDatabase(live(), yearSql()));
        // After the database is made, since writing it would move the time that the year copy is
        // later expected to carry.
        QVERIFY(setModified(live(), m_dbTime));
        QVERIFY(writeFile(m_db.file(QStringLiteral("config.ini")), configWithYear(stored)));
        // The year is held twice, in config.ini and in this run-time variable. Nothing here loads
        // the file into the variable, so both are set and verifyUnchanged() checks both.
        variables().any_actual = stored;
    }

    // Nothing of the rollover happened: rows, stored year and run-time year as set up.
    void verifyUnchanged(const QString &stored)
    {
        QCOMPARE(allRows(live()), yearRows());
        QCOMPARE(readFile(m_db.file(QStringLiteral("config.ini"))), configWithYear(stored));
        // The variable is an optional, and QCOMPARE wants the same type on both sides. An empty
        // string is a value here and differs from no value.
        QCOMPARE(variables().any_actual, std::optional<QString>(stored));
    }

  private slots:
    void initTestCase() { m_db.start_run(); }

    void init()
    {
        m_db.start_case();
        variables().crea = true;
        // New boxes have no answers waiting, and a question then counts as refused. The cases that
        // expect a no rely on that and set nothing.
        m_boxes = ScriptedBoxes();
        // Makes 2025 both the year to be opened and the year get_any_actual() falls back on when
        // config.ini gives none.
        Clock::setNow(QDateTime(QDate(2025, 1, 2), QTime(10, 0, 0)));
    }

    void cleanup()
    {
        // The clock is global to the process, so it is put back after each case, also when a check
        // failed.
        Clock::reset();
        m_db.end_case();
    }

    // The rows that expect 2025 are those where no usable year is found and the clock's year is
    // returned. Every usable value differs from 2025, so the two ways cannot be confused.
    void getAnyActual_data()
    {
        QTest::addColumn<QByteArray>("config"); // "-" for no file
        QTest::addColumn<int>("year");

        QTest::newRow("a year") << QByteArray("[General]\nany_actual = 2024\n") << 2024;
        QTest::newRow("blanks around it") << QByteArray("[General]\nany_actual :   2023   \n") << 2023;
        QTest::newRow("key in capitals") << QByteArray("[General]\nANY_ACTUAL = 2022\n") << 2022;
        // A year in the future is returned as stored and not cut down to the clock's. The clock
        // set back behind the stored year is a case of its own further down.
        QTest::newRow("later than the clock") << QByteArray("[General]\nany_actual = 2031\n") << 2031;
        QTest::newRow("empty") << QByteArray("[General]\nany_actual =\n") << 2025;
        QTest::newRow("words") << QByteArray("[General]\nany_actual = dos mil\n") << 2025;
        // A number with a decimal part is refused, not cut to 2024, so the fallback 2025 is
        // expected.
        QTest::newRow("not whole") << QByteArray("[General]\nany_actual = 2024.0\n") << 2025;
        // One leading sign is accepted. The rows after it mark the limits: a sign alone, two
        // signs, or a sign behind the digits make the value unusable.
        QTest::newRow("with a sign") << QByteArray("[General]\nany_actual = +2024\n") << 2024;
        QTest::newRow("a lone sign") << QByteArray("[General]\nany_actual = +\n") << 2025;
        QTest::newRow("two signs") << QByteArray("[General]\nany_actual = --2024\n") << 2025;
        QTest::newRow("a sign after") << QByteArray("[General]\nany_actual = 2024-\n") << 2025;
        QTest::newRow("a blank inside") << QByteArray("[General]\nany_actual = 20 24\n") << 2025;
        // Digits outside ASCII are not read as a year, even where a Unicode-aware test would call
        // them digits.
        QTest::newRow("digits of another script")
            << QByteArray("[General]\nany_actual = \xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4\n") << 2025;
        QTest::newRow("hexadecimal") << QByteArray("[General]\nany_actual = 0x7e8\n") << 2025;
        QTest::newRow("a lone percent") << QByteArray("[General]\nany_actual = 20%24\n") << 2025;
        QTest::newRow("key missing") << QByteArray("[General]\nlanguage = ca_ES\n") << 2025;
        QTest::newRow("section missing") << QByteArray("[Other]\nany_actual = 2020\n") << 2025;
        // A key before the first section makes the file malformed as a whole. The section that
        // follows does not help, and the 2020 is not picked up.
        QTest::newRow("malformed file") << QByteArray("any_actual = 2020\n[General]\n") << 2025;
        QTest::newRow("no file") << QByteArray("-") << 2025;
    }

    void getAnyActual()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, year);
        // The dash is a marker of the table and not a file content: that row leaves config.ini out
        // altogether.
        if (config != "-") {
            QVERIFY(writeFile(m_db.file(QStringLiteral("config.ini")), config));
        }
        QCOMPARE(get_any_actual(), year);
    }

    void checkYear_nothingToClose_noQuestion_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("equal years") << QStringLiteral("2025");
        // An empty year gives the clock's year when read, here 2025, so it equals the current one
        // and there is nothing to close.
        QTest::newRow("empty value") << QString();
    }

    void checkYear_nothingToClose_noQuestion()
    {
        QFETCH(QString, stored);
        setUpYear(stored);

        QCOMPARE(check_year(shortTexts(), m_boxes.boxes()).end, RolloverEnd::SameYear);
        QCOMPARE(m_boxes.shown, QStringList());
        verifyUnchanged(stored);
    }

    void checkYear_keyRemovedFromTheFile_noQuestion()
    {
        setUpYear(QStringLiteral("2024"));
        // Replaces the file setUpYear() wrote, while the run-time variable still says 2024. That
        // both calls find the same year shows that the decision rests on the file.
        QVERIFY(writeFile(m_db.file(QStringLiteral("config.ini")), config_ini({{QStringLiteral("any_actual"), {}}})));

        QCOMPARE(check_year(shortTexts(), m_boxes.boxes()).end, RolloverEnd::SameYear);
        QCOMPARE(canvi_any(shortTexts(), m_boxes.boxes()).end, RolloverEnd::SameYear);
        // One box for two calls: the check at the start stays silent, and the rollover chosen from
        // the menu tells the user that there is nothing to close.
        QCOMPARE(m_boxes.shown,
                 QStringList{box(QStringLiteral("information"), kTitle, QStringLiteral("not_canvi_any2_text"))});
        QCOMPARE(readFile(m_db.file(QStringLiteral("config.ini"))), config_ini({{QStringLiteral("any_actual"), {}}}));
    }

    void checkYear_no_nothingChanges()
    {
        setUpYear(QStringLiteral("2024"));

        // No answer is scripted, so the first question is refused and the second is not reached.
        // The question shows the year of the clock first and the stored one after it.
        QCOMPARE(check_year(shortTexts(), m_boxes.boxes()).end, RolloverEnd::Declined);
        QCOMPARE(m_boxes.shown, QStringList{box(QStringLiteral("question"), kTitle,
                                                QStringLiteral("not_canvi_any_text any_actual=2025 any_guardat=2024 "
                                                               "not_canvi_any_pergunta"))});
        verifyUnchanged(QStringLiteral("2024"));
        // A relative path, looked up in the working directory of the case. Declining must not even
        // create the folder for the copies.
        QVERIFY(!QFileInfo::exists(QStringLiteral("Backup")));
    }

    void checkYear_questionTextIsTakenAsItStands()
    {
        setUpYear(QStringLiteral("2024"));
        QHash<QString, QString> texts;
        const TextTable base = shortTexts();
        for (const QString &key : base.keys()) {
            // Copied key by key into a hash, because single texts have to be replaced before a new
            // table is made from it.
            texts.insert(key, base[key]);
        }
        texts.insert(QStringLiteral("not_canvi_any_text"), QStringLiteral("Hours of {any_guardat}, now {any_actual}."));
        texts.insert(QStringLiteral("not_canvi_any_pergunta"), QStringLiteral("Close {any_guardat}?"));

        check_year(TextTable(texts), m_boxes.boxes());
        // The placeholders of the first text are filled with 2024 and 2025, but the closing
        // question is added after that as it stands, so its {any_guardat} stays in the box.
        QCOMPARE(m_boxes.shown, QStringList{box(QStringLiteral("question"), kTitle,
                                                QStringLiteral("Hours of 2024, now 2025. Close {any_guardat}?"))});
    }

    void yesThenNo_nothingChanges()
    {
        setUpYear(QStringLiteral("2024"));
        // The answers are used in order: yes to the question of check_year(), no to the second
        // one, which canvi_any() asks before it touches a file.
        m_boxes.answers = {true, false};

        QCOMPARE(check_year(shortTexts(), m_boxes.boxes()).end, RolloverEnd::Declined);
        QCOMPARE(m_boxes.shown.size(), 2);
        QCOMPARE(m_boxes.shown.at(1), box(QStringLiteral("question"), kTitle,
                                          QStringLiteral("not_canvi_any2_pergunta any_guardat=2024 any_actual=2025")));
        verifyUnchanged(QStringLiteral("2024"));
        QVERIFY(!QFileInfo::exists(QStringLiteral("Backup")));
    }

    void sameYear_fromTheMenu_toldAndNothingWritten()
    {
        setUpYear(QStringLiteral("2025"));

        // Called directly, as from the menu, it answers with an information box where check_year()
        // in the same state shows none.
        QCOMPARE(canvi_any(shortTexts(), m_boxes.boxes()).end, RolloverEnd::SameYear);
        QCOMPARE(m_boxes.shown,
                 QStringList{box(QStringLiteral("information"), kTitle, QStringLiteral("not_canvi_any2_text"))});
        verifyUnchanged(QStringLiteral("2025"));
    }

    void completed_copyClearedAndYearRecorded()
    {
        setUpYear(QStringLiteral("2024"));
        m_boxes.answers = {true, true};

        const RolloverResult result = check_year(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RolloverEnd::Done);
        QVERIFY(bool(result));
        // Two questions, then three messages. The one that names the copy comes after the clearing
        // has succeeded: when the clearing fails, the error follows the question at once and the
        // copy is not mentioned.
        QCOMPARE(m_boxes.shown,
                 QStringList({box(QStringLiteral("question"), kTitle,
                                  QStringLiteral("not_canvi_any_text any_actual=2025 any_guardat=2024 "
                                                 "not_canvi_any_pergunta")),
                              box(QStringLiteral("question"), kTitle,
                                  QStringLiteral("not_canvi_any2_pergunta any_guardat=2024 any_actual=2025")),
                              box(QStringLiteral("information"), kTitle,
                                  QStringLiteral("not_canvi_any3_text backup_filename=veltrumbd_2024.db")),
                              box(QStringLiteral("information"), kTitle, QStringLiteral("not_canvi_any4_text")),
                              box(QStringLiteral("information"), kTitle,
                                  QStringLiteral("not_canvi_any5_text any_actual=2025"))}));

        QCOMPARE(allRows(live()), kClearedRows);
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))), QStringList{QStringLiteral("veltrumbd_2024.db")});
        const QString copy = m_db.file(QStringLiteral("Backup/veltrumbd_2024.db"));
        // Times first: reading the copy changes its access time.
        QCOMPARE(QFileInfo(copy).lastModified(), m_dbTime);
        // setModified() set the access time an hour before the modification time, so 17:30:04 is
        // expected on the copy as well.
        QCOMPARE(QFileInfo(copy).lastRead(), m_dbTime.addSecs(-3600));
        QCOMPARE(allRows(copy), yearRows());
        QCOMPARE(readFile(m_db.file(QStringLiteral("config.ini"))), rewrittenConfig(QStringLiteral("2025")));
        QCOMPARE(variables().any_actual, std::optional<QString>(QStringLiteral("2025")));
        // The single name shows that neither a journal nor a temporary file was left beside the
        // database.
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList{QStringLiteral("veltrumbd.db")});

        // Closed: the next start asks nothing.
        m_boxes.shown.clear();
        // config.ini now says 2025, the same as the clock. The list was emptied just before, so a
        // question asked again would be seen.
        QCOMPARE(check_year(shortTexts(), m_boxes.boxes()).end, RolloverEnd::SameYear);
        QCOMPARE(m_boxes.shown, QStringList());
    }

    void secondRolloverForTheSameYear_neverOverwritesTheFirstCopy()
    {
        setUpYear(QStringLiteral("2024"));
        // Takes the name the copy would normally get. Its content is no database, so any
        // overwriting shows in the bytes compared below.
        QVERIFY(writeFile(m_db.file(QStringLiteral("Backup/veltrumbd_2024.db")), "the first year copy"));
        // One answer is enough when canvi_any() is called directly, since the first question
        // belongs to check_year().
        m_boxes.answers = {true};

        const RolloverResult result = canvi_any(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RolloverEnd::Done);
        QVERIFY(bool(result));
        // With veltrumbd_2024.db taken, a number goes before the extension and counting starts at
        // 2. The result and the box both name the file that was really written.
        QCOMPARE(result.copy, QStringLiteral("Backup/veltrumbd_2024_2.db"));
        QCOMPARE(m_boxes.shown.at(1), box(QStringLiteral("information"), kTitle,
                                          QStringLiteral("not_canvi_any3_text backup_filename=veltrumbd_2024_2.db")));
        QCOMPARE(readFile(m_db.file(QStringLiteral("Backup/veltrumbd_2024.db"))), QByteArray("the first year copy"));
        QCOMPARE(allRows(m_db.file(QStringLiteral("Backup/veltrumbd_2024_2.db"))), yearRows());
        QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))),
                 QStringList({QStringLiteral("veltrumbd_2024.db"), QStringLiteral("veltrumbd_2024_2.db")}));
    }

    void clockSetBack_copyNamedAfterTheStoredYear()
    {
        // The stored year lies after the clock's 2025. The years count as different in this
        // direction too, so the question is asked.
        setUpYear(QStringLiteral("2026"));
        m_boxes.answers = {true, true};

        QCOMPARE(check_year(shortTexts(), m_boxes.boxes()).end, RolloverEnd::Done);
        QCOMPARE(m_boxes.shown.first(), box(QStringLiteral("question"), kTitle,
                                            QStringLiteral("not_canvi_any_text any_actual=2025 any_guardat=2026 "
                                                           "not_canvi_any_pergunta")));
        // The copy has the name of the year being closed, 2026, while config.ini gets the year of
        // the clock, 2025.
        QCOMPARE(allRows(m_db.file(QStringLiteral("Backup/veltrumbd_2026.db"))), yearRows());
        QCOMPARE(readFile(m_db.file(QStringLiteral("config.ini"))), rewrittenConfig(QStringLiteral("2025")));
    }

    // Records of several years: the closed year's copy keeps the closed year's rows, the live database the rows of
    // the year being opened and later (sessions recorded before the year was closed), in both tables.
    void rowsOfTheNewYearStayLive_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("copyIds"); // "temps ids / tempdia ids" kept in the year copy, "-" for none
        QTest::addColumn<QString>("liveIds"); // and in the live database

        // The clock says 2/1/2025.
        QTest::newRow("the year before the clock") << "2024"
                                                   << "1,5,6 / 1"
                                                   << "2,3,4 / 2,3";
        // The split follows the year being opened and not the stored one. Row 1 from 2024 goes
        // into the copy named 2023, though its date is later than that year.
        QTest::newRow("a year left unclosed in between") << "2023"
                                                         << "1,5,6 / 1"
                                                         << "2,3,4 / 2,3";
        // With the stored year after the clock's, nothing is held back: the copy keeps the rows of
        // both tables whole, even those of 2025 and 2026, and the live tables end up empty.
        QTest::newRow("clock set back behind the stored year") << "2026"
                                                               << "1,2,3,4,5,6 / 1,2,3"
                                                               << "- / -";
    }

    void rowsOfTheNewYearStayLive()
    {
        QFETCH(QString, stored);
        QFETCH(QString, copyIds);
        QFETCH(QString, liveIds);
        // Has the same day once as 2/1/2025 and once as 02/01/2025, so both spellings have to be
        // read as a date. The unreadable day and the NULL stand in temps alone.
        QVERIFY(makeDatabase(
            live(), QStringLiteral(
                        "CREATE TABLE temps(id integer PRIMARY KEY, dia text, projecte text, temps text);"
                        "CREATE TABLE tempdia(id integer PRIMARY KEY, dia text, temps text);"
                        "CREATE TABLE projectes(id integer PRIMARY KEY, nom text);"
                        "INSERT INTO projectes(nom) VALUES('Alfa');"
                        "INSERT INTO temps(dia, projecte, temps) VALUES('31/12/2024', 'Alfa', '01:00:00'), "
                        "('2/1/2025', 'Alfa', '00:30:00'), ('02/01/2025', 'Alfa', '00:10:00'), "
                        "('3/1/2026', 'Alfa', '00:05:00'), ('ahir', 'Alfa', '00:01:00'), (NULL, 'Alfa', '00:02:00');"
                        "INSERT INTO tempdia(dia, temps) VALUES('31/12/2024', '01:00:00'), ('2/1/2025', '00:40:00'), "
                        "('3/1/2026', '00:05:00');")));
        QVERIFY(setModified(live(), m_dbTime));
        QVERIFY(writeFile(m_db.file(QStringLiteral("config.ini")), configWithYear(stored)));
        m_boxes.answers = {true};

        const RolloverResult result = canvi_any(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RolloverEnd::Done);
        const auto ids = [](const QString &file) {
            // Each query gives one line, and the line feed between them becomes a slash: 1,5,6 and
            // 1 turn into 1,5,6 / 1. Over no rows group_concat gives NULL, which coalesce replaces
            // with a dash.
            return sqlite3_or_reason(file, QStringLiteral("SELECT coalesce(group_concat(id), '-') FROM temps;"
                                                          "SELECT coalesce(group_concat(id), '-') FROM tempdia;"))
                .replace(QLatin1Char('\n'), QLatin1String(" / "));
        };
        const QString copy = m_db.file(QStringLiteral("Backup/veltrumbd_") + stored + QStringLiteral(".db"));
        QCOMPARE(ids(copy), copyIds);
        QCOMPARE(ids(live()), liveIds);
        // The copy keeps the database's time, and both keep every project.
        QCOMPARE(QFileInfo(copy).lastModified(), m_dbTime);
        // The rows are shared out between the two files, but the projects are not: both need the
        // full list.
        QCOMPARE(sqlite3_or_reason(copy, QStringLiteral("SELECT nom FROM projectes")), QStringLiteral("Alfa"));
        QCOMPARE(sqlite3_or_reason(live(), QStringLiteral("SELECT nom FROM projectes")), QStringLiteral("Alfa"));
        QCOMPARE(readFile(m_db.file(QStringLiteral("config.ini"))), rewrittenConfig(QStringLiteral("2025")));
    }

    void copyFails_nothingDeleted_data()
    {
        QTest::addColumn<bool>("database");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown"); // the key of the reason the box gives in the user's words

        QTest::newRow("no database file yet")
            << false << QDir::toNativeSeparators(QStringLiteral("bd/veltrumbd.db")) + QStringLiteral(": no such file")
            << "err_motiu_no_existeix";
        // A file with the folder's name stops the folder from being created. The system's own
        // reason follows the colon, so the test compares the start of the error and leaves the
        // rest open.
        QTest::newRow("Backup is a file")
            << true << QStringLiteral("the folder Backup cannot be created: ") << "err_motiu_no_carpeta";
    }

    void copyFails_nothingDeleted()
    {
        QFETCH(bool, database);
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        // setUpYear() cannot be used, as it would make the database. The folder still has to
        // exist, for the check that no empty database was created in it.
        QVERIFY(QDir().mkpath(QStringLiteral("bd")));
        QVERIFY(writeFile(m_db.file(QStringLiteral("config.ini")), configWithYear(QStringLiteral("2024"))));
        variables().any_actual = QStringLiteral("2024");
        if (database) {
            QVERIFY(makeDatabase(live(), yearSql()));
            QVERIFY(writeFile(m_db.file(QStringLiteral("Backup")), "a file where the folder goes"));
        }
        m_boxes.answers = {true};

        const RolloverResult result = canvi_any(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RolloverEnd::CopyFailed);
        QVERIFY(!result);
        // The result keeps the technical reason with the path, while the box below shows the key
        // of a reason in the user's words.
        QVERIFY2(result.error.startsWith(reason), qPrintable(result.error));
        QCOMPARE(m_boxes.shown.size(), 2);
        QCOMPARE(m_boxes.shown.at(1), box(QStringLiteral("error"), QStringLiteral("not_err_canvi_any_titol"),
                                          QStringLiteral("not_err_canvi_any_text e=") + shown));
        QCOMPARE(readFile(m_db.file(QStringLiteral("config.ini"))), configWithYear(QStringLiteral("2024")));
        QCOMPARE(variables().any_actual, std::optional<QString>(QStringLiteral("2024")));
        if (database) {
            QCOMPARE(allRows(live()), yearRows());
        } else {
            // The failed copy made no database, and the folder of the copies is there.
            QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList());
            QCOMPARE(entries(m_db.file(QStringLiteral("Backup"))), QStringList());
            QVERIFY(QFileInfo(QStringLiteral("Backup")).isDir());
        }
    }

    void clearingFails_rolledBackAndTheCopyStays()
    {
        setUpYear(QStringLiteral("2024"));
        // Another program reads the database in an open transaction: the deletions can be made, but the commit
        // cannot have the file to itself.
        SqliteLock holder(live(), "BEGIN;\nSELECT count(*) FROM temps;");
        // The case depends on a reader being inside its transaction, so the test stops here if the
        // lock was not obtained.
        QVERIFY(holder.held());
        m_boxes.answers = {true};
        // The program's wait for the lock would only be waited out: a moment does.
        Connexio::set_lock_wait_ms(200);
        // The waiting time is shared by the connections of the process. The guard puts it back on
        // any return, or the later cases would give up after 200 ms.
        const auto restore = qScopeGuard([] { Connexio::set_lock_wait_ms(kBusyTimeoutMs); });

        const RolloverResult result = canvi_any(shortTexts(), m_boxes.boxes());

        // The other program's transaction ends before the files are examined. canvi_any() has
        // returned by then, so this can no longer let its commit through.
        QVERIFY(holder.release());

        QCOMPARE(result.end, RolloverEnd::ClearFailed);
        QCOMPARE(m_boxes.shown,
                 QStringList({box(QStringLiteral("question"), kTitle,
                                  QStringLiteral("not_canvi_any2_pergunta any_guardat=2024 any_actual=2025")),
                              box(QStringLiteral("error"), QStringLiteral("not_err_canvi_any_titol"),
                                  QStringLiteral("not_err_canvi_any_text2 e=err_motiu_en_us"))}));
        // The deletions were made inside the transaction and then undone, so the rows and both
        // records of the year are as before.
        verifyUnchanged(QStringLiteral("2024"));
        // The copy was finished before the clearing began and is not taken back when that fails,
        // so a complete year copy stays in Backup.
        QCOMPARE(allRows(m_db.file(QStringLiteral("Backup/veltrumbd_2024.db"))), yearRows());
        QCOMPARE(entries(m_db.file(QStringLiteral("bd"))), QStringList{QStringLiteral("veltrumbd.db")});
    }

    void clearingRefusedByATrigger_bothTablesKeepEveryRow_data()
    {
        QTest::addColumn<QString>("table");
        // The deletion from temps comes first, so here nothing has been deleted when the trigger
        // stops it.
        QTest::newRow("the first deletion refused") << QStringLiteral("temps");
        // The first deletion has been made by then: only one transaction for both brings its rows back.
        QTest::newRow("the second deletion refused") << QStringLiteral("tempdia");
    }

    void clearingRefusedByATrigger_bothTablesKeepEveryRow()
    {
        QFETCH(QString, table);
        setUpYear(QStringLiteral("2024"));
        // RAISE(ABORT) undoes the refused statement but leaves the transaction open. The rows
        // deleted from the other table return only because the program rolls the whole transaction
        // back.
        QCOMPARE(sqlite3_or_reason(live(), QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON %1 "
                                                          "BEGIN SELECT RAISE(ABORT, 'kept by a trigger'); END;")
                                               .arg(table)),
                 QString());
        QVERIFY(setModified(live(), m_dbTime));
        m_boxes.answers = {true};

        const RolloverResult result = canvi_any(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RolloverEnd::ClearFailed);
        // The trigger's own message reaches the box unchanged, as there is no text key for it; a
        // lock, in the case before, is shown as err_motiu_en_us.
        QCOMPARE(m_boxes.shown,
                 QStringList({box(QStringLiteral("question"), kTitle,
                                  QStringLiteral("not_canvi_any2_pergunta any_guardat=2024 any_actual=2025")),
                              box(QStringLiteral("error"), QStringLiteral("not_err_canvi_any_titol"),
                                  QStringLiteral("not_err_canvi_any_text2 e=kept by a trigger"))}));
        verifyUnchanged(QStringLiteral("2024"));
        QCOMPARE(allRows(m_db.file(QStringLiteral("Backup/veltrumbd_2024.db"))), yearRows());
    }

    void heldByAnotherProgram_nothingCopiedNothingCleared()
    {
        // What the other program commits would be cleared without being in the year copy.
        setUpYear(QStringLiteral("2024"));
        // BEGIN IMMEDIATE takes the write lock at once, and the insertion is still uncommitted
        // while the rollover runs. A copy made now would not contain it.
        SqliteLock other(live(), "BEGIN IMMEDIATE; INSERT INTO projectes(nom) VALUES('Seu');");
        QVERIFY(other.held());
        m_boxes.answers = {true};

        const RolloverResult result = canvi_any(shortTexts(), m_boxes.boxes());
        // Ends the other program's transaction so that its result can be read. The new project is
        // then found in the database.
        other.release();
        QCOMPARE(result.end, RolloverEnd::CopyFailed);
        QCOMPARE(m_boxes.shown,
                 QStringList({box(QStringLiteral("question"), kTitle,
                                  QStringLiteral("not_canvi_any2_pergunta any_guardat=2024 any_actual=2025")),
                              box(QStringLiteral("error"), QStringLiteral("not_err_canvi_any_titol"),
                                  QStringLiteral("not_err_canvi_any_text e=%1 is in use by another program")
                                      .arg(QDir::toNativeSeparators(QStringLiteral("bd/veltrumbd.db"))))}));
        // The closed year has two rows in each table and three projects, so the other program's
        // project gets id 4. Both counts still being 2 shows that nothing was cleared.
        QCOMPARE(sqlite3_or_reason(live(), QStringLiteral("SELECT count(*) FROM temps; SELECT count(*) FROM tempdia;"
                                                          "SELECT nom FROM projectes WHERE id = 4;")),
                 QStringLiteral("2\n2\nSeu"));
        QCOMPARE(readFile(m_db.file(QStringLiteral("config.ini"))), configWithYear(QStringLiteral("2024")));
        // The lock is noticed before the folder for the copies is made, unlike a missing database,
        // where the empty folder stays.
        QVERIFY(!QFileInfo::exists(QStringLiteral("Backup")));
    }

    void yearCannotBeRecorded_toldAfterTheClearing()
    {
        setUpYear(QStringLiteral("2024"));
        // Made beforehand because the locked working directory would not take a new folder.
        // Without it the copy would fail first, and the recording of the year would not be
        // reached.
        QVERIFY(QDir().mkpath(QStringLiteral("Backup")));
        // The working directory takes no new file, so config.ini cannot be rewritten; bd and Backup can be written.
        struct Immutable {
            QString path;
            bool set = false;
            ~Immutable()
            {
                if (set) {
                    run(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
                }
            }
        } lock{m_db.work().path()};
        // Set once the object exists, so its destructor takes the attribute off on every way out
        // from here, the skip included. Otherwise the working directory could not be cleaned up.
        lock.set = run(QStringLiteral("chattr"), {QStringLiteral("+i"), m_db.work().path()}).exitCode == 0;
        if (!lock.set) {
            QSKIP("chattr +i is not available here (it needs root on a file system with attributes)");
        }
        m_boxes.answers = {true};

        const RolloverResult result = canvi_any(shortTexts(), m_boxes.boxes());
        QCOMPARE(result.end, RolloverEnd::YearNotRecorded);
        QVERIFY(!result);
        QVERIFY(!result.error.isEmpty());
        // The copy and the clearing are reported as done, and the error takes the place of the
        // last message. Its third text tells this end apart from a failed copy or a failed
        // clearing.
        QCOMPARE(m_boxes.shown,
                 QStringList(
                     {box(QStringLiteral("question"), kTitle,
                          QStringLiteral("not_canvi_any2_pergunta any_guardat=2024 any_actual=2025")),
                      box(QStringLiteral("information"), kTitle,
                          QStringLiteral("not_canvi_any3_text backup_filename=veltrumbd_2024.db")),
                      box(QStringLiteral("information"), kTitle, QStringLiteral("not_canvi_any4_text")),
                      box(QStringLiteral("error"), QStringLiteral("not_err_canvi_any_titol"),
                          QStringLiteral("not_err_canvi_any_text3 e=") + failure_text(shortTexts(), result.error))}));
        QCOMPARE(allRows(live()), kClearedRows);
        QCOMPARE(allRows(m_db.file(QStringLiteral("Backup/veltrumbd_2024.db"))), yearRows());
        QCOMPARE(readFile(m_db.file(QStringLiteral("config.ini"))), configWithYear(QStringLiteral("2024")));
        // The run-time year has moved on to 2025 although config.ini still says 2024: the rows are
        // already cleared, so the running program works in the new year.
        QCOMPARE(variables().any_actual, std::optional<QString>(QStringLiteral("2025")));
    }

    void faultyTextTable_nothingDone()
    {
        setUpYear(QStringLiteral("2024"));
        QHash<QString, QString> texts;
        const TextTable base = shortTexts();
        for (const QString &key : base.keys()) {
            texts.insert(key, base[key]);
        }
        // This is the text of the last message. Its absence is noticed before the first question,
        // so a rollover cannot stop halfway with the rows cleared and nothing to show.
        texts.remove(QStringLiteral("not_canvi_any5_text"));
        m_boxes.answers = {true};

        QCOMPARE(canvi_any(TextTable(texts), m_boxes.boxes()).end, RolloverEnd::NotStarted);
        // Not even the question appears, and the scripted yes is left unused.
        QCOMPARE(m_boxes.shown, QStringList());
        verifyUnchanged(QStringLiteral("2024"));
    }
};

// Needs no display, as the boxes are scripted and a QCoreApplication is enough. The include below
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRollover)
#include "tst_rollover.moc"
