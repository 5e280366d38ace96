#pragma once
// What the review tests share: a fresh working directory with its database folder and a log of its own, rows put
// in and read back through the sqlite3 command-line tool, and the log lines written since the start.

#include "full_disk.h"
#include "log_reader.h"
#include "shell/log.h"
#include "shell/variables.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <source_location>

namespace review_test {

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

using ::FullDisk;

} // namespace review_test
