#pragma once
// One program per working folder. The first program started in a folder becomes that folder's program; a second
// start there asks it to bring its window forward and ends, so the database and the session's checkpoint are never
// used by two programs at once.
//
// Who is first is decided by a lock on a file in the temporary folder (FileLock, the system's own file lock), named
// after the user and the folder's canonical path and held for the whole run. The system lets go of it when the
// process ends, however it ends, so the lock of a program that crashed, was killed or died in a power cut is
// taken over at once. The requests travel over a local socket of the
// same name (QLocalServer, reachable by the user alone: UserAccessOption; on Windows the pipe's default security),
// which the first program listens on; the socket alone would not do, since Windows lets several programs make
// pipes of one name.
//
// The requests: one line of UTF-8 text, a word and, for a request that takes one, a space and its argument, ended
// by "\n", at most kMaxRequestBytes with its end. The answer is one line: "ok", or "ok " and a text, when the
// request was carried out; "error " and the reason otherwise. A connection carries one request; one that says
// nothing for kAnswerWait is closed. The first program handles the words given to handle(); the program gives it
// "show" (kShowRequest), which brings its window forward.

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLocalSocket;
class FileLock;

// The longest request line, its "\n" included.
constexpr qsizetype kMaxRequestBytes = 1024;
// How long a second start waits for the first program's answer, and the first program for a request's line.
constexpr std::chrono::milliseconds kAnswerWait{2000};
// At most this many connections are served at once; more are closed unanswered.
constexpr int kMaxConnections = 8;

inline const QByteArray kShowRequest = QByteArrayLiteral("show");

// The name of the lock and the socket of one user's program in one folder: "veltrum-" and 32 hexadecimal digits
// from the user and the folder. `folder` is a canonical path; on Windows, where paths differ in case only for
// the eye, its case is folded.
QString instance_name(const QString &user, const QString &folder);
// The name for the current user and `folder` (its canonical path; the absolute path when it has none).
QString instance_name_for_folder(const QString &folder);

// Sends one request line (without its "\n") to the program listening on `name` and gives its answer line (without
// its end), or nothing when no program listens there or none answered within `wait`.
std::optional<QByteArray> send_request(const QString &name, const QByteArray &request,
                                       std::chrono::milliseconds wait = kAnswerWait);

class SingleInstance : public QObject
{
  public:
    enum class Claim {
        First,        // this program is the folder's: it holds the lock and listens for requests
        Answered,     // the folder's program answered "show": this one ends
        NotAnswering, // the folder has a program, which did not answer within the wait
    };
    // The answer text after "ok" for the request's argument; a thrown failure answers "error failed".
    using Handler = std::function<QByteArray(const QByteArray &argument)>;

    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // Makes this program the folder's, or asks the one that is to show its window. `wait` bounds the time it waits
    // for that program. A lock that cannot be made at all (a temporary folder that refuses it) is logged; a program
    // that answers on the socket is then the folder's, and without one this program is.
    Claim claim(std::chrono::milliseconds wait = kAnswerWait);

    // The handler of one request word; the first program answers unknown words "error unknown request".
    void handle(const QByteArray &word, Handler handler);

    const QString &name() const { return m_name; }
    // Whether this program is the folder's and listens for requests.
    bool listening() const;

  private:
    void listen();
    void take_connections();
    void read_request(QLocalSocket *socket);
    QByteArray answer(const QByteArray &line);

    QString m_name;
    std::unique_ptr<FileLock> m_lock;
    QLocalServer *m_server = nullptr;
    std::map<QByteArray, Handler> m_handlers;
    int m_connections = 0;
};

// The lock file this program holds as its folder's program; empty when it holds none. A file the program leaves
// for a later start (the running session's checkpoint) names it, so that a start can tell a program that still
// runs from one that is gone.
QString held_program_lock();
// Whether the program holding the lock file at `path` still runs. False for an empty path, a missing file, a path
// that is not a folder program's lock in the temporary folder (it is not opened), and this program's own lock: the
// program that named it before is gone, since this one holds it now.
bool program_running(const QString &path);

// Platform parts (single_instance_posix.cpp, single_instance_win.cpp).
namespace single_instance_platform {
// Who the user is, for the name: the user id on POSIX, the domain and user name on Windows.
QString user_key();
// The folder as the name sees it: its case folded on Windows.
QString folder_key(const QString &canonical);
// Who may reach the socket: the user alone (UserAccessOption) on POSIX; on Windows the pipe's default security.
QLocalServer::SocketOptions socket_options();
// Lets the program asked to show its window take the foreground (Windows hands it only to the program in front,
// which a second start is); nothing elsewhere.
void allow_others_forward();
} // namespace single_instance_platform
