#include "main_window_fixture.h"

#include "log_reader.h"
#include "sqlite_tool.h"

#include "shell/clock.h"
#include "shell/desktop.h"
#include "shell/log.h"
#include "shell/look.h"
#include "shell/notifications.h"
#include "shell/pointer.h"
#include "shell/startup.h"
#include "shell/texts.h"
#include "shell/variables.h"
#include "shell/workers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <stdexcept>

void use_catalan_texts()
{
    const TextTable ca = load_language(QStringLiteral("ca_ES"), QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"));
    set_startup_texts({ca, ca, ca, ca});
}

MainWindowFixture::MainWindowFixture(const QList<QPair<QString, std::optional<QString>>> &config, const QDateTime &now)
{
    // The program sets the flat theme at start; windows under test get it too.
    look::use_flat_theme(*qApp);
    dir.installData();
    // The stored year is the clock's, so that no start-of-year question comes unless a test asks for one.
    QList<QPair<QString, std::optional<QString>>> settings = {
        {QStringLiteral("any_actual"), QString::number(now.date().year())}};
    settings += config;
    dir.write(QStringLiteral("config.ini"), config_ini(settings));
    QDir(dir.path()).mkpath(QStringLiteral("bd"));
    load_variables(dir.file(QStringLiteral("config.ini")));
    variables().crea = true;
    variables().bd_temp = true;
    Connexio::accept_file();

    logger().close();
    logger().open(dir.file(QStringLiteral("logs")));

    Clock::setNow(now);
    Pointer::setReader([this] {
        ++pointerReads;
        if (pointerFails) {
            throw std::runtime_error("pointer unavailable");
        }
        return pointer;
    });
    Pointer::setIdleReader([this] { return idle; });
    set_notification_recorder([this](const QString &title, const QString &message, int duration) {
        notifications.append({title, message, duration});
    });
    Desktop::setOpener([this](const QUrl &url) {
        opened.append(url);
        return openSucceeds;
    });
    dialogs = ScriptedDialogs::install();
}

MainWindowFixture::~MainWindowFixture()
{
    delete m_window.data();
    QCoreApplication::processEvents();
    // The window's workers (the version check, the database reads) use the log and the seams below: the next test
    // must not get their lines, nor the process end while they run.
    if (!wait_for_workers(std::chrono::seconds(60))) {
        qWarning("MainWindowFixture: %d worker(s) still running after 60 s", running_workers());
    }
    Dialogs::install(nullptr);
    Desktop::setOpener({});
    set_notification_recorder({});
    Pointer::setReader({});
    Pointer::setIdleReader({});
    Clock::reset();
    logger().close();
}

Toplevel1 *MainWindowFixture::build()
{
    const TextTable texts = load_language(window_language(dir.file(QStringLiteral("config.ini"))));
    m_window = new Toplevel1(texts, tickInterval);
    return m_window.data();
}

namespace {
// Fails the running test at the caller's line; false, for the caller to return.
bool fail_at(const std::source_location &where, const QString &message)
{
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
    return false;
}

// Sees the project list load lock the selector and then unlock it: the load's last post has run.
class ReloadWatch : public QObject
{
  public:
    bool locked = false;
    bool done = false;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            const bool enabled = static_cast<QWidget *>(watched)->isEnabled();
            locked = locked || !enabled;
            done = done || (locked && enabled);
        }
        return false;
    }
};
} // namespace

bool MainWindowFixture::startUp(std::source_location where)
{
    if (!m_window) {
        build();
    }
    ReloadWatch watch;
    m_window->projectes->installEventFilter(&watch);
    m_window->init_threads();
    const bool loaded = QTest::qWaitFor([&] { return watch.done || !m_window; }, 20000);
    if (!m_window) {
        return fail_at(where, QStringLiteral("the main window was destroyed during the start-up"));
    }
    m_window->projectes->removeEventFilter(&watch);
    if (!loaded) {
        return fail_at(where,
                       QStringLiteral("the project list load did not lock and then unlock the selector within 20 s"));
    }
    // Today's total, when there is one, arrives from the other worker.
    std::optional<QString> stored;
    try {
        stored = Connexio().load_daily_total(m_window->dia());
    } catch (const std::exception &e) {
        return fail_at(where,
                       QStringLiteral("today's stored total cannot be read: %1").arg(QString::fromUtf8(e.what())));
    }
    if (stored && parse_duration(*stored)) {
        const bool arrived =
            QTest::qWaitFor([&] { return !m_window || m_window->temporal_dia_guardat == *stored; }, 20000);
        if (!m_window || !arrived) {
            return fail_at(
                where, QStringLiteral("today's stored total \"%1\" did not reach the window within 20 s").arg(*stored));
        }
    }
    return true;
}

QString MainWindowFixture::dbPath() const
{
    return dir.file(QStringLiteral("bd/veltrumbd.db"));
}

QStringList MainWindowFixture::sql(const QString &statement, std::source_location where) const
{
    // The start-up worker reading today's total may still hold a read lock: wait for it rather than fail.
    return sqlite3_lines(dbPath(), statement, 10000, where);
}

void MainWindowFixture::addProjects(const QStringList &names, std::source_location where) const
{
    Connexio db;
    SqliteHandle c = db.sqlite_conection();
    if (!c) {
        fail_at(where, QStringLiteral("no connection to %1 to add projects").arg(dbPath()));
        return;
    }
    try {
        for (const QString &n : names) {
            SQLite::Statement insert(*c, "INSERT INTO `projectes`(`nom`) VALUES(?)");
            insert.bind(1, n.toStdString());
            insert.exec();
        }
    } catch (const std::exception &e) {
        fail_at(where, QStringLiteral("adding projects failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

QStringList MainWindowFixture::logLines() const
{
    return LogReader().lines();
}
