// The main window's database commands and start-up steps, against real files: the archive export and import, the
// year-end rollover, the new-version notice with its pre-update copy, and the order of the start-up steps.

#include "main_window_fixture.h"
#include "sqlite_tool.h"

#include "safety/backup.h"
#include "shell/variables.h"
#include "tracking/autocomplete_combobox.h"
#include "tracking/checkpoint.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

void run_session(Toplevel1 *w, const QString &project, double seconds)
{
    w->projectes->setText(project);
    w->select_combobox();
    w->onclick_btn_start();
    w->_update_labels(seconds);
}

// What an independent reader sees in an archive: "name|size" per member.
QStringList zip_members(const QString &archive)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                            "print(i.filename, i.compress_type == zipfile.ZIP_DEFLATED, sep='|')"),
             archive});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        return {QStringLiteral("unreadable: ") + QString::fromUtf8(p.readAllStandardError())};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
}

QStringList kinds(const QList<ScriptedDialogs::Shown> &shown)
{
    QStringList k;
    for (const auto &s : shown) {
        k.append(s.kind);
    }
    return k;
}

} // namespace

class TestUiDatabase : public QObject
{
    Q_OBJECT

  private slots:
    void exportWritesTheArchiveWithItsExtension();
    void exportFailureIsToldInABox();
    void exportOverAnOwnFileIsRefused_data();
    void exportOverAnOwnFileIsRefused();
    void importRecordsTheRunningSessionFirstAndReloads();
    void importRefusalIsToldAndChangesNothing();
    void importThatCannotKeepTheDatabaseIsRefused();
    void cancelledDialogsChangeNothing();
    void keptArchiveIsPutBackFromTheMenu();
    void commandThatChangesNothingLeavesTheSessionRunning_data();
    void commandThatChangesNothingLeavesTheSessionRunning();
    void rolloverRecordsTheRunningSessionFirst();
    void startupRestoresBeforeTheYearCheck();
    void startupAsksTheYearBeforeTheRecovery_data();
    void startupAsksTheYearBeforeTheRecovery();
    void noticeClickOnlyWhenANewerVersionIsOffered();
    void noticeClickCopiesThenOpensTheDownloadPage();
    void checkpointLastsAsLongAsTheSession();
    void checkpointLeftBehindIsRecordedAtStart();
    void unusableDatabaseIsToldAndLeftAlone();
    void databaseFolderIsAFile_toldInTheUsersWords();
    void leftoversOfAKilledExportRemovedAtStart();
    void namesThatCannotBeBookedAreRefused();
    void windowComesBeforeTheDatabaseSteps_data();
    void windowComesBeforeTheDatabaseSteps();
    void databaseStepsWaitUntilTheWindowIsOnTheScreen();
};

void TestUiDatabase::exportWritesTheArchiveWithItsExtension()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    f.dialogs->fileNames = {f.dir.file(QStringLiteral("copia"))};
    f.window()->action(QStringLiteral("menu_exporta"))->trigger();
    QVERIFY(QFileInfo(f.dir.file(QStringLiteral("copia.zip"))).isFile());
    QCOMPARE(zip_members(f.dir.file(QStringLiteral("copia.zip"))), QStringList{QStringLiteral("veltrumbd.db|True")});
    QCOMPARE(f.notifications.size(), 1);
    QCOMPARE(f.notifications[0].title, QStringLiteral("Còpia exportada"));
}

void TestUiDatabase::exportFailureIsToldInABox()
{
    MainWindowFixture f;
    QVERIFY(f.startUp());
    f.dialogs->fileNames = {f.dir.file(QStringLiteral("no/such/folder/copia.zip"))};
    f.window()->action(QStringLiteral("menu_exporta"))->trigger();
    QCOMPARE(kinds(f.dialogs->shown), (QStringList{QStringLiteral("save"), QStringLiteral("error")}));
    QVERIFY(f.notifications.isEmpty());
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("no"))));
}

void TestUiDatabase::exportOverAnOwnFileIsRefused_data()
{
    QTest::addColumn<QString>("target"); // as typed in the dialog, relative to the working directory
    QTest::addColumn<QString>("file");   // the file that must stay as it was

    QTest::newRow("the database") << "bd/veltrumbd.db"
                                  << "bd/veltrumbd.db";
    QTest::newRow("the database without its extension") << "bd/veltrumbd"
                                                        << "bd/veltrumbd.db";
    QTest::newRow("the database through ..") << "Backup/../bd/veltrumbd.db"
                                             << "bd/veltrumbd.db";
    QTest::newRow("the settings") << "config.ini"
                                  << "config.ini";
    QTest::newRow("a year copy") << "Backup/veltrumbd_2023.db"
                                 << "Backup/veltrumbd_2023.db";
    QTest::newRow("a text table") << "lang/ca_ES.json"
                                  << "lang/ca_ES.json";
}

