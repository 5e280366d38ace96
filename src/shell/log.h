#pragma once
// The program's log: "file.log" in the per-user folder, lines "time - veltrum - LEVEL - message", rotated every
// five days keeping five old files.

#include "shell/outcome.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <mutex>

class Log
{
  public:
    // Opens (creating the folder with its parents) `folder`/file.log for appending; fails with the reason when the
    // folder cannot be created or the file cannot be opened.
    Outcome open(const QString &folder);
    void close();
    bool isOpen() const;

    void error(const QString &message);
    void info(const QString &message);

    QString filePath() const;

    // The per-user folder the program logs to.
    static QString defaultFolder();

    static constexpr int kRotationDays = 5;
    static constexpr int kBackupCount = 5;

  private:
    void write(const char *level, const QString &message);
    void rotate(const QDateTime &now);

    mutable std::mutex m_mutex;
    QString m_folder;
    QFile m_file;
    QDateTime m_rolloverAt;
};

// The program's one log.
Log &logger();
