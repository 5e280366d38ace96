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
#include <QTest>

#include <stdexcept>

MainWindowFixture::MainWindowFixture(const QList<QPair<QString, std::optional<QString>>> &config,
                                     const QDateTime &now)
{
    dir.installData();
    dir.write(QStringLiteral("config.ini"), config_ini(config));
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

void MainWindowFixture::startUp()
{
    if (!m_window) {
        build();
    }
    m_window->init_threads();
    // The project list load re-enables the selector when its names arrive; today's total comes in the same way.
    QTest::qWait(0);
    for (int i = 0; i < 200 && m_window && !m_window->projectes->isEnabled(); ++i) {
        QTest::qWait(10);
    }
    QTest::qWait(50);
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