void TestUiDatabase::exportOverAnOwnFileIsRefused()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    f.dir.write(QStringLiteral("Backup/veltrumbd_2023.db"), "last year's copy");
    QVERIFY(f.startUp());
    QFile kept(f.dir.file(file));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray before = kept.readAll();
    kept.close();

    f.dialogs->fileNames = {f.dir.file(target)};
    f.window()->action(QStringLiteral("menu_exporta"))->trigger();

    QCOMPARE(kinds(f.dialogs->shown), (QStringList{QStringLiteral("save"), QStringLiteral("error")}));
    QCOMPARE(f.dialogs->shown[1].title, QStringLiteral("Error en exportar"));
    QVERIFY2(f.dialogs->shown[1].text.startsWith(QStringLiteral("«%1").arg(f.dir.path())) &&
                 f.dialogs->shown[1].text.contains(QStringLiteral("és un fitxer del mateix programa")),
             qPrintable(f.dialogs->shown[1].text));
    QVERIFY(f.notifications.isEmpty());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), before);
    QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList{QStringLiteral("Alfa")});
}

void TestUiDatabase::importRecordsTheRunningSessionFirstAndReloads()
{
    // An archive of another database: two projects and today's total of one hour.
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    const QString other = f.dir.file(QStringLiteral("other/veltrumbd.db"));
    QDir().mkpath(QFileInfo(other).absolutePath());
    sqlite3_lines(other,
                  QStringLiteral("CREATE TABLE temps(id integer PRIMARY KEY, dia text, projecte text, temps text);"
                                 "CREATE TABLE tempdia(id integer PRIMARY KEY, dia text, temps text);"
                                 "CREATE TABLE projectes(id integer PRIMARY KEY, nom text);"
                                 "INSERT INTO projectes(nom) VALUES('Beta'), ('Gamma');"
                                 "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00');"));
    QCOMPARE(QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-q"),
                                                       f.dir.file(QStringLiteral("arxiu.zip")), other}),
             0);

    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    run_session(w, QStringLiteral("Alfa"), 30.0);
    f.dialogs->fileNames = {f.dir.file(QStringLiteral("arxiu.zip"))};
    QAction *command = w->action(QStringLiteral("menu_restaura"));
    command->trigger();

    // The archive is read on a worker: the window is back at once, with the command disabled until the worker
    // ends, and nothing is changed yet.
    QVERIFY(!command->isEnabled());
    QVERIFY(w->entry_running);
    QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList{QStringLiteral("Alfa")});
    QTRY_VERIFY(command->isEnabled());

    QVERIFY(!w->entry_running);
    QTRY_COMPARE(w->projectes_llista, (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")),
             (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    // The counter follows the imported rows, so the exit does not write the old total over them.
    QCOMPARE(w->temps_dia->text(), QStringLiteral("01:00:00"));
    // The replaced database, with the session recorded just before, is kept in Backup as an archive, and the box
    // after the import names it.
    const QString kept = QStringLiteral("veltrumbd_2024-03-05_09-00-00.zip");
    QCOMPARE(QDir(f.dir.file(QStringLiteral("Backup"))).entryList(QDir::Files), QStringList{kept});
    QCOMPARE(kinds(f.dialogs->shown), (QStringList{QStringLiteral("open"), QStringLiteral("information")}));
    QCOMPARE(f.dialogs->shown[1].title, QStringLiteral("Còpia restaurada"));
    QVERIFY2(f.dialogs->shown[1].text.contains(kept), qPrintable(f.dialogs->shown[1].text));
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("temp_restore"))));
    QCOMPARE(
        QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-q"), f.dir.file(QStringLiteral("Backup/") + kept),
                                                    QStringLiteral("-d"), f.dir.file(QStringLiteral("kept"))}),
        0);
    QCOMPARE(sqlite3_lines(f.dir.file(QStringLiteral("kept/veltrumbd.db")),
                           QStringLiteral("SELECT projecte, temps FROM temps")),
             QStringList{QStringLiteral("Alfa|00:00:30")});
    w->onExit();
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("01:00:00")});
}

