// Notifications against a real, private session bus with a notification server of our own on it. The executable
// starts itself again under dbus-run-session when it is not already on such a bus, so it never reaches the
// desktop of whoever runs it. That bus has a configuration of its own that starts no service on demand: a
// notification daemon installed on the machine must never take the server's name while a test has it unowned.
// To show that, the bus is also given a service file of its own for the name (a stand-in for an installed daemon)
// in the folders a standard session bus would search.

#include "shell/notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

// A macro, as QSKIP has to return from the test function itself.
#if defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_THREAD_SANITIZER() QSKIP("ThreadSanitizer ends a child started by a threaded process")
#else
#define SKIP_UNDER_THREAD_SANITIZER() (void)0
#endif

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const char *const kPrivateBusMark = "VELTRUM_PRIVATE_BUS";
const char *const kChildArgument = "--notify-child";
const char *const kDaemonArgument = "--installed-daemon";

struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    int expireTimeout = 0;
};

// Answers Notify like a desktop would, or, when silent, takes the call and never answers it.
class FakeNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    QList<NotifyCall> calls;
    bool silent = false;

  public slots:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout)
    {
        Q_UNUSED(hints);
        calls.append({app_name, replaces_id, app_icon, summary, body, actions, expire_timeout});
        if (silent) {
            setDelayedReply(true);
        }
        return uint(calls.size());
    }
};

// One round trip on the program's own connection: whatever it sent before has reached the bus.
void pingBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
}

// The helper process: shows one notification, then makes one round trip on the bus (when there is one) so the
// notification has left before the process ends.
int runChild()
{
    show_notification(QStringLiteral("child title"), QStringLiteral("child <body>"), 3);
    pingBus();
    std::puts("child done");
    return 0;
}

// What an installed notification daemon does when the bus starts it: takes the name and serves it until the bus
// goes away.
int runInstalledDaemon(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeNotificationServer server;
    if (!bus.registerObject(kPath, &server, QDBusConnection::ExportAllSlots) || !bus.registerService(kService)) {
        return 1;
    }
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (!QDBusConnection::sessionBus().isConnected()) {
            app.quit();
        }
    });
    watch.start(200);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

// A session bus like the desktop's, without its service folders: nothing on it is started on demand.
QByteArray privateBusConfiguration()
{
    return QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <keep_umask/>\n"
                             "  <listen>unix:tmpdir=") +
           QFile::encodeName(QDir::tempPath()) +
           QByteArrayLiteral("</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n");
}

