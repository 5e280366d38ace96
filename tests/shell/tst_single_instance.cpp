// One program per working folder: a second start reaches the first and ends, a folder's program that was killed
// leaves its name free at once, one that does not answer is told apart from one that answered, two folders do not
// get in each other's way, and the requests' lines are bounded and answered one line each.
//
// The other programs are real processes: this test started again in a peer role (VELTRUM_PEER names it).

#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <future>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The peer's part: claims the name in VELTRUM_PEER_NAME and says on its output what it got ("first", "answered",
// "not answering"), then, when first, "shown" for each show request. "claim" ends after saying; "stay" keeps
// serving until it is killed; "hang" holds the folder with its thread asleep, so nothing is ever answered.
int peer_main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString role = qEnvironmentVariable("VELTRUM_PEER");
    SingleInstance instance(qEnvironmentVariable("VELTRUM_PEER_NAME"));
    instance.handle(kShowRequest, [](const QByteArray &) {
        std::puts("shown");
        std::fflush(stdout);
        return QByteArray();
    });
    const SingleInstance::Claim claim = instance.claim(std::chrono::milliseconds(500));
    instance.listen();
    std::puts(claim == SingleInstance::Claim::First      ? "first"
              : claim == SingleInstance::Claim::Answered ? "answered"
                                                         : "not answering");
    std::fflush(stdout);
    if (claim != SingleInstance::Claim::First || role == QLatin1String("claim")) {
        return 0;
    }
    if (role == QLatin1String("hang")) {
        QThread::sleep(600);
        return 0;
    }
    return app.exec();
}

// A fresh name for each test, so that tests never meet one another's programs.
QString fresh_name()
{
    return instance_name(QStringLiteral("test"), QUuid::createUuid().toString());
}

class Peer
{
  public:
    Peer(const QString &role, const QString &name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELTRUM_PEER"), role);
        env.insert(QStringLiteral("VELTRUM_PEER_NAME"), name);
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {});
    }
    ~Peer()
    {
        process.kill();
        process.waitForFinished();
    }
    // The peer's output so far, line by line; the event loop turns meanwhile.
    QStringList lines()
    {
        output += process.readAllStandardOutput();
        QStringList lines;
        for (const QString &line : QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts)) {
            lines.append(line.trimmed()); // CR LF on Windows
        }
        return lines;
    }
    bool said(const QString &line) { return lines().contains(line); }

    QProcess process;
    QByteArray output;
};

// Sends raw bytes to `name` from a thread of its own (the server answers on this thread's event loop) and gives
// everything that came back until the server closed the connection.
std::future<QByteArray> exchange(const QString &name, const QByteArray &bytes)
{
    return std::async(std::launch::async, [name, bytes] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(5000)) {
            return QByteArray("<no connection>");
        }
        socket.write(bytes);
        socket.flush();
        QByteArray got;
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(10000)) {
            got += socket.readAll();
        }
        got += socket.readAll();
        return got;
    });
}