void TestUiDatabase::keptArchiveIsPutBackFromTheMenu()
{
    // Work done after an import is not lost with the next import: the archive kept before it brings it back.
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('4/3/2024', 'Alfa', '02:00:00')"));
    const QString other = f.dir.file(QStringLiteral("other/veltrumbd.db"));
    QDir().mkpath(QFileInfo(other).absolutePath());
    sqlite3_lines(other, QStringLiteral("CREATE TABLE projectes(id integer PRIMARY KEY, nom text);"
                                        "INSERT INTO projectes(nom) VALUES('Beta');"));
    QCOMPARE(QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-q"),
                                                       f.dir.file(QStringLiteral("arxiu.zip")), other}),
             0);
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    f.dialogs->fileNames = {f.dir.file(QStringLiteral("arxiu.zip"))};
    w->action(QStringLiteral("menu_restaura"))->trigger();
    QTRY_COMPARE(w->projectes_llista, QStringList{QStringLiteral("Beta")});

    f.dialogs->fileNames = {f.dir.file(QStringLiteral("Backup/veltrumbd_2024-03-05_09-00-00.zip"))};
    w->action(QStringLiteral("menu_restaura"))->trigger();
    QTRY_COMPARE(w->projectes_llista, QStringList{QStringLiteral("Alfa")});
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps")), QStringList{QStringLiteral("Alfa|02:00:00")});
}

void TestUiDatabase::commandThatChangesNothingLeavesTheSessionRunning_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("storedYear");
    QTest::addColumn<bool>("yes");        // the answer to the rollover's question
    QTest::addColumn<QString>("archive"); // what the import is given: "text", "empty" (a ZIP without members) or
                                          // "database" (a sound archive); empty for the rollover
    QTest::addColumn<bool>("held");       // another program has begun writing the database
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("rollover in the current year") << "menu_fiany"
                                                  << "2024" << true << "" << false << QStringList{"information"};
    QTest::newRow("rollover answered no") << "menu_fiany"
                                          << "2023" << false << "" << false << QStringList{"question"};
    QTest::newRow("rollover while another program writes the database")
        << "menu_fiany"
        << "2023" << true << "" << true << QStringList{"question", "error"};
    QTest::newRow("import of a file that is not a ZIP")
        << "menu_restaura"
        << "2024" << false << "text" << false << QStringList{"open", "error"};
    QTest::newRow("import of an archive without the database")
        << "menu_restaura"
        << "2024" << false << "empty" << false << QStringList{"open", "error"};
    QTest::newRow("import while another program writes the database")
        << "menu_restaura"
        << "2024" << false << "database" << true << QStringList{"open", "error"};
}

void TestUiDatabase::commandThatChangesNothingLeavesTheSessionRunning()
{
    QFETCH(QString, command);
    QFETCH(QString, storedYear);
    QFETCH(bool, yes);
    QFETCH(QString, archive);
    QFETCH(bool, held);
    QFETCH(QStringList, boxes);
    MainWindowFixture f({{QStringLiteral("any_actual"), storedYear}});
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    const QString zipped = f.dir.file(QStringLiteral("arxiu.zip"));
    if (archive == QLatin1String("text")) {
        f.dir.write(QStringLiteral("arxiu.zip"), "not an archive");
    } else if (archive == QLatin1String("empty")) {
        f.dir.write(QStringLiteral("arxiu.zip"), QByteArray("PK\x05\x06") + QByteArray(18, '\0'));
    } else if (archive == QLatin1String("database")) {
        const QString other = f.dir.file(QStringLiteral("other/veltrumbd.db"));
        QDir().mkpath(QFileInfo(other).absolutePath());
        sqlite3_lines(other, QStringLiteral("CREATE TABLE projectes(id integer PRIMARY KEY, nom text);"
                                            "INSERT INTO projectes(nom) VALUES('Beta');"));
        QCOMPARE(QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-q"), zipped, other}),
                 0);
    }
    f.dialogs->answers = {false}; // not at start-up
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    run_session(w, QStringLiteral("Alfa"), 42.0);
    f.dialogs->shown.clear();
    if (!archive.isEmpty()) {
        f.dialogs->fileNames = {zipped};
    }
    f.dialogs->answers = {yes};
    const qsizetype notified = f.notifications.size();
    std::optional<SqliteLock> other;
    if (held) {
        other.emplace(f.dbPath(), "BEGIN IMMEDIATE;\nINSERT INTO projectes(nom) VALUES('Seu');");
        QVERIFY(other->held());
    }
    w->action(command)->trigger();
    // The import reads the archive on a worker and is done once its command can be run again.
    QTRY_VERIFY(w->action(command)->isEnabled());
    if (held) {
        QVERIFY(other->release());
    }

    QCOMPARE(kinds(f.dialogs->shown), boxes);
    QVERIFY(w->entry_running);
    QVERIFY(!w->btn_start->isEnabled());
    QVERIFY(f.sql(QStringLiteral("SELECT * FROM temps")).isEmpty());
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("Backup"))));
    // No stop notification; only the import's own refusal.
    for (qsizetype i = notified; i < f.notifications.size(); ++i) {
        QCOMPARE(f.notifications[i].title, QStringLiteral("Error en restaurar"));
    }
    // The session goes on and is recorded by its own Stop.
    w->_update_labels(50.0);
    w->onclick_btn_stop();
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps")), QStringList{QStringLiteral("Alfa|00:00:50")});
    QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")),
             held ? QStringList({QStringLiteral("Alfa"), QStringLiteral("Seu")}) : QStringList{QStringLiteral("Alfa")});
}

