// The main window when something fails: a broken text, a database held by another program, a full disk. A failure
// costs only its own step; the session and the day's total are recorded as usual, and the user is told "saved"
// only after both writes succeeded.

#include "full_disk.h"
#include "main_window_fixture.h"
#include "sqlite_tool.h"

#include "db/db_manager.h"

#include "shell/notifications.h"
#include "tracking/autocomplete_combobox.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <mutex>
#include <utility>

#include <functional>
#include <optional>

namespace {

void choose(Toplevel1 *w, const QString &project)
{
    w->projectes->setText(project);
    w->select_combobox();
}

// Changes one text of the Catalan table in the fixture's working directory; no value removes the key.
void set_text(MainWindowFixture &f, const QString &key, const std::optional<QString> &text)
{
    QFile file(f.dir.file(QStringLiteral("lang/ca_ES.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    if (text) {
        table.insert(key, *text);
    } else {
        table.remove(key);
    }
    f.dir.write(QStringLiteral("lang/ca_ES.json"), QJsonDocument(table).toJson());
}

QStringList kinds(const QList<ScriptedDialogs::Shown> &shown)
{
    QStringList result;
    for (const ScriptedDialogs::Shown &box : shown) {
        result.append(box.kind);
    }
    return result;
}

bool has_line(const QStringList &lines, const QString &needle)
{
    for (const QString &l : lines) {
        if (l.contains(needle)) {
            return true;
        }
    }
    return false;
}

// Another program holding the database with BEGIN EXCLUSIVE until release() (or the end of the scope). Meanwhile
// the program waits only a moment for it: what is checked is what a wait that ran out leaves behind.
inline constexpr int kShortLockWaitMs = 200;

class ExclusiveLock
{
  public:
    explicit ExclusiveLock(const QString &db)
        : m_lock(db, "BEGIN EXCLUSIVE;")
    {
        Connexio::set_lock_wait_ms(kShortLockWaitMs);
    }
    ~ExclusiveLock() { release(); }
    bool held() const { return m_lock.held(); }
    void release()
    {
        m_lock.release();
        Connexio::set_lock_wait_ms(kBusyTimeoutMs);
    }

  private:
    SqliteLock m_lock;
};

// What the UI thread shows while the engine waits for a lock held elsewhere: the engine sleeps between its tries
// through the file system layer, here the engine's own default one with that one call wrapped. Each sleep on the
// UI thread records the override cursor's shape (-1 for none).
class LockWaitCursor
{
  public:
    static void install()
    {
        static sqlite3_vfs watched = [] {
            s_real = sqlite3_vfs_find(nullptr);
            sqlite3_vfs copy = *s_real;
            copy.zName = "veltrum-test-wait-cursor";
            copy.xSleep = &LockWaitCursor::sleep;
            return copy;
        }();
        sqlite3_vfs_register(&watched, 1);
    }
    static QList<int> take()
    {
        std::lock_guard lock(s_mutex);
        return std::exchange(s_shapes, {});
    }

  private:
    static int sleep(sqlite3_vfs *, int microseconds)
    {
        if (QThread::currentThread() == qApp->thread()) {
            const QCursor *cursor = QGuiApplication::overrideCursor();
            std::lock_guard lock(s_mutex);
            s_shapes.append(cursor ? int(cursor->shape()) : -1);
        }
        return s_real->xSleep(s_real, microseconds);
    }
    static inline sqlite3_vfs *s_real = nullptr;
    static inline std::mutex s_mutex;
    static inline QList<int> s_shapes;
};

} // namespace

class TestUiFailures : public QObject
{
    Q_OBJECT

  private slots:
    void brokenTextCostsOnlyItsNotification_data();
    void brokenTextCostsOnlyItsNotification();
    void savedIsToldAfterTheRowsAreStored();
    void failedStopIsToldNotSaved_data();
    void failedStopIsToldNotSaved();
    void unsavedSessionWaitsInItsCheckpoint_data();
    void unsavedSessionWaitsInItsCheckpoint();
    void sessionPastItsLastCheckpointOnAFullDisk_data();
    void sessionPastItsLastCheckpointOnAFullDisk();
    void laterSessionKeepsTheUnsavedOne();
    void autoStopWhoseSaveFailedIsToldOnReturn_data();
    void autoStopWhoseSaveFailedIsToldOnReturn();
    void waitForTheDatabaseShowsTheWaitCursor_data();
    void waitForTheDatabaseShowsTheWaitCursor();
    void failedLoadNeverLowersStoredTotal_data();
    void failedLoadNeverLowersStoredTotal();
    void totalArrivingDuringSessionAddsUp();
    void failingPostedCallIsLogged();
    void exportOfAHeldDatabaseSaysSo();
};

void TestUiFailures::brokenTextCostsOnlyItsNotification_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("text");
    QTest::newRow("stop text missing") << QStringLiteral("not_stop_text") << std::optional<QString>();
    QTest::newRow("start title missing") << QStringLiteral("not_start_titol") << std::optional<QString>();
    QTest::newRow("start text missing") << QStringLiteral("not_start_text") << std::optional<QString>();
    QTest::newRow("field not supplied") << QStringLiteral("not_stop_text")
                                        << std::optional<QString>(QStringLiteral("Desat {x}"));
    QTest::newRow("field not closed") << QStringLiteral("not_stop_text")
                                      << std::optional<QString>(QStringLiteral("Desat {projecte"));
    QTest::newRow("field with a format") << QStringLiteral("not_start_text")
                                         << std::optional<QString>(QStringLiteral("{projecte:>10}"));
}

void TestUiFailures::brokenTextCostsOnlyItsNotification()
{
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, text);
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    set_text(f, key, text);
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    choose(w, QStringLiteral("Alfa"));