// Waits for a future while the event loop turns.
QByteArray take(std::future<QByteArray> &future)
{
    if (!QTest::qWaitFor([&] { return future.wait_for(0s) == std::future_status::ready; }, 20000)) {
        return "<no end>";
    }
    return future.get();
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

  private slots:
    // The name depends on the user and on the folder as the system finds it: the same folder reached through a
    // link, a trailing separator or a "." gives the same name; another folder or another user another one.
    void names_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        m_dir = std::make_unique<QTemporaryDir>();
        const QString a = m_dir->filePath(QStringLiteral("a"));
        const QString b = m_dir->filePath(QStringLiteral("b"));
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
        QTest::newRow("same folder") << a << a << true;
#ifndef Q_OS_WIN // a link made by QFile::link is a shortcut there, not the folder
        QVERIFY(QFile::link(a, m_dir->filePath(QStringLiteral("link"))));
        QTest::newRow("through a link") << a << m_dir->filePath(QStringLiteral("link")) << true;
#else
        QTest::newRow("another case") << a << a.toUpper() << true;
#endif
        QTest::newRow("trailing separator") << a << a + QStringLiteral("/") << true;
        QTest::newRow("dot and dot-dot") << a << b + QStringLiteral("/../a/.") << true;
        QTest::newRow("another folder") << a << b << false;
        QTest::newRow("a folder inside") << a << a + QStringLiteral("/bd") << false;
    }
    void names()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QDir().mkpath(m_dir->filePath(QStringLiteral("a/bd")));
        const QString one = instance_name_for_folder(first);
        QCOMPARE(one == instance_name_for_folder(second), same);
        // A name the local socket takes on every system: short, no separators.
        QVERIFY2(QRegularExpression(QStringLiteral("^veltrum-[0-9a-f]{32}$")).match(one).hasMatch(), qPrintable(one));
        QVERIFY(instance_name(QStringLiteral("uid:1000"), first) != instance_name(QStringLiteral("uid:1001"), first));
    }

    // A second start in the folder is answered by the first, whose show handler runs once, and the second says it
    // was answered; the first goes on listening.
    void secondStartIsAnswered()
    {
        const QString name = fresh_name();
        SingleInstance first(name);
        int shown = 0;
        first.handle(kShowRequest, [&shown](const QByteArray &) {
            ++shown;
            return QByteArray();
        });
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        first.listen();
        QVERIFY(first.listening());
        Peer second(QStringLiteral("claim"), name);
        QTRY_VERIFY_WITH_TIMEOUT(second.process.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.lines(), QStringList{QStringLiteral("answered")});
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(shown, 1);
        QVERIFY(first.listening());
        // A first program that refuses to show its window is not taken over: the second start says so.
        first.handle(kShowRequest, [](const QByteArray &) -> QByteArray { throw std::runtime_error("no window"); });
        Peer third(QStringLiteral("claim"), name);
        QTRY_VERIFY_WITH_TIMEOUT(third.process.state() == QProcess::NotRunning, 20000);
        QCOMPARE(third.lines(), QStringList{QStringLiteral("not answering")});
    }

    // The folder's program listens only once it is told to (its window on the screen): a second start in between
    // keeps asking within its wait and is answered then.
    void secondStartWaitsForTheListener()
    {
        const QString name = fresh_name();
        SingleInstance first(name);
        int shown = 0;
        first.handle(kShowRequest, [&shown](const QByteArray &) {
            ++shown;
            return QByteArray();
        });
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QVERIFY(!first.listening());
        QCOMPARE(send_request(name, kShowRequest, 200ms), std::nullopt);
        Peer second(QStringLiteral("claim"), name);
        QTest::qWait(200);
        QCOMPARE(second.process.state(), QProcess::Running);
        first.listen();
        QVERIFY(first.listening());
        QTRY_VERIFY_WITH_TIMEOUT(second.process.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.lines(), QStringList{QStringLiteral("answered")});
        QCOMPARE(shown, 1);
    }

    // Programs in two folders run side by side, each the first of its own.
    void twoFoldersAtOnce()
    {
        SingleInstance here(fresh_name());
        QCOMPARE(here.claim(), SingleInstance::Claim::First);
        here.listen();
        Peer there(QStringLiteral("stay"), fresh_name());
        QTRY_VERIFY_WITH_TIMEOUT(!there.lines().isEmpty(), 20000);
        QCOMPARE(there.lines(), QStringList{QStringLiteral("first")});
        QVERIFY(here.listening());
    }

    // The folder's program in another process answers a start here; once it is killed (SIGKILL: no clean-up of its
    // own), the next start takes the folder over at its first try, and listens under the same name.
    void killedProgramLeavesTheNameFree()
    {
        const QString name = fresh_name();
        Peer holder(QStringLiteral("stay"), name);
        QTRY_VERIFY_WITH_TIMEOUT(holder.said(QStringLiteral("first")), 20000);
        {
            SingleInstance second(name);
            QCOMPARE(second.claim(), SingleInstance::Claim::Answered);
            QTRY_VERIFY_WITH_TIMEOUT(holder.said(QStringLiteral("shown")), 10000);
        }
        holder.process.kill();
        QVERIFY(holder.process.waitForFinished());
        SingleInstance next(name);
        // No wait at all: the lock of a dead program is free, and the socket it left is taken over.
        QCOMPARE(next.claim(std::chrono::milliseconds(0)), SingleInstance::Claim::First);
        next.listen();
        QVERIFY(next.listening());
        const QByteArray reply = [&] {
            next.handle(kShowRequest, [](const QByteArray &) { return QByteArray(); });
            auto future = exchange(name, "show\n");
            return take(future);
        }();
        QCOMPARE(reply, QByteArray("ok\n"));
    }

    // A folder whose program holds it but answers nothing is told as such, not taken over.
    void programThatDoesNotAnswer()
    {
        const QString name = fresh_name();
        Peer holder(QStringLiteral("hang"), name);
        QTRY_VERIFY_WITH_TIMEOUT(holder.said(QStringLiteral("first")), 20000);
        SingleInstance second(name);
        QCOMPARE(second.claim(std::chrono::milliseconds(300)), SingleInstance::Claim::NotAnswering);
        QVERIFY(!second.listening());
    }

    // A lock that cannot be made (its place taken by a folder) leaves the socket to tell: a program answering
    // there is the folder's; with none, this one is, and answers the next start.
    void lockThatCannotBeMade()
    {
        const QString name = fresh_name();
        const QString lock = QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
        QVERIFY(QDir().mkpath(lock));
        const auto cleanup = qScopeGuard([&] { QDir().rmdir(lock); });
        {
            Peer holder(QStringLiteral("stay"), name);
            QTRY_VERIFY_WITH_TIMEOUT(holder.said(QStringLiteral("first")), 20000);
            SingleInstance second(name);
            QCOMPARE(second.claim(), SingleInstance::Claim::Answered);
            QTRY_VERIFY_WITH_TIMEOUT(holder.said(QStringLiteral("shown")), 10000);
        }
        SingleInstance alone(name);
        int shown = 0;
        alone.handle(kShowRequest, [&shown](const QByteArray &) {
            ++shown;
            return QByteArray();
        });
        QCOMPARE(alone.claim(), SingleInstance::Claim::First);
        alone.listen();
        QVERIFY(alone.listening());
        Peer next(QStringLiteral("claim"), name);
        QTRY_VERIFY_WITH_TIMEOUT(next.process.state() == QProcess::NotRunning, 20000);
        QCOMPARE(next.lines(), QStringList{QStringLiteral("answered")});
        QCOMPARE(shown, 1);
        // A program there that refuses the request is still the folder's: the start is not taken over.
        alone.handle(kShowRequest, [](const QByteArray &) -> QByteArray { throw std::runtime_error("no window"); });
        Peer refused(QStringLiteral("claim"), name);
        QTRY_VERIFY_WITH_TIMEOUT(refused.process.state() == QProcess::NotRunning, 20000);
        QCOMPARE(refused.lines(), QStringList{QStringLiteral("not answering")});
    }

    // Only the user reaches the socket.
    void socketIsTheUsers()
    {
#ifdef Q_OS_WIN
        QSKIP("a pipe's default security: the user, the system and the administrators");
#endif
        const QString name = fresh_name();
        SingleInstance first(name);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        first.listen();
        const QFileInfo socket(QDir(QDir::tempPath()).filePath(name));
        QVERIFY(socket.exists());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(socket.permissions() & others, QFile::Permissions());
        QVERIFY(socket.permissions() & QFile::WriteOwner);
    }

    // Each request gets one answer line and the connection is closed: known words, unknown ones, a handler that
    // fails, an answer with line breaks, lines at and over the limit, and a line sent in pieces.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("show") << QByteArray("show\n") << QByteArray("ok\n");
        QTest::newRow("with argument") << QByteArray("echo two words\n") << QByteArray("ok two words\n");
        QTest::newRow("answer with line breaks") << QByteArray("echo a\rb\n") << QByteArray("ok a b\n");
        QTest::newRow("unknown word") << QByteArray("status\n") << QByteArray("error unknown request\n");
        QTest::newRow("word with a prefix of a known one")
            << QByteArray("showx\n") << QByteArray("error unknown request\n");
        QTest::newRow("empty line") << QByteArray("\n") << QByteArray("error unknown request\n");
        QTest::newRow("handler fails") << QByteArray("fail\n") << QByteArray("error failed\n");
        QTest::newRow("longest line") << QByteArray("echo ") + QByteArray(kMaxRequestBytes - 6, 'x') + "\n"
                                      << QByteArray("ok ") + QByteArray(kMaxRequestBytes - 6, 'x') + "\n";
        QTest::newRow("line too long") << QByteArray("echo ") + QByteArray(kMaxRequestBytes, 'x') + "\n"
                                       << QByteArray("error request too long\n");
        QTest::newRow("only the first line") << QByteArray("show\nfail\n") << QByteArray("ok\n");
    }
    void requests()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        const QString name = fresh_name();
        SingleInstance first(name);
        int shown = 0;
        first.handle(kShowRequest, [&shown](const QByteArray &) {
            ++shown;
            return QByteArray();
        });
        first.handle("echo", [](const QByteArray &argument) { return argument; });
        first.handle("fail", [](const QByteArray &) -> QByteArray { throw std::runtime_error("broken"); });
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        first.listen();
        auto future = exchange(name, sent);
        QCOMPARE(take(future), answer);
        QCOMPARE(shown, answer == "ok\n" && sent.startsWith("show") ? 1 : 0);
    }

    // A line that comes in pieces is answered once it is whole; a peer that never ends its line is let go.
    void linesInPieces()
    {
        const QString name = fresh_name();
        SingleInstance first(name);
        first.handle("echo", [](const QByteArray &argument) { return argument; });
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        first.listen();
        auto pieces = std::async(std::launch::async, [name] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(5000)) {
                return QByteArray("<no connection>");
            }
            for (const char *piece : {"ec", "ho ", "abc"}) {
                socket.write(piece);
                socket.waitForBytesWritten(5000);
                if (socket.waitForReadyRead(100)) {
                    return QByteArray("<answered early> ") + socket.readAll();
                }
            }
            socket.write("\n");
            socket.waitForBytesWritten(5000);
            return socket.waitForReadyRead(10000) ? socket.readAll() : QByteArray("<no answer>");
        });
        QCOMPARE(take(pieces), QByteArray("ok abc\n"));
        auto silent = exchange(name, "echo but no end");
        QCOMPARE(take(silent), QByteArray());
    }

    // The request a second start sends gets the answer line; with nobody listening, nothing.
    void sendRequest()
    {
        const QString name = fresh_name();
        QCOMPARE(send_request(name, kShowRequest, 500ms), std::nullopt);
        Peer first(QStringLiteral("stay"), name);
        QTRY_VERIFY_WITH_TIMEOUT(first.said(QStringLiteral("first")), 20000);
        QCOMPARE(send_request(name, kShowRequest), std::optional<QByteArray>("ok"));
        QCOMPARE(send_request(name, "nothing"), std::optional<QByteArray>("error unknown request"));
    }

  private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("VELTRUM_PEER")) {
        return peer_main(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
