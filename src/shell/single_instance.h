#pragma once
// One program per working folder. The first program started in a folder becomes that folder's program; a second
// start there asks it to bring its window forward and ends, so the database and the session's checkpoint are never
// used by two programs at once.
//
// Who is first is decided by the folder's lock (program_lock.h), which needs no socket. The requests travel over a
// local socket of the same name (instance_channel.h, reachable by the user alone on POSIX; on Windows the pipe's
// default security), which the first program listens on once its window is on the screen (listen()); the socket
// alone would not do, since Windows lets several programs make pipes of one name. A second start keeps asking
// until its wait is over, so it reaches a first program that is still on its way to listening.
//
// The answer to a request is one line: "ok", or "ok " and a text, when the request was carried out; "error " and
// the reason otherwise. The first program handles the words given to handle(); the program gives it "show"
// (kShowRequest), which brings its window forward.

#include "shell/instance_channel.h"
#include "shell/program_lock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class FileLock;

// The folder's program's end of the socket, a child of `parent` that listens for as long as it lives; null, with the
// reason in `error`, when it cannot listen. On POSIX the system's own socket (instance_server_posix.cpp), so the
// running program needs no QtNetwork; on Windows the module's QLocalServer (instance_server_win.cpp).
QObject *listen_locally(const QString &name, RequestAnswer answer, QObject *parent, QString *error);

inline const QByteArray kShowRequest = QByteArrayLiteral("show");

class SingleInstance : public QObject
{
  public:
    enum class Claim {
        First,        // this program is the folder's: it holds the lock, and listens for requests once listen() ran
        Answered,     // the folder's program answered "show": this one ends
        NotAnswering, // the folder has a program, which did not answer within the wait (or the socket is missing)
    };
    // The answer text after "ok" for the request's argument; a thrown failure answers "error failed".
    using Handler = std::function<QByteArray(const QByteArray &argument)>;

    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // Makes this program the folder's, or asks the one that is to show its window. `wait` bounds the time it waits
    // for that program. A lock that cannot be made at all (a temporary folder that refuses it) is logged; a program
    // that answers on the socket is then the folder's, and without one this program is. A socket that cannot be
    // used (its module is missing) is logged, and a folder held by another program is then NotAnswering.
    Claim claim(std::chrono::milliseconds wait = kAnswerWait);

    // The folder's program starts listening for requests; a socket that cannot be made is logged, and the program
    // goes on without one. Nothing when it is not the folder's program or listens already.
    void listen();

    // The handler of one request word; the first program answers unknown words "error unknown request".
    void handle(const QByteArray &word, Handler handler);

    const QString &name() const { return m_name; }
    // Whether this program is the folder's and listens for requests.
    bool listening() const { return m_server != nullptr; }

  private:
    QByteArray answer(const QByteArray &line);

    QString m_name;
    std::unique_ptr<FileLock> m_lock;
    bool m_first = false;
    bool m_tried_listening = false;
    QObject *m_server = nullptr;
    std::map<QByteArray, Handler> m_handlers;
};
