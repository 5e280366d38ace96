#pragma once
// What the review tests share: a fresh working directory with its database folder and a log of its own, rows put
// in and read back through the sqlite3 command-line tool, and the log lines written since the start.

#include "shell/log.h"
#include "shell/variables.h"
#include "log_reader.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <memory>
#include <source_location>

namespace review_test
{

inline const QString kTables = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text);"
    "CREATE TABLE IF NOT EXISTS `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text);"
    "CREATE TABLE IF NOT EXISTS `projectes`(`id` integer PRIMARY KEY, `nom` text);");

// Runs SQL through sqlite3 on a file; its output lines (columns joined by '|'), empty ones left out. A failure of
// the tool fails the calling test at the caller's line.
inline QStringList sqlite3(const QString &file, const QString &sql,
                           std::source_location where = std::source_location::current())
{
    return sqlite3_text(file, sql, 0, where).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A text as an SQL literal, for the test's own statements.
inline QString lit(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The working directory of one test: bd/ with the three tables, the log in logs/.
class ReviewDb
{
  public:
    ReviewDb()
    {
        QDir(dir.path()).mkpath(QStringLiteral("bd"));
        variables().crea = true;
        logger().close();
        logger().open(dir.file(QStringLiteral("logs")));
        sql(kTables);
    }
    ~ReviewDb() { logger().close(); }

    QString dbPath() const { return dir.file(QStringLiteral("bd/veltrumbd.db")); }
    QStringList sql(const QString &statements) const { return sqlite3(dbPath(), statements); }

    void addDay(const QString &dia, const QString &temps) const
    {
        sql(QStringLiteral("INSERT INTO tempdia(dia, temps) VALUES(%1, %2);").arg(lit(dia), lit(temps)));
    }
    void addSession(const QString &dia, const QString &projecte, const QString &temps) const
    {
        sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES(%1, %2, %3);")
                .arg(lit(dia), lit(projecte), lit(temps)));
    }

    QStringList logLines() const { return LogReader().lines(); }

    WorkDir dir;
};

// A tmpfs of a few kilobytes mounted over a folder (as root), whose every byte left can be taken: a full disk for
// the writers' last steps.
class FullDisk
{
  public:
    explicit FullDisk(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=256k"), QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~FullDisk()
    {
        if (m_mounted) {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        }
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Takes every byte left, in a file named "filler"; true when the disk then refuses a byte more.
    bool fill() const
    {
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return false;
        }
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
        return filler.write("x", 1) != 1;
    }

  private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace review_test
