#include "shell/instance_channel.h"

#include "shell/guard.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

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

// The folder's program's end of the socket: takes the connections and answers one line on each.
class RequestServer : public QLocalServer
{
  public:
    RequestServer(RequestAnswer answer, QObject *parent)
        : QLocalServer(parent)
        , m_answer(std::move(answer))
    {
        connect(this, &QLocalServer::newConnection, this,
                guard(QStringLiteral("Error acceptant una altra arrencada: "), [this] { take_connections(); }));
    }

  private:
    void take_connections()
    {
        while (QLocalSocket *socket = nextPendingConnection()) {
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
            connect(socket, &QLocalSocket::readyRead, this,
                    guard(kRequestLine, [this, socket] { read_request(socket); }));
            if (socket->bytesAvailable() > 0) {
                read_request(socket);
            }
        }
    }

    void read_request(QLocalSocket *socket)
    {
        if (socket->property("answered").toBool()) {
            return;
        }
        const QByteArray head = socket->peek(kMaxRequestBytes);
        const qsizetype end = head.indexOf('\n');
        QByteArray reply;
        if (end >= 0) {
            reply = m_answer(socket->read(end + 1).chopped(1));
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

    RequestAnswer m_answer;
    int m_connections = 0;
};

} // namespace

QString instance_channel_error()
{
    return QString();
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

QObject *listen_for_requests(const QString &name, bool user_alone, RequestAnswer answer, QObject *parent,
                             QString *error)
{
    // With socket options Qt makes the socket beside its place and renames it there, over a socket file that a
    // killed program left (POSIX).
    auto *server = new RequestServer(std::move(answer), parent);
    server->setSocketOptions(user_alone ? QLocalServer::UserAccessOption : QLocalServer::NoOptions);
    if (!server->listen(name)) {
        if (error) {
            *error = server->errorString();
        }
        delete server;
        return nullptr;
    }
    return server;
}