void TestUiDatabase::importRefusalIsToldAndChangesNothing()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    f.dir.write(QStringLiteral("arxiu.zip"), "not an archive");
    const QStringList before = f.sql(QStringLiteral("SELECT * FROM projectes"));
    f.dialogs->fileNames = {f.dir.file(QStringLiteral("arxiu.zip"))};
    QAction *command = f.window()->action(QStringLiteral("menu_restaura"));
    command->trigger();
    QVERIFY(!command->isEnabled());
    QTRY_VERIFY(command->isEnabled());
    QCOMPARE(kinds(f.dialogs->shown), (QStringList{QStringLiteral("open"), QStringLiteral("error")}));
    // The reason in the user's words; the reader's own in the log.
    QVERIFY2(f.dialogs->shown[1].text.endsWith(QStringLiteral("\n\nEl fitxer no és un arxiu ZIP.")),
             qPrintable(f.dialogs->shown[1].text));
    QVERIFY2(!f.logLines().filter(QStringLiteral("is not a ZIP archive")).isEmpty(),
             qPrintable(f.logLines().join('\n')));
    QCOMPARE(f.notifications.size(), 1);
    QCOMPARE(f.sql(QStringLiteral("SELECT * FROM projectes")), before);
    QCOMPARE(f.window()->projectes_llista, QStringList{QStringLiteral("Alfa")});
}

void TestUiDatabase::importThatCannotKeepTheDatabaseIsRefused()
{
    // A plain file where the folder of kept databases goes: the replaced database would have nowhere to go.
    MainWindowFixture f;
    const QString other = f.dir.file(QStringLiteral("other/veltrumbd.db"));
    QDir().mkpath(QFileInfo(other).absolutePath());
    sqlite3_lines(other, QStringLiteral("CREATE TABLE projectes(id integer PRIMARY KEY, nom text);"
                                        "INSERT INTO projectes(nom) VALUES('Beta');"));
    // Written by the program's own export, so that the case runs where no zip tool is at hand.
    QVERIFY(export_database(other, f.dir.file(QStringLiteral("arxiu.zip"))).ok);
    f.addProjects({QStringLiteral("Alfa")});
    f.dir.write(QStringLiteral("Backup"), "a file in the folder's place\n");
    QVERIFY(f.startUp());
    QFile live(f.dbPath());
    QVERIFY(live.open(QIODevice::ReadOnly));
    const QByteArray before = live.readAll();
    live.close();
    f.dialogs->fileNames = {f.dir.file(QStringLiteral("arxiu.zip"))};
    QAction *command = f.window()->action(QStringLiteral("menu_restaura"));
    command->trigger();
    QTRY_VERIFY(command->isEnabled());

    QCOMPARE(kinds(f.dialogs->shown), (QStringList{QStringLiteral("open"), QStringLiteral("error")}));
    QVERIFY(live.open(QIODevice::ReadOnly));
    QCOMPARE(live.readAll(), before);
    QCOMPARE(f.window()->projectes_llista, QStringList{QStringLiteral("Alfa")});
}

void TestUiDatabase::cancelledDialogsChangeNothing()
{
    MainWindowFixture f;
    QVERIFY(f.startUp());
    f.window()->action(QStringLiteral("menu_exporta"))->trigger();
    f.window()->action(QStringLiteral("menu_restaura"))->trigger();
    QCOMPARE(kinds(f.dialogs->shown), (QStringList{QStringLiteral("save"), QStringLiteral("open")}));
    // The one file type they offer is named in the language of the program's boxes.
    QCOMPARE(f.dialogs->shown[0].filter, QStringLiteral("Arxius ZIP (*.zip)"));
    QCOMPARE(f.dialogs->shown[1].filter, QStringLiteral("Arxius ZIP (*.zip)"));
    QVERIFY(f.notifications.isEmpty());
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("temp_restore"))));
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("Backup"))));
}

