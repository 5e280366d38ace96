#pragma once
// A lock held on a file for as long as this object lives: the system's own file lock (flock on POSIX, LockFileEx
// on Windows), which it lets go of when the process ends, however it ends. So a lock whose holder crashed, was
// killed or died in a power cut is free at once, and a held lock always means a live holder, whatever process
// numbers say. The file is made when missing and never removed: removing it could let two holders in (one on the
// old file, one on a new one of the same name).

#include <QString>

class FileLock
{
  public:
    enum class State {
        Free,  // not tried, or let go of
        Held,  // this object holds the lock
        Taken, // another holder (another process, or another FileLock) has it
        Failed // the file could not be made or locked; error() says why
    };

    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Tries to take the lock without waiting; the state after it.
    State try_lock();
    // Lets go of the lock (the file stays).
    void unlock();

    State state() const { return m_state; }
    bool held() const { return m_state == State::Held; }
    const QString &path() const { return m_path; }
    const QString &error() const { return m_error; }

  private:
    QString m_path;
    State m_state = State::Free;
    QString m_error;
    qintptr m_handle = -1; // the open file: a descriptor on POSIX, a HANDLE on Windows
};