int rerunOnPrivateBus(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString configuration = dir.filePath(QStringLiteral("session.conf"));
    const QString services = dir.filePath(QStringLiteral("data/dbus-1/services"));
    const QByteArray daemonService =
        QByteArrayLiteral("[D-BUS Service]\nName=") + kService.toUtf8() + QByteArrayLiteral("\nExec=") +
        QFile::encodeName(QCoreApplication::applicationFilePath()) + ' ' + kDaemonArgument + '\n';
    if (!dir.isValid() || !writeFile(configuration, privateBusConfiguration()) || !QDir().mkpath(services) ||
        !writeFile(services + QStringLiteral("/org.freedesktop.Notifications.service"), daemonService)) {
        std::fprintf(stderr, "cannot write the private bus's configuration in %s\n", qPrintable(dir.path()));
        return 1;
    }
    QStringList arguments{QStringLiteral("--config-file=") + configuration, QStringLiteral("--"),
                          QCoreApplication::applicationFilePath()};
    arguments << QCoreApplication::arguments().mid(1);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPrivateBusMark), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("dbus-run-session"), arguments);
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "cannot start dbus-run-session: %s\n", qPrintable(process.errorString()));
        return 1;
    }
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}
} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

  private:
    FakeNotificationServer m_server;
    QDBusConnection m_serverBus{QString()};

    QString expectedIcon() const
    {
        const QString icon = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("img/veltrum.ico"));
        return QFile::exists(icon) ? QFileInfo(icon).absoluteFilePath() : QString();
    }

    // Runs this executable as the helper process and returns its exit code.
    int runChildProcess(const QString &program, const QProcessEnvironment &environment, QByteArray *output)
    {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(program, {QString::fromLatin1(kChildArgument)});
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            return -1;
        }
        *output = child.readAllStandardOutput();
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

  private slots:
    void initTestCase()
    {
        // The server has a connection of its own, so calls reach it through the bus daemon like any other.
        m_serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-server"));
        QVERIFY2(m_serverBus.isConnected(), qPrintable(m_serverBus.lastError().message()));
        QVERIFY(m_serverBus.registerObject(kPath, &m_server, QDBusConnection::ExportAllSlots));
        QVERIFY(m_serverBus.registerService(kService));
    }

    void init()
    {
        m_server.calls.clear();
        m_server.silent = false;
        set_notification_recorder({});
    }

    void cleanupTestCase()
    {
        set_notification_recorder({});
        m_serverBus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
    }

    void deliveredToServer_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("fromWorker");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("timeout");

        QTest::newRow("start notification") << QStringLiteral("Veltrum") << QStringLiteral("Projecte iniciat: Web") << 8
                                            << false << QStringLiteral("Projecte iniciat: Web") << 8000;
        QTest::newRow("markup in the body arrives escaped")
            << QStringLiteral("Title <i>kept</i>") << QStringLiteral("<b>&") << 5 << false
            << QStringLiteral("&lt;b&gt;&amp;") << 5000;
        QTest::newRow("entity-looking text stays text")
            << QStringLiteral("Còpia") << QStringLiteral("R&amp;D \"any\" 'bo'") << 5 << false
            << QStringLiteral("R&amp;amp;D \"any\" 'bo'") << 5000;
        QTest::newRow("from a worker thread")
            << QStringLiteral("Auto-stop") << QStringLiteral("Aturat") << 5 << true << QStringLiteral("Aturat") << 5000;
    }

    void deliveredToServer()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, duration);
        QFETCH(bool, fromWorker);
        QFETCH(QString, body);
        QFETCH(int, timeout);

        if (fromWorker) {
            std::thread worker([&] { show_notification(title, message, duration); });
            worker.join();
        } else {
            show_notification(title, message, duration);
        }
        QTRY_COMPARE(m_server.calls.size(), 1);
        const NotifyCall &call = m_server.calls.first();
        QCOMPARE(call.appName, QStringLiteral("Veltrum"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.icon, expectedIcon());
        QCOMPARE(call.summary, title);
        QCOMPARE(call.body, body);
        QVERIFY(call.actions.isEmpty());
        QCOMPARE(call.expireTimeout, timeout);
    }

    void defaultDurationIsFiveSeconds()
    {
        show_notification(QStringLiteral("t"), QStringLiteral("m"));
        QTRY_COMPARE(m_server.calls.size(), 1);
        QCOMPARE(m_server.calls.first().expireTimeout, 5000);
    }

    // The icon is the one beside the program: run a copy of this executable from a folder that has one.
    void iconFromProgramFolder()
    {
        SKIP_UNDER_THREAD_SANITIZER();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("tst_notifications"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("img")));
        QFile icon(dir.filePath(QStringLiteral("img/veltrum.ico")));
        QVERIFY(icon.open(QIODevice::WriteOnly));
        icon.write("ico");
        icon.close();

        QByteArray output;
        QCOMPARE(runChildProcess(program, QProcessEnvironment::systemEnvironment(), &output), 0);
        QVERIFY(output.contains("child done"));
        QTRY_COMPARE(m_server.calls.size(), 1);
        QCOMPARE(m_server.calls.first().icon, QFileInfo(icon).absoluteFilePath());
        QCOMPARE(m_server.calls.first().body, QStringLiteral("child &lt;body&gt;"));
        QCOMPARE(m_server.calls.first().expireTimeout, 3000);
    }

    void serverGoneOrSilent()
    {
        // No server on the bus: the bus answers at once that nobody is there, and nothing comes of it.
        QVERIFY(m_serverBus.unregisterService(kService));
        show_notification(QStringLiteral("nobody"), QStringLiteral("listens"), 5);
        pingBus(); // the call has been routed (to nobody) before the server comes back
        QVERIFY(m_serverBus.registerService(kService));

        // A server that takes the call and never answers does not hold the caller either.
        m_server.silent = true;
        show_notification(QStringLiteral("first"), QStringLiteral("unanswered"), 5);
        show_notification(QStringLiteral("second"), QStringLiteral("unanswered"), 5);
        QTRY_COMPARE(m_server.calls.size(), 2);
        QCOMPARE(m_server.calls.at(0).summary, QStringLiteral("first"));
        QCOMPARE(m_server.calls.at(1).summary, QStringLiteral("second"));

        m_server.silent = false;
        show_notification(QStringLiteral("later"), QStringLiteral("answered"), 5);
        QTRY_COMPARE(m_server.calls.size(), 3);
        QCOMPARE(m_server.calls.at(2).summary, QStringLiteral("later"));
        for (const NotifyCall &call : m_server.calls) {
            QVERIFY(call.summary != QLatin1String("nobody"));
        }
    }

    void withoutSessionBus()
    {
        SKIP_UNDER_THREAD_SANITIZER();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus-here")));
        environment.remove(QStringLiteral("DISPLAY")); // no way to start a bus on demand either

        QByteArray output;
        QCOMPARE(runChildProcess(QCoreApplication::applicationFilePath(), environment, &output), 0);
        QVERIFY(output.contains("child done"));
    }

    void recorderTakesNotifications()
    {
        QList<std::tuple<QString, QString, int>> recorded;
        std::mutex mutex;
        set_notification_recorder([&](const QString &title, const QString &message, int duration) {
            std::lock_guard lock(mutex);
            recorded.append({title, message, duration});
        });
        show_notification(QStringLiteral("Start"), QStringLiteral("<b>&"), 8);
        std::thread worker([] { show_notification(QStringLiteral("Stop"), QStringLiteral("from a worker")); });
        worker.join();
        QCOMPARE(recorded, (QList<std::tuple<QString, QString, int>>{
                               {QStringLiteral("Start"), QStringLiteral("<b>&"), 8},
                               {QStringLiteral("Stop"), QStringLiteral("from a worker"), 5}}));

        // A recorder that fails does not fail the caller.
        set_notification_recorder([](const QString &, const QString &, int) { throw std::runtime_error("full"); });
        show_notification(QStringLiteral("t"), QStringLiteral("m"));

        // Nothing went to the desktop meanwhile; without the recorder it does again.
        set_notification_recorder({});
        show_notification(QStringLiteral("desktop again"), QStringLiteral("m"));
        QTRY_COMPARE(m_server.calls.size(), 1);
        QCOMPARE(m_server.calls.first().summary, QStringLiteral("desktop again"));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kChildArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    if (argc > 1 && qstrcmp(argv[1], kDaemonArgument) == 0) {
        return runInstalledDaemon(argc, argv);
    }
    if (qgetenv(kPrivateBusMark) != "1") {
        return rerunOnPrivateBus(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestNotifications test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notifications.moc"