void TestUiDatabase::rolloverRecordsTheRunningSessionFirst()
{
    MainWindowFixture f({{QStringLiteral("any_actual"), QStringLiteral("2023")}});
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('29/12/2023', 'Alfa', '03:00:00')"));
    f.dialogs->answers = {false}; // not at start-up
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    run_session(w, QStringLiteral("Alfa"), 42.0);
    f.dialogs->answers = {true};
    w->action(QStringLiteral("menu_fiany"))->trigger();

    // Recorded before the copy was taken, under its day of the new year: it stays in the live database, with the
    // day's total, and the closed year's copy holds the closed year's session alone.
    QVERIFY(!w->entry_running);
    QCOMPARE(sqlite3_lines(f.dir.file(QStringLiteral("Backup/veltrumbd_2023.db")),
                           QStringLiteral("SELECT dia, projecte, temps FROM temps; SELECT count(*) FROM tempdia")),
             (QStringList{QStringLiteral("29/12/2023|Alfa|03:00:00"), QStringLiteral("0")}));
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
             QStringList{QStringLiteral("5/3/2024|Alfa|00:00:42")});
    QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList{QStringLiteral("Alfa")});
    QCOMPARE(variables().any_actual, std::optional<QString>(QStringLiteral("2024")));
    // The day's counter (one tick given) is read back from the live database, and the exit keeps it there.
    QCOMPARE(w->temps_dia->text(), QStringLiteral("00:00:01"));
    w->onExit();
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia")), QStringList{QStringLiteral("5/3/2024|00:00:01")});
}

void TestUiDatabase::startupRestoresBeforeTheYearCheck()
{
    // A pending pre-update copy holding last year's records, and a stored year the clock has left behind.
    MainWindowFixture f({{QStringLiteral("any_actual"), QStringLiteral("2023")}});
    f.addProjects({QStringLiteral("Alfa")});
    f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('4/3/2023', 'Alfa', '02:00:00')"));
    QDir().mkpath(f.dir.file(QStringLiteral("Backup")));
    QVERIFY(QFile::copy(f.dbPath(), f.dir.file(QStringLiteral("Backup/backup_temp.db"))));
    f.dialogs->answers = {true, true};
    QVERIFY(f.startUp());

    // The copy went back first, then the year was closed: the rollover is not undone by the restore.
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("Backup/backup_temp.db"))));
    QCOMPARE(sqlite3_lines(f.dir.file(QStringLiteral("Backup/veltrumbd_2023.db")),
                           QStringLiteral("SELECT temps FROM temps")),
             QStringList{QStringLiteral("02:00:00")});
    QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM temps")), QStringList{QStringLiteral("0")});
    QCOMPARE(f.dialogs->shown.first().kind, QStringLiteral("question"));
}

void TestUiDatabase::startupAsksTheYearBeforeTheRecovery_data()
{
    QTest::addColumn<QString>("checkpointDay");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("copyRows"); // the closed year's copy; none made when empty
    QTest::addColumn<QStringList>("liveRows");

    const QStringList none;
    // The clock says 5/3/2024; the stored year is 2023.
    QTest::newRow("a session of the new year, the year closed")
        << "4/3/2024" << QList<bool>{true, true} << QStringList{"29/12/2023|Alfa|03:00:00"}
        << QStringList{"4/3/2024|Alfa|00:02:00"};
    QTest::newRow("a session of the closed year, the year closed")
        << "31/12/2023" << QList<bool>{true, true}
        << QStringList{"29/12/2023|Alfa|03:00:00", "31/12/2023|Alfa|00:02:00"} << none;
    QTest::newRow("the year left open") << "31/12/2023" << QList<bool>{false} << none
                                        << QStringList{"29/12/2023|Alfa|03:00:00", "31/12/2023|Alfa|00:02:00"};
}

