#include "shell/single_instance.h"

#include "shell/file_lock.h"
#include "shell/guard.h"
#include "shell/log.h"

#include <QThread>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const QString kRequestLine = QStringLiteral("Error atenent una petició d'una altra arrencada: ");

milliseconds left_until(Clock::time_point deadline)
{
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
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

// Whether the socket can be used; why not is logged.
bool channel_usable(const QString &name)
{
    const QString error = instance_channel_error();
    if (error.isEmpty()) {
        return true;
    }
    logger().error(
        QStringLiteral("No es pot parlar amb les altres arrencades en aquesta carpeta (%1): %2").arg(name, error));
    return false;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance()
{
    if (m_lock && m_lock->held() && held_program_lock() == m_lock->path()) {
        set_held_program_lock(QString());
    }
}

SingleInstance::Claim SingleInstance::claim(milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    m_lock = std::make_unique<FileLock>(program_lock_path(m_name));
    bool usable_checked = false;
    for (;;) {
        switch (m_lock->try_lock()) {
        case FileLock::State::Held:
            set_held_program_lock(m_lock->path());
            m_first = true;
            return Claim::First;
        case FileLock::State::Failed: {
            logger().error(QStringLiteral("No s'ha pogut bloquejar la carpeta de treball amb %1: %2")
                               .arg(m_lock->path(), m_lock->error()));
            // Without the lock only the socket tells: a program that answers there is the folder's.
            single_instance_platform::allow_others_forward();
            if (channel_usable(m_name)) {
                if (const std::optional<QByteArray> reply = send_request(m_name, kShowRequest, left_until(deadline))) {
                    return shown(*reply) ? Claim::Answered : Claim::NotAnswering;
                }
            }
            m_first = true;
            return Claim::First;
        }
        case FileLock::State::Taken:
        case FileLock::State::Free:
            break;
        }
        // The folder has a program: without the socket there is no asking it.
        if (!usable_checked) {
            usable_checked = true;
            if (!channel_usable(m_name)) {
                return Claim::NotAnswering;
            }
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

void SingleInstance::listen()
{
    if (!m_first || m_tried_listening) {
        return;
    }
    // Tried once: a socket that cannot be made is told once, and the program goes on without it.
    m_tried_listening = true;
    QString error;
    m_server = listen_locally(
        m_name, [this](const QByteArray &line) { return answer(line); }, this, &error);
    if (!m_server) {
        logger().error(
            QStringLiteral("No s'atendran les altres arrencades en aquesta carpeta (%1): %2").arg(m_name, error));
    }
}

void SingleInstance::handle(const QByteArray &word, Handler handler)
{
    m_handlers[word] = std::move(handler);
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