    // Pressed as the user presses them: the clicks go through the event loop's delivery.
    QTest::mouseClick(w->btn_start, Qt::LeftButton);
    QVERIFY(w->entry_running);
    QVERIFY(!w->btn_start->isEnabled());
    w->_update_labels(65.0);
    QTest::mouseClick(w->btn_stop, Qt::LeftButton);
    QVERIFY(!w->entry_running);
    QVERIFY(w->btn_start->isEnabled());

    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
             QStringList{QStringLiteral("5/3/2024|Alfa|00:01:05")});
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia")), QStringList{QStringLiteral("5/3/2024|00:00:01")});
    QVERIFY2(has_line(f.logLines(), QStringLiteral("ERROR - Error a notificacio: ")),
             qPrintable(f.logLines().join('\n')));
    // The notification whose text is sound is still shown.
    QCOMPARE(f.notifications.size(), 1);
}

void TestUiFailures::savedIsToldAfterTheRowsAreStored()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    w->_update_labels(3.0);
    // What the database holds at the moment the user is told.
    QStringList rowsWhenTold;
    set_notification_recorder([&](const QString &title, const QString &, int) {
        if (title == QLatin1String("Comptador aturat")) {
            rowsWhenTold = f.sql(QStringLiteral("SELECT 'temps', projecte, temps FROM temps UNION ALL "
                                                "SELECT 'tempdia', dia, temps FROM tempdia"));
        }
    });
    w->onclick_btn_stop();
    QCOMPARE(rowsWhenTold,
             (QStringList{QStringLiteral("temps|Alfa|00:00:03"), QStringLiteral("tempdia|5/3/2024|00:00:01")}));
}

void TestUiFailures::failedStopIsToldNotSaved_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("database held by another program") << QStringLiteral("lock");
    QTest::newRow("disk full") << QStringLiteral("full");
}

void TestUiFailures::failedStopIsToldNotSaved()
{
    QFETCH(QString, failure);
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    std::optional<FullDisk> disk;
    if (failure == QLatin1String("full")) {
        disk.emplace(f.dir.file(QStringLiteral("bd")));
        if (!disk->mounted()) {
            QSKIP("a small tmpfs cannot be mounted here (needs root outside a restricted container)");
        }
    }
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    w->_update_labels(3.0);

    std::optional<ExclusiveLock> lock;
    if (disk) {
        disk->fill();
    } else {
        lock.emplace(f.dbPath());
        QVERIFY(lock->held());
    }
    f.notifications.clear();
    w->onclick_btn_stop();
    lock.reset();

    if (disk) {
        // The checkpoint of the session's start is all the disk kept: a box says so, no notice says "not lost".
        QCOMPARE(f.notifications.size(), 0);
        QCOMPARE(kinds(f.dialogs->shown), QStringList{QStringLiteral("error")});
        QCOMPARE(f.dialogs->shown[0].title, QStringLiteral("Temps no desat"));
        QVERIFY(f.dialogs->shown[0].text.contains(QStringLiteral("Alfa")));
    } else {
        QCOMPARE(f.notifications.size(), 1);
        QCOMPARE(f.notifications[0].title, QStringLiteral("Temps no desat"));
        QVERIFY(f.notifications[0].message.contains(QStringLiteral("Alfa")));
    }
    const QStringList log = f.logLines();
    QVERIFY2(has_line(log, QStringLiteral("ERROR - Error guardant tempdia: ")), qPrintable(log.join('\n')));
    QVERIFY2(has_line(log, QStringLiteral("ERROR - Error guardant temps projecte: ")), qPrintable(log.join('\n')));
    // The window is ready for the next session.
    QVERIFY(w->btn_start->isEnabled());
    QVERIFY(w->projectes->isEnabled());
}