void TestUiDatabase::startupAsksTheYearBeforeTheRecovery()
{
    QFETCH(QString, checkpointDay);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, copyRows);
    QFETCH(QStringList, liveRows);
    MainWindowFixture f({{QStringLiteral("any_actual"), QStringLiteral("2023")}});
    f.addProjects({QStringLiteral("Alfa")});
    f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('29/12/2023', 'Alfa', '03:00:00')"));
    // What a run killed two minutes into a session leaves behind.
    QVERIFY(SessionCheckpoint(f.dir.file(QStringLiteral("bd"))).write(QStringLiteral("Alfa"), checkpointDay, 120.0));
    f.dialogs->answers = answers;
    // When the year question comes, nothing has been recovered nor told yet.
    QStringList atQuestion;
    f.dialogs->onShown = [&](const ScriptedDialogs::Shown &box) {
        if (box.kind == QLatin1String("question") && atQuestion.isEmpty()) {
            atQuestion = f.sql(QStringLiteral("SELECT count(*) FROM temps"));
            atQuestion.append(QString::number(f.notifications.size()));
        }
    };
    QVERIFY(f.startUp());

    QCOMPARE(atQuestion, (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
    const QString copy = f.dir.file(QStringLiteral("Backup/veltrumbd_2023.db"));
    QCOMPARE(QFileInfo::exists(copy), !copyRows.isEmpty());
    if (!copyRows.isEmpty()) {
        QCOMPARE(sqlite3_lines(copy, QStringLiteral("SELECT dia, projecte, temps FROM temps")), copyRows);
    }
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")), liveRows);
    // Told once, after the year's boxes.
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("bd/session.checkpoint"))));
    QCOMPARE(f.notifications.size(), 1);
    QCOMPARE(f.notifications[0].title, QStringLiteral("Sessió recuperada"));
}

void TestUiDatabase::noticeClickOnlyWhenANewerVersionIsOffered()
{
    MainWindowFixture f;
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    // The check against 127.0.0.1:9 fails: the notice says so in red, and a click does nothing.
    QTRY_COMPARE(w->Label3->text(), QStringLiteral("No s'ha pogut comprovar si hi ha versions noves"));
    QCOMPARE(w->Label3->textFormat(), Qt::PlainText);
    QTest::mouseClick(w->Label3, Qt::LeftButton);
    QVERIFY(f.opened.isEmpty());
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("Backup"))));
}

void TestUiDatabase::noticeClickCopiesThenOpensTheDownloadPage()
{
    // A real endpoint on 127.0.0.1 that names a later version.
    QProcess server;
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments({QStringLiteral(VELTRUM_SOURCE_DIR "/tests/safety/version_server.py")});
    server.start();
    QVERIFY(server.waitForStarted());
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            server.waitForReadyRead(50);
            out += server.readAllStandardOutput();
            return out.contains('\n');
        },
        10000));
    const QByteArray port = out.split(' ').value(1).trimmed();
    QVERIFY(!port.isEmpty());

    MainWindowFixture f(
        {{QStringLiteral("urlver"), QStringLiteral("http://127.0.0.1:%1/body/9.9.9").arg(QString::fromLatin1(port))}});
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QTRY_VERIFY_WITH_TIMEOUT(w->Label3->text().contains(QStringLiteral("9.9.9")), 15000);
    QCOMPARE(w->Label3->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(w->Label3, Qt::LeftButton);
    QCOMPARE(
        sqlite3_lines(f.dir.file(QStringLiteral("Backup/backup_temp.db")), QStringLiteral("SELECT nom FROM projectes")),
        QStringList{QStringLiteral("Alfa")});
    QCOMPARE(kinds(f.dialogs->shown), QStringList{QStringLiteral("information")});
    QCOMPARE(f.opened, QList<QUrl>{QUrl(QStringLiteral("https://veltrum.example.com/"))});
    server.closeWriteChannel();
    server.waitForFinished(5000);
}

void TestUiDatabase::checkpointLastsAsLongAsTheSession()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    const QString checkpoint = f.dir.file(QStringLiteral("bd/session.checkpoint"));
    run_session(w, QStringLiteral("Alfa"), 5.0);
    QVERIFY(QFileInfo(checkpoint).isFile());
    QFile file(checkpoint);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\"projecte\":\"Alfa\""));
    file.close();
    w->onclick_btn_stop();
    QVERIFY(!QFileInfo::exists(checkpoint));
}

void TestUiDatabase::checkpointLeftBehindIsRecordedAtStart()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    f.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00')"));
    // What a run killed two minutes into a session leaves behind.
    QVERIFY(SessionCheckpoint(f.dir.file(QStringLiteral("bd")))
                .write(QStringLiteral("Alfa"), QStringLiteral("5/3/2024"), 120.0));
    QVERIFY(f.startUp());
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
             QStringList{QStringLiteral("5/3/2024|Alfa|00:02:00")});
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("01:02:00")});
    QCOMPARE(f.window()->temps_dia->text(), QStringLiteral("01:02:00"));
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("bd/session.checkpoint"))));
    QCOMPARE(f.notifications.size(), 1);
    QCOMPARE(f.notifications[0].title, QStringLiteral("Sessió recuperada"));
}

