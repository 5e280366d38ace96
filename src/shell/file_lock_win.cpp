/*
 * Holds the lock through an open handle: try_lock() opens or makes the file and locks its first
 * byte without waiting, and unlock(), which the destructor also runs, closes the handle. m_handle
 * is set only once the lock is taken, so a failed try leaves nothing to close later.
 */
#include "shell/file_lock.h"

#include <QDir>

#include <utility>

#include <windows.h>

namespace {
QString system_error(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD size =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = size ? QString::fromWCharArray(text, int(size)).trimmed() : QStringLiteral("error %1").arg(code);
    // FormatMessageW allocated this buffer; if it failed, the pointer is still null, which
    // LocalFree accepts.
    LocalFree(text);
    return message;
}
} // namespace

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
    const QString native = QDir::toNativeSeparators(m_path);
    // Shared for reading and writing, so that another start can open the file and find the lock taken.
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        m_error = system_error(code);
        return m_state = State::Failed;
    }
    // The zeroed offset and the length of one select the first byte: holders must ask for the same
    // byte to exclude each other. The byte need not exist, so an empty file will do.
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
            m_error.clear();
            return m_state = State::Taken;
        }
        m_error = system_error(code);
        return m_state = State::Failed;
    }
    m_handle = reinterpret_cast<qintptr>(file);
    m_error.clear();
    return m_state = State::Held;
}

void FileLock::unlock()
{
    if (m_handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(m_handle)); // lets go of the lock
        m_handle = -1;
    }
    m_state = State::Free;
}
