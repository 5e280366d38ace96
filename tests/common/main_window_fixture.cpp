#include "main_window_fixture.h"

#include "shell/clock.h"
#include "shell/desktop.h"
#include "shell/log.h"
#include "shell/notifications.h"
#include "shell/pointer.h"
#include "shell/texts.h"
#include "shell/variables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <stdexcept>

MainWindowFixture::MainWindowFixture(const QList<QPair<QString, std::optional<QString>>> &config,
                                     const QDateTime &now)
{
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
    Dialogs::install(nullptr);
    Desktop::setOpener({});
    set_notification_recorder({});
    Pointer::setReader({});
    Clock::reset();
    logger().close();
}

Toplevel1 *MainWindowFixture::build()
{
    const TextTable texts = load_language(window_language(dir.file(QStringLiteral("config.ini"))));
    m_window = new Toplevel1(texts);
    return m_window.data();
}

namespace {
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

void MainWindowFixture::startUp()
{
    if (!m_window) {
        build();
    }
    ReloadWatch watch;
    m_window->projectes->installEventFilter(&watch);
    m_window->init_threads();
    QTest::qWaitFor([&] { return watch.done; }, 20000);
    if (m_window) {
        m_window->projectes->removeEventFilter(&watch);
    }
    // Today's total, when there is one, arrives from the other worker.
    const std::optional<QString> stored = Connexio().load_daily_total(m_window->dia());
    if (stored && parse_duration(*stored)) {
        QTest::qWaitFor([&] { return m_window->temporal_dia_guardat == *stored; }, 20000);
    }
}

QString MainWindowFixture::dbPath() const
{
    return dir.file(QStringLiteral("bd/veltrumbd.db"));
}

QStringList MainWindowFixture::sql(const QString &statement) const
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath(), statement});
    p.waitForFinished(10000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

void MainWindowFixture::addProjects(const QStringList &names) const
{
    Connexio db;
    Connection c = db.sqlite_conection();
    if (!c) {
        return;
    }
    for (const QString &n : names) {
        SQLite::Statement insert(*c, "INSERT INTO `projectes`(`nom`) VALUES(?)");
        insert.bind(1, n.toStdString());
        insert.exec();
    }
}

QStringList MainWindowFixture::logLines() const
{
    QFile f(logger().filePath());
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString all = QString::fromLocal8Bit(f.readAll());
    QStringList lines = all.split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}