void TestUiDatabase::unusableDatabaseIsToldAndLeftAlone()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    const QByteArray notADatabase("these are notes, not a database\n");
    f.dir.write(QStringLiteral("bd/veltrumbd.db"), notADatabase);
    Toplevel1 *w = f.build();
    w->init_threads();
    QTRY_COMPARE(kinds(f.dialogs->shown), QStringList{QStringLiteral("error")});
    QVERIFY2(f.dialogs->shown[0].text.contains(QStringLiteral("bd/veltrumbd.db")),
             qPrintable(f.dialogs->shown[0].text));
    QVERIFY2(f.dialogs->shown[0].text.contains(QStringLiteral("El fitxer no és una base de dades.")),
             qPrintable(f.dialogs->shown[0].text));
    QVERIFY2(!f.logLines().filter(QStringLiteral("not an SQLite database")).isEmpty(),
             qPrintable(f.logLines().join('\n')));
    // The program goes on; a session cannot be saved, is told so, and the file stays as it was.
    w->projectes->setText(QStringLiteral("Alfa"));
    w->select_combobox();
    w->onclick_btn_start();
    w->_update_labels(3.0);
    w->onclick_btn_stop();
    QCOMPARE(f.notifications.last().title, QStringLiteral("Temps no desat"));
    w->onExit();
    QFile file(f.dbPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), notADatabase);
    QCOMPARE(f.dialogs->shown.size(), 1);
}

// A file where the database folder must be: the box says so in the user's words; the log keeps the program's own.
void TestUiDatabase::databaseFolderIsAFile_toldInTheUsersWords()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0;
    QVERIFY(QDir(f.dir.file(QStringLiteral("bd"))).removeRecursively());
    f.dir.write(QStringLiteral("bd"), "notes\n");
    Toplevel1 *w = f.build();
    w->init_threads();
    QTRY_COMPARE(kinds(f.dialogs->shown), QStringList{QStringLiteral("error")});
    const QString text = f.dialogs->shown[0].text;
    QVERIFY2(text.endsWith(QStringLiteral("\n\nHi ha un fitxer on hi hauria d'haver una carpeta. Canvia-li el nom o "
                                          "mou-lo i torna-ho a provar.")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("is not a folder")), qPrintable(text));
    QVERIFY2(!f.logLines().filter(QStringLiteral("\"bd\" is not a folder")).isEmpty(),
             qPrintable(f.logLines().join('\n')));
    w->onExit();
}

void TestUiDatabase::leftoversOfAKilledExportRemovedAtStart()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    // A full copy of the database that an export killed half-way left beside it.
    QVERIFY(QFile::copy(f.dbPath(), f.dir.file(QStringLiteral("bd/veltrumbd.db.part-0badc0de"))));
    QVERIFY(f.startUp());
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("bd/veltrumbd.db.part-0badc0de"))));
    QVERIFY(
        f.logLines().join(u'\n').contains(QStringLiteral("Fitxer temporal d'una escriptura interrompuda esborrat: ") +
                                          f.dir.file(QStringLiteral("bd/veltrumbd.db.part-0badc0de"))));
    QCOMPARE(f.window()->projectes_llista, QStringList{QStringLiteral("Alfa")});
}

void TestUiDatabase::namesThatCannotBeBookedAreRefused()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    // "Nul", "Nul" NUL "Hidden", and the bytes 41 FF 42 C3.
    f.addProjects({});
    f.sql(QStringLiteral("INSERT INTO projectes(nom) VALUES(CAST(X'4E756C' AS TEXT)), "
                         "(CAST(X'4E756C0048696464656E' AS TEXT)), (CAST(X'41FF42C3' AS TEXT))"));
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QCOMPARE(w->projectes_llista, QStringList{QStringLiteral("Nul")});
    QCOMPARE(w->projectes->count(), 1);
    QCOMPARE(kinds(f.dialogs->shown), QStringList{QStringLiteral("error")});
    QCOMPARE(f.dialogs->shown[0].title, QStringLiteral("Noms de projecte no vàlids"));
    QVERIFY2(f.dialogs->shown[0].text.contains(QStringLiteral("\"Nul\\0Hidden\"")),
             qPrintable(f.dialogs->shown[0].text));
    QVERIFY2(f.dialogs->shown[0].text.contains(QStringLiteral("\"A\uFFFDB\uFFFD\"")),
             qPrintable(f.dialogs->shown[0].text));

    // The one name offered is booked exactly as stored.
    run_session(w, QStringLiteral("Nul"), 4.0);
    w->onclick_btn_stop();
    QCOMPARE(f.sql(QStringLiteral("SELECT hex(projecte), temps FROM temps")),
             QStringList{QStringLiteral("4E756C|00:00:04")});

    // A reload that finds the same names says nothing more.
    // (On the UI thread the read runs at once; its posts follow.)
    w->dades_combobox();
    QCoreApplication::processEvents();
    QVERIFY(w->projectes->isEnabled());
    QCOMPARE(w->projectes_llista, QStringList{QStringLiteral("Nul")});
    QCOMPARE(f.dialogs->shown.size(), 1);
}