void TestUiFailures::unsavedSessionWaitsInItsCheckpoint_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("tempdiaAfterRun"); // what the run left in tempdia once the failure was over
    for (const char *failure : {"lock", "full"}) {
        const QString name = QLatin1String(failure) == QLatin1String("lock") ? QStringLiteral("database held")
                                                                             : QStringLiteral("disk full");
        // The exit after the failed Stop stores a total without the session, which the checkpoint adds later.
        QTest::newRow(qPrintable(name + QStringLiteral(", Stop then exit")))
            << QString::fromLatin1(failure) << QStringLiteral("stop") << QStringLiteral("00:00:00");
        QTest::newRow(qPrintable(name + QStringLiteral(", exit")))
            << QString::fromLatin1(failure) << QStringLiteral("exit") << QString();
        QTest::newRow(qPrintable(name + QStringLiteral(", window-manager close")))
            << QString::fromLatin1(failure) << QStringLiteral("close") << QString();
    }
}

void TestUiFailures::unsavedSessionWaitsInItsCheckpoint()
{
    QFETCH(QString, failure);
    QFETCH(QString, end);
    QFETCH(QString, tempdiaAfterRun);
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    std::optional<FullDisk> disk;
    if (failure == QLatin1String("full")) {
        disk.emplace(f.dir.file(QStringLiteral("bd")));
        if (!disk->mounted()) {
            QSKIP("a small tmpfs cannot be mounted here (needs root outside a restricted container)");
        }
    }
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    w->_update_labels(1.0);
    w->_update_labels(2.0);
    w->_update_labels(3.0);
    const QString checkpoint = f.dir.file(QStringLiteral("bd/session.checkpoint"));
    auto checkpointText = [&checkpoint] {
        QFile file(checkpoint);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    if (disk) {
        // The session's last checkpoint before the disk fills up: a full disk takes later ones.
        w->findChild<QTimer *>(QStringLiteral("checkpoint_timer"))->start(0);
        QTRY_VERIFY(checkpointText().contains(QStringLiteral("\"segons\":3")));
        w->findChild<QTimer *>(QStringLiteral("checkpoint_timer"))->start(30000);
    }

    std::optional<ExclusiveLock> lock;
    if (disk) {
        disk->fill();
    } else {
        lock.emplace(f.dbPath());
        QVERIFY(lock->held());
    }
    if (end == QLatin1String("stop")) {
        w->onclick_btn_stop();
        QCOMPARE(f.notifications.last().title, QStringLiteral("Temps no desat"));
    } else if (end == QLatin1String("exit")) {
        QTest::keyClick(w, Qt::Key_Escape);
    } else {
        w->close();
    }
    lock.reset();
    if (disk) {
        disk->free();
    }
    if (end == QLatin1String("stop")) {
        // Nothing told as an exit failure; the exit itself now succeeds.
        QVERIFY(f.dialogs->shown.isEmpty());
        w->onExit();
    } else {
        // Told before the window went, with the project and the time.
        QCOMPARE(kinds(f.dialogs->shown), QStringList{QStringLiteral("error")});
        QCOMPARE(f.dialogs->shown[0].title, QStringLiteral("Sessió no desada"));
        QVERIFY2(f.dialogs->shown[0].text.contains(QStringLiteral("Alfa")), qPrintable(f.dialogs->shown[0].text));
        QVERIFY2(f.dialogs->shown[0].text.contains(QStringLiteral("00:00:03")), qPrintable(f.dialogs->shown[0].text));
    }
    QTRY_VERIFY(!w);
    QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM temps")), QStringList{QStringLiteral("0")});
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")),
             tempdiaAfterRun.isEmpty() ? QStringList() : QStringList{tempdiaAfterRun});
    QVERIFY2(checkpointText().contains(QStringLiteral("\"segons\":3")), qPrintable(checkpointText()));

    // The next start records the session from it, once, and counts it once in the day's total.
    f.build();
    QVERIFY(f.startUp());
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
             QStringList{QStringLiteral("5/3/2024|Alfa|00:00:03")});
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("00:00:03")});
    QCOMPARE(f.window()->temps_dia->text(), QStringLiteral("00:00:03"));
    QVERIFY(!QFileInfo::exists(checkpoint));
}

