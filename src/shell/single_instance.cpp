#include "shell/single_instance.h"

#include "shell/file_lock.h"
#include "shell/guard.h"
#include "shell/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const QString kRequestLine = QStringLiteral("Error atenent una petició d'una altra arrencada: ");

milliseconds left_until(Clock::time_point deadline)
{
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

int as_timeout(milliseconds wait)
{
    return int(std::min<milliseconds::rep>(wait.count(), std::numeric_limits<int>::max()));
}

QString lock_path(const QString &name)
{
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
}

// Whether `path` is the lock of some folder's program of this user: "veltrum-", 32 hexadecimal digits and ".lock" in
// the temporary folder. A path read from a file is tried only then: never a file elsewhere, a device or a share.
bool is_lock_path(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const QString head = QStringLiteral("veltrum-");
    const QString tail = QStringLiteral(".lock");
    if (file.size() != head.size() + 32 + tail.size() || !file.startsWith(head) || !file.endsWith(tail)) {
        return false;
    }
    const QString digits = file.mid(head.size(), 32);
    const bool hex = std::all_of(digits.cbegin(), digits.cend(),
                                 [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
    return hex && path == lock_path(file.chopped(tail.size()));
}

// Whether the folder's program answered that it showed its window; its refusal is logged.
bool shown(const QByteArray &reply)
{
    if (reply == "ok" || reply.startsWith("ok ")) {
        return true;
    }
    logger().error(QStringLiteral("El programa obert en aquesta carpeta no ha mostrat la finestra: ") +
                   QString::fromUtf8(reply));
    return false;
}

// Set once, on the UI thread, before any thread that reads it starts.
QString held_lock;

} // namespace

QString instance_name(const QString &user, const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(user.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(single_instance_platform::folder_key(folder).toUtf8());
    return QStringLiteral("veltrum-") + QString::fromLatin1(hash.result().toHex().left(32));
}

QString instance_name_for_folder(const QString &folder)
{
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        path = QDir::cleanPath(info.absoluteFilePath());
    }
    return instance_name(single_instance_platform::user_key(), path);
}

std::optional<QByteArray> send_request(const QString &name, const QByteArray &request, milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(as_timeout(wait))) {
        return std::nullopt;
    }
    socket.write(request + '\n');
    socket.flush();
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() >= kMaxRequestBytes) {
            return std::nullopt; // not an answer of ours
        }
        const milliseconds left = left_until(deadline);
        if (left.count() == 0 || !socket.waitForReadyRead(as_timeout(left))) {
            return std::nullopt;
        }
    }
    QByteArray line = socket.readLine(kMaxRequestBytes);
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    return line;
}

QString held_program_lock()
{
    return held_lock;
}

bool program_running(const QString &path)
{
    if (path.isEmpty() || path == held_lock || !is_lock_path(path) || !QFileInfo::exists(path)) {
        return false;
    }
    return FileLock(path).try_lock() == FileLock::State::Taken;
}

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance()
{
    if (m_lock && m_lock->held() && held_lock == m_lock->path()) {
        held_lock.clear();
    }
}

bool SingleInstance::listening() const
{
    return m_server && m_server->isListening();
}

SingleInstance::Claim SingleInstance::claim(milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    m_lock = std::make_unique<FileLock>(lock_path(m_name));
    for (;;) {
        switch (m_lock->try_lock()) {
        case FileLock::State::Held:
            held_lock = m_lock->path();
            listen();
            return Claim::First;
        case FileLock::State::Failed: {
            logger().error(QStringLiteral("No s'ha pogut bloquejar la carpeta de treball amb %1: %2")
                               .arg(lock_path(m_name), m_lock->error()));
            // Without the lock only the socket tells: a program that answers there is the folder's.
            single_instance_platform::allow_others_forward();
            if (const std::optional<QByteArray> reply = send_request(m_name, kShowRequest, left_until(deadline))) {
                return shown(*reply) ? Claim::Answered : Claim::NotAnswering;
            }
            listen();
            return Claim::First;
        }
        case FileLock::State::Taken:
        case FileLock::State::Free:
            break;
        }
        const milliseconds left = left_until(deadline);
        if (left.count() == 0) {
            return Claim::NotAnswering;
        }
        single_instance_platform::allow_others_forward();
        if (const std::optional<QByteArray> reply = send_request(m_name, kShowRequest, left)) {
            return shown(*reply) ? Claim::Answered : Claim::NotAnswering;
        }
        // Nobody listens (yet: the holder is starting, or ending): try the lock again shortly.
        QThread::msleep(quint64(std::min<milliseconds::rep>(50, left_until(deadline).count())));
    }
}

void SingleInstance::handle(const QByteArray &word, Handler handler)
{
    m_handlers[word] = std::move(handler);
}

void SingleInstance::listen()
{
    // With socket options Qt makes the socket beside its place and renames it there, over a socket file that a
    // killed program left (POSIX): the lock has said that program is gone.
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(single_instance_platform::socket_options());
    if (!m_server->listen(m_name)) {
        logger().error(QStringLiteral("No s'atendran les altres arrencades en aquesta carpeta (%1): %2")
                           .arg(m_name, m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this,
            guard(QStringLiteral("Error acceptant una altra arrencada: "), [this] { take_connections(); }));
}

void SingleInstance::take_connections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_connections >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that says nothing, or never reads its answer, does not keep its connection.
        QTimer::singleShot(kAnswerWait, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, guard(kRequestLine, [this, socket] { read_request(socket); }));
        if (socket->bytesAvailable() > 0) {
            read_request(socket);
        }
    }
}

void SingleInstance::read_request(QLocalSocket *socket)
{
    if (socket->property("answered").toBool()) {
        return;
    }
    const QByteArray head = socket->peek(kMaxRequestBytes);
    const qsizetype end = head.indexOf('\n');
    QByteArray reply;
    if (end >= 0) {
        reply = answer(socket->read(end + 1).chopped(1));
    } else if (head.size() >= kMaxRequestBytes) {
        reply = QByteArrayLiteral("error request too long");
    } else {
        return; // the rest of the line is still on its way
    }
    socket->setProperty("answered", true);
    socket->write(reply + '\n');
    // Sends what is written, then closes.
    socket->disconnectFromServer();
}

QByteArray SingleInstance::answer(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray word = space < 0 ? line : line.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1);
    const auto handler = m_handlers.find(word);
    if (handler == m_handlers.end()) {
        return QByteArrayLiteral("error unknown request");
    }
    QByteArray text;
    if (!guarded(kRequestLine, [&] { text = handler->second(argument); })) {
        return QByteArrayLiteral("error failed");
    }
    // One line, whatever the handler gave.
    text.replace('\n', ' ').replace('\r', ' ');
    return text.isEmpty() ? QByteArrayLiteral("ok") : QByteArrayLiteral("ok ") + text;
}