void TestUiDatabase::windowComesBeforeTheDatabaseSteps_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("selectable"); // the project list loads once the steps are done
    QTest::newRow("nothing to ask") << QStringLiteral("none") << QStringList() << true;
    QTest::newRow("a database that cannot be used")
        << QStringLiteral("unusable") << QStringList{QStringLiteral("error")} << false;
    QTest::newRow("a year to close") << QStringLiteral("year") << QStringList{QStringLiteral("question")} << true;
    QTest::newRow("a pre-update copy, then a year to close")
        << QStringLiteral("copy and year") << QStringList{QStringLiteral("question")} << true;
}

void TestUiDatabase::windowComesBeforeTheDatabaseSteps()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, boxes);
    QFETCH(bool, selectable);
    QList<QPair<QString, std::optional<QString>>> config;
    if (situation.contains(QLatin1String("year"))) {
        config.append({QStringLiteral("any_actual"), QStringLiteral("2023")});
    }
    MainWindowFixture f(config);
    if (situation == QLatin1String("unusable")) {
        f.dir.write(QStringLiteral("bd/veltrumbd.db"), QByteArray("these are notes, not a database\n"));
    } else {
        f.addProjects({QStringLiteral("Alfa")});
    }
    if (situation.contains(QLatin1String("copy"))) {
        QDir().mkpath(f.dir.file(QStringLiteral("Backup")));
        QVERIFY(QFile::copy(f.dbPath(), f.dir.file(QStringLiteral("Backup/backup_temp.db"))));
    }
    Toplevel1 *w = f.build();
    w->show();
    w->init_threads();
    // The window does not wait for the database: nothing has been checked or asked yet, and nothing can be chosen
    // or started until it has.
    QVERIFY(f.dialogs->shown.isEmpty());
    QVERIFY(!w->projectes->isEnabled());
    QVERIFY(!w->btn_start->isEnabled());
    QCOMPARE(w->rellotge_txt->text(), QStringLiteral("09:00:00"));

    // Then the boxes come, in their order, each over the window.
    QTRY_COMPARE(kinds(f.dialogs->shown), boxes);
    for (const ScriptedDialogs::Shown &box : std::as_const(f.dialogs->shown)) {
        QVERIFY2(box.overVisibleWindow, qPrintable(box.title));
    }
    if (selectable) {
        QTRY_VERIFY(w->projectes->isEnabled());
        QCOMPARE(w->projectes_llista, QStringList{QStringLiteral("Alfa")});
    } else {
        // The list cannot be read from a file that is left alone: the selector stays locked.
        const auto loadFailed = [&f] {
            const QStringList lines = f.logLines();
            return std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
                return line.contains(QStringLiteral("ERROR - Error a dades_combobox: "));
            });
        };
        QTRY_VERIFY(loadFailed());
        QCoreApplication::processEvents();
        QVERIFY(!w->projectes->isEnabled());
    }
}

void TestUiDatabase::databaseStepsWaitUntilTheWindowIsOnTheScreen()
{
    // Hides every exposure from what was armed before it (a later event filter is asked first): a window shown but
    // not yet on the screen.
    struct NoExposure : QObject {
        bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Expose; }
    } hide;
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    Toplevel1 *w = f.build();
    w->show();
    w->init_threads();
    qApp->installEventFilter(&hide);
    // While the window is not on the screen none of the steps runs, and so nothing loads.
    QTest::qWait(400);
    QVERIFY(w->projectes_llista.isEmpty());
    QVERIFY(!w->projectes->isEnabled());
    qApp->removeEventFilter(&hide);
    // A window that never comes on the screen holds the steps back only for a while.
    QTRY_VERIFY_WITH_TIMEOUT(w->projectes->isEnabled(), 10000);
    QCOMPARE(w->projectes_llista, QStringList{QStringLiteral("Alfa")});
}

QTEST_MAIN(TestUiDatabase)
#include "tst_ui_database.moc"
