#pragma once
// The local socket between a folder's program and a second start there (QLocalSocket and QLocalServer). QtNetwork,
// and what it brings, are loaded only when the socket is first needed: the program links instance_loader.cpp,
// whose functions of the same names load the module veltrum-instance and call its table (a second start before
// anything else; the folder's program once its window is on the screen); tests link instance_channel.cpp itself.
//
// The requests: one line of UTF-8 text, a word and, for a request that takes one, a space and its argument, ended
// by "\n", at most kMaxRequestBytes with its end. The answer is one line, which the listener's answer function
// gives for the request's line. A connection carries one request; one that says nothing for kAnswerWait is closed.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The longest request line, its "\n" included.
constexpr qsizetype kMaxRequestBytes = 1024;
// How long a second start waits for the first program's answer, and the first program for a request's line.
constexpr std::chrono::milliseconds kAnswerWait{2000};
// At most this many connections are served at once; more are closed unanswered.
constexpr int kMaxConnections = 8;

// The answer line (without its end) for a request line (without its end). Called on the UI thread.
using RequestAnswer = std::function<QByteArray(const QByteArray &line)>;

// Why the socket cannot be used (its module cannot be loaded); empty when it can.
QString instance_channel_error();

// Sends one request line (without its "\n") to the program listening on `name` and gives its answer line (without
// its end), or nothing when no program listens there or none answered within `wait`.
std::optional<QByteArray> send_request(const QString &name, const QByteArray &request,
                                       std::chrono::milliseconds wait = kAnswerWait);

// Listens on `name` for requests and answers each with `answer`; the listener is a child of `parent` and listens
// for as long as it lives. Null, with the reason in `error`, when it cannot listen there. A socket file that a
// killed program left (POSIX) is replaced: the lock has said that program is gone.
QObject *listen_for_requests(const QString &name, bool user_alone, RequestAnswer answer, QObject *parent,
                             QString *error);

// The module's table (instance_module.cpp).
struct InstanceModule {
    std::optional<QByteArray> (*send_request)(const QString &name, const QByteArray &request,
                                              std::chrono::milliseconds wait);
    QObject *(*listen_for_requests)(const QString &name, bool user_alone, RequestAnswer answer, QObject *parent,
                                    QString *error);
};
inline constexpr int kInstanceModuleVersion = 1;