void TestUiFailures::sessionPastItsLastCheckpointOnAFullDisk_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("title");
    QTest::newRow("Stop") << QStringLiteral("stop") << QStringLiteral("Temps no desat");
    QTest::newRow("exit") << QStringLiteral("exit") << QStringLiteral("Sessió no desada");
}

// A disk that takes neither the session nor its checkpoint: the user is not told "not lost", but how much of the
// session the last checkpoint keeps, which is what the next start records.
void TestUiFailures::sessionPastItsLastCheckpointOnAFullDisk()
{
    QFETCH(QString, end);
    QFETCH(QString, title);
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    FullDisk disk(f.dir.file(QStringLiteral("bd")));
    if (!disk.mounted()) {
        QSKIP("a small tmpfs cannot be mounted here (needs root outside a restricted container)");
    }
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    w->_update_labels(3.0);
    QFile checkpoint(f.dir.file(QStringLiteral("bd/session.checkpoint")));
    auto checkpointText = [&checkpoint] {
        const bool open = checkpoint.open(QIODevice::ReadOnly);
        QString text = open ? QString::fromUtf8(checkpoint.readAll()) : QString();
        checkpoint.close();
        return text;
    };
    w->findChild<QTimer *>(QStringLiteral("checkpoint_timer"))->start(0);
    QTRY_VERIFY(checkpointText().contains(QStringLiteral("\"segons\":3")));
    w->findChild<QTimer *>(QStringLiteral("checkpoint_timer"))->start(30000);
    QVERIFY(disk.fill());
    w->_update_labels(4.0);
    w->_update_labels(5.0);

    const qsizetype notices = f.notifications.size();
    if (end == QLatin1String("stop")) {
        w->onclick_btn_stop();
        // No notice that the session is not lost.
        QCOMPARE(f.notifications.size(), notices);
    } else {
        QTest::keyClick(w, Qt::Key_Escape);
    }
    QCOMPARE(kinds(f.dialogs->shown), QStringList{QStringLiteral("error")});
    QCOMPARE(f.dialogs->shown[0].title, title);
    // Asked for by the user: the box takes the keyboard as usual.
    QVERIFY(f.dialogs->shown[0].takesKeyboard);
    const QString told = f.dialogs->shown[0].text;
    QVERIFY2(told.contains(QStringLiteral("Alfa")) && told.contains(QStringLiteral("00:00:05")) &&
                 told.contains(QStringLiteral("00:00:03")) && !told.contains(QStringLiteral("No es perd")),
             qPrintable(told));
    disk.free();
    if (w) {
        w->onExit();
    }
    QTRY_VERIFY(!w);

    // The next start records what the checkpoint kept.
    f.build();
    QVERIFY(f.startUp());
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
             QStringList{QStringLiteral("5/3/2024|Alfa|00:00:03")});
}

void TestUiFailures::laterSessionKeepsTheUnsavedOne()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    w->_update_labels(1.0);
    w->_update_labels(2.0);
    {
        ExclusiveLock lock(f.dbPath());
        QVERIFY(lock.held());
        w->onclick_btn_stop();
    }
    QCOMPARE(f.notifications.last().title, QStringLiteral("Temps no desat"));
    // The next session of the same run is saved; the one before waits under a checkpoint of its own, and the
    // totals written meanwhile leave its seconds to it.
    choose(w, QStringLiteral("Beta"));
    w->onclick_btn_start();
    w->_update_labels(1.0);
    w->_update_labels(2.0);
    w->_update_labels(3.0);
    w->onclick_btn_stop();
    QCOMPARE(f.notifications.last().title, QStringLiteral("Comptador aturat"));
    QCOMPARE(w->temps_dia->text(), QStringLiteral("00:00:05"));
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps")), QStringList{QStringLiteral("Beta|00:00:03")});
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("00:00:03")});
    w->onExit();
    QTRY_VERIFY(!w);
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("00:00:03")});

    f.build();
    QVERIFY(f.startUp());
    QCOMPARE(f.sql(QStringLiteral("SELECT projecte, temps FROM temps ORDER BY id")),
             (QStringList{QStringLiteral("Beta|00:00:03"), QStringLiteral("Alfa|00:00:02")}));
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("00:00:05")});
    QCOMPARE(f.window()->temps_dia->text(), QStringLiteral("00:00:05"));
}

