/*
 * Holds the lock through an open descriptor: try_lock() opens or makes the file and asks for an
 * exclusive flock without waiting, and unlock(), which the destructor also runs, closes the
 * descriptor.
 */
#include "shell/file_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(QString path)
    : m_path(std::move(path))
{
}

FileLock::~FileLock()
{
    unlock();
}

FileLock::State FileLock::try_lock()
{
    if (m_state == State::Held) {
        return m_state;
    }
    const QByteArray name = QFile::encodeName(m_path);
    int fd = -1;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started later, which could otherwise keep
        // the lock alive after this object has let go.
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return m_state = State::Failed;
    }
    int result = -1;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // close() may change errno, so the reason is saved first.
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK) {
            m_error.clear();
            return m_state = State::Taken;
        }
        m_error = QString::fromLocal8Bit(std::strerror(cause));
        return m_state = State::Failed;
    }
    m_handle = fd;
    m_error.clear();
    return m_state = State::Held;
}

void FileLock::unlock()
{
    if (m_handle >= 0) {
        ::close(int(m_handle)); // lets go of the lock
        m_handle = -1;
    }
    m_state = State::Free;
}
