// The folder's program's end of the local socket on POSIX: the system's own AF_UNIX socket under the name
// QLocalSocket looks for (the temporary folder and the name), watched by QSocketNotifier, so that the program that
// stays running never loads QtNetwork. The same rules as the module's QLocalServer: one line answered per
// connection, at most kMaxConnections at once, a peer silent for kAnswerWait let go, the socket reachable by the
// user alone, and a socket file a killed program left replaced.

#include "shell/single_instance.h"

#include "shell/guard.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kRequestLine = QStringLiteral("Error atenent una petició d'una altra arrencada: ");

QString system_error()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One connection: its line read as it comes, then answered once.
class Connection : public QObject
{
  public:
    Connection(int fd, const RequestAnswer &answer, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_answer(answer)
        , m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, guard(kRequestLine, [this] { read_request(); }));
        // A peer that says nothing does not keep its connection.
        QTimer::singleShot(kAnswerWait, this, [this] { finish(); });
    }
    ~Connection() override { ::close(m_fd); }
    Q_DISABLE_COPY_MOVE(Connection)

  private:
    void read_request()
    {
        if (m_done) {
            return;
        }
        char chunk[kMaxRequestBytes];
        const ssize_t got = ::recv(m_fd, chunk, size_t(kMaxRequestBytes - m_line.size()), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        if (got <= 0) {
            finish(); // the peer went away, or the socket failed
            return;
        }
        m_line.append(chunk, qsizetype(got));
        const qsizetype end = m_line.indexOf('\n');
        QByteArray reply;
        if (end >= 0) {
            reply = m_answer(m_line.left(end));
        } else if (m_line.size() >= kMaxRequestBytes) {
            reply = QByteArrayLiteral("error request too long");
        } else {
            return; // the rest of the line is still on its way
        }
        reply += '\n';
        // Far less than a socket's buffer: sent at once, or the peer is gone.
        (void)::send(m_fd, reply.constData(), size_t(reply.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        finish();
    }

    void finish()
    {
        if (!m_done) {
            m_done = true;
            m_notifier.setEnabled(false);
            deleteLater();
        }
    }

    int m_fd;
    RequestAnswer m_answer;
    QSocketNotifier m_notifier;
    QByteArray m_line;
    bool m_done = false;
};

class Listener : public QObject
{
  public:
    Listener(int fd, QString path, RequestAnswer answer, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_path(std::move(path))
        , m_answer(std::move(answer))
        , m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this,
                guard(QStringLiteral("Error acceptant una altra arrencada: "), [this] { take_connections(); }));
    }
    ~Listener() override
    {
        ::close(m_fd);
        QFile::remove(m_path);
    }
    Q_DISABLE_COPY_MOVE(Listener)

  private:
    void take_connections()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                return; // none waiting (or a connection that went away before it was taken)
            }
            if (m_connections >= kMaxConnections) {
                ::close(fd);
                continue;
            }
            ++m_connections;
            auto *connection = new Connection(fd, m_answer, this);
            connect(connection, &QObject::destroyed, this, [this] { --m_connections; });
        }
    }

    int m_fd;
    QString m_path;
    RequestAnswer m_answer;
    QSocketNotifier m_notifier;
    int m_connections = 0;
};

bool fill_address(sockaddr_un *address, const QByteArray &path)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address->sun_path))) {
        return false;
    }
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

} // namespace

QObject *listen_locally(const QString &name, RequestAnswer answer, QObject *parent, QString *error)
{
    // Made in a folder of its own, which only the user can enter, given the user's rights alone there, then put in
    // its place under the name: over a socket file a killed program left, since the lock has said it is gone.
    const QString path = QDir(QDir::tempPath()).filePath(name);
    QByteArray folder = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    if (!::mkdtemp(folder.data())) {
        *error = system_error();
        return nullptr;
    }
    const QByteArray made = folder + "/s";
    const QByteArray final_path = QFile::encodeName(path);
    sockaddr_un address{};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The name must fit in an address too, for the peers that connect to it.
    bool ok = fd >= 0 && fill_address(&address, final_path) && fill_address(&address, made) &&
              ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 &&
              ::chmod(made.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, kMaxConnections) == 0 &&
              ::rename(made.constData(), final_path.constData()) == 0;
    if (!ok) {
        *error = system_error();
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(made.constData());
    }
    ::rmdir(folder.constData());
    if (!ok) {
        return nullptr;
    }
    return new Listener(fd, path, std::move(answer), parent);
}