void TestUiFailures::autoStopWhoseSaveFailedIsToldOnReturn_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("database held by another program") << QStringLiteral("lock");
    QTest::newRow("disk full past the last checkpoint") << QStringLiteral("full");
}

// The user away, the session stopped by the inactivity watch and not saved: what the user hears on coming back
// does not say the time was saved. While the checkpoint holds the session, it says it waits there for the next
// start; when the disk took no checkpoint either, the box at the stop has said what is kept, and nothing more is
// said.
void TestUiFailures::autoStopWhoseSaveFailedIsToldOnReturn()
{
    QFETCH(QString, failure);
    MainWindowFixture f({{QStringLiteral("segons_autoestop"), QStringLiteral("2")}});
    f.tickInterval = 3600.0; // ticks are the test's to give
    std::optional<FullDisk> disk;
    if (failure == QLatin1String("full")) {
        disk.emplace(f.dir.file(QStringLiteral("bd")));
        if (!disk->mounted()) {
            QSKIP("a small tmpfs cannot be mounted here (needs root outside a restricted container)");
        }
    }
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    std::optional<ExclusiveLock> lock;
    if (disk) {
        QVERIFY(disk->fill());
    } else {
        lock.emplace(f.dbPath());
        QVERIFY(lock->held());
    }
    w->_update_labels(3.0);
    w->update_rellotge();
    w->update_rellotge();
    QVERIFY(!w->entry_running);
    lock.reset();
    if (disk) {
        disk->free();
        QCOMPARE(kinds(f.dialogs->shown), QStringList{QStringLiteral("error")});
        QCOMPARE(f.dialogs->shown[0].title, QStringLiteral("Temps no desat"));
        // The user may be typing in another program: the box comes without taking the keyboard.
        QVERIFY(!f.dialogs->shown[0].takesKeyboard);
    } else {
        QCOMPARE(f.notifications.last().title, QStringLiteral("Temps no desat"));
    }
    QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM temps")), QStringList{QStringLiteral("0")});

    // Back at the computer.
    const qsizetype before = f.notifications.size();
    f.pointer = QPoint(300, 200);
    w->update_rellotge();
    f.pointer = QPoint(301, 200);
    w->update_rellotge();
    for (qsizetype i = before; i < f.notifications.size(); ++i) {
        QVERIFY2(!f.notifications[i].message.contains(QStringLiteral("s'ha desat")),
                 qPrintable(f.notifications[i].message));
    }
    if (disk) {
        QCOMPARE(f.notifications.size(), before);
    } else {
        QCOMPARE(f.notifications.size(), before + 1);
        QCOMPARE(f.notifications.last().title, QStringLiteral("Temps no desat"));
        QCOMPARE(f.notifications.last().message, w->texts.get(QStringLiteral("not_err_stop_text2")));
        QVERIFY(f.notifications.last().message.contains(QStringLiteral("es desarà la pròxima vegada")));
    }
}

void TestUiFailures::waitForTheDatabaseShowsTheWaitCursor_data()
{
    QTest::addColumn<bool>("exit");
    QTest::newRow("Stop") << false;
    QTest::newRow("exit") << true;
}

void TestUiFailures::waitForTheDatabaseShowsTheWaitCursor()
{
    QFETCH(bool, exit);
    LockWaitCursor::install();
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    QPointer<Toplevel1> w(f.window());
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    w->_update_labels(1.0);
    LockWaitCursor::take();
    {
        ExclusiveLock lock(f.dbPath());
        QVERIFY(lock.held());
        if (exit) {
            w->onExit();
        } else {
            w->onclick_btn_stop();
        }
    }
    const QList<int> shapes = LockWaitCursor::take();
    QVERIFY(!shapes.isEmpty());
    QCOMPARE(shapes, QList<int>(shapes.size(), int(Qt::WaitCursor)));
    // Back to the usual pointer once the wait is over.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestUiFailures::failedLoadNeverLowersStoredTotal_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("stored");
    QTest::newRow("exit while still held") << QStringLiteral("exit held") << QStringLiteral("05:00:00");
    QTest::newRow("exit once released") << QStringLiteral("exit") << QStringLiteral("05:00:00");
    QTest::newRow("stop once released") << QStringLiteral("stop") << QStringLiteral("05:00:02");
}

void TestUiFailures::failedLoadNeverLowersStoredTotal()
{
    QFETCH(QString, then);
    QFETCH(QString, stored);
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    f.sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '05:00:00')"));
    ExclusiveLock lock(f.dbPath());
    QVERIFY(lock.held());

    QPointer<Toplevel1> w(f.build());
    w->init_threads();
    // The start-up load gives up after its wait; the counter starts from zero.
    QTRY_VERIFY_WITH_TIMEOUT(has_line(f.logLines(), QStringLiteral("ERROR - Error onLoad: ")), 30000);
    QCOMPARE(w->temps_dia->text(), QStringLiteral("00:00:00"));

    if (then == QLatin1String("exit held")) {
        QTest::keyClick(w, Qt::Key_Escape);
        lock.release();
        QVERIFY2(has_line(f.logLines(), QStringLiteral("ERROR - Error onExit guardant tempdia: ")),
                 qPrintable(f.logLines().join('\n')));
    } else {
        lock.release();
        if (then == QLatin1String("stop")) {
            choose(w, QStringLiteral("Alfa"));
            w->onclick_btn_start();
            w->_update_labels(1.0);
            w->_update_labels(2.0);
            w->onclick_btn_stop();
            QCOMPARE(w->temps_dia->text(), QStringLiteral("05:00:02"));
        }
        QTest::keyClick(w, Qt::Key_Escape);
    }
    QTRY_VERIFY(w.isNull());
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{stored});
}

void TestUiFailures::totalArrivingDuringSessionAddsUp()
{
    MainWindowFixture f;
    f.tickInterval = 3600.0; // ticks are the test's to give
    f.addProjects({QStringLiteral("Alfa")});
    Toplevel1 *w = f.build();
    choose(w, QStringLiteral("Alfa"));
    w->onclick_btn_start();
    w->_update_labels(1.0);
    w->_update_labels(2.0);
    // The start-up load's answer comes after two counted seconds.
    w->take_stored_daily_total(w->dia(), {StoredDayTotal::Read, 3600, QStringLiteral("01:00:00")});
    QCOMPARE(w->temps_dia->text(), QStringLiteral("01:00:02"));
    // A second answer (a late worker after a reload at Stop) changes nothing.
    w->take_stored_daily_total(w->dia(), {StoredDayTotal::Read, 7200, QStringLiteral("02:00:00")});
    w->onclick_btn_stop();
    QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM tempdia")), QStringList{QStringLiteral("01:00:02")});
}

// The box gives the program's own reason in the user's language; the engine's words stay in the log.
void TestUiFailures::exportOfAHeldDatabaseSaysSo()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    ExclusiveLock lock(f.dbPath());
    QVERIFY(lock.held());
    f.dialogs->fileNames = {f.dir.file(QStringLiteral("copia.zip"))};
    f.window()->action(QStringLiteral("menu_exporta"))->trigger();
    lock.release();
    QCOMPARE(f.dialogs->shown.size(), 2);
    QCOMPARE(f.dialogs->shown[1].kind, QStringLiteral("error"));
    QCOMPARE(f.dialogs->shown[1].text, QStringLiteral("No s'ha pogut desar la base de dades a l'arxiu ZIP.\n\nUn altre "
                                                      "programa té el fitxer en ús. Tanca'l o espera que acabi i "
                                                      "torna-ho a provar."));
    QVERIFY2(!f.logLines().filter(QStringLiteral("database is locked")).isEmpty(), qPrintable(f.logLines().join('\n')));
    QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("copia.zip"))));
}

void TestUiFailures::failingPostedCallIsLogged()
{
    MainWindowFixture f;
    Toplevel1 *w = f.build();
    bool after = false;
    ui_call(w, [] { throw std::runtime_error("posted call failed"); });
    ui_call(w, [&] { after = true; });
    QTRY_VERIFY(after);
    QVERIFY(has_line(f.logLines(), QStringLiteral("ERROR - Error a ui_call: posted call failed")));
}

QTEST_MAIN(TestUiFailures)
#include "tst_ui_failures.moc"
