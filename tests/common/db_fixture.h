#pragma once
// What the tests of the units on the database file share: the log in a temporary folder of its own for the whole
// run, a fresh working folder for each case (with the database's folder `bd/` when the case wants it), and the
// command-line tools the cases read the files back with.

#include "sqlite_tool.h"
#include "test_support.h"

#include "shell/log.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <source_location>

class DbFixture
{
  public:
    enum class Folders { None, Bd };

    // From initTestCase: the standard paths in test mode, the log opened in its temporary folder, and each of
    // `tools` there to run. A failure fails the running test at the caller's line.
    void start_run(const QStringList &tools = {QStringLiteral("sqlite3")},
                   std::source_location where = std::source_location::current())
    {
        QStandardPaths::setTestModeEnabled(true);
        check(m_logDir.isValid(), QStringLiteral("no temporary folder for the log"), where);
        const Outcome log = logger().open(m_logDir.path());
        check(log.ok, QStringLiteral("the log does not open in %1: %2").arg(m_logDir.path(), log.error), where);
        for (const QString &tool : tools) {
            const bool there = tool == QLatin1String("sqlite3") ? sqlite3_available()
                                                                : !QStandardPaths::findExecutable(tool).isEmpty();
            check(there, tool + QStringLiteral(" is needed"), where);
        }
    }

    // From init: a fresh working folder made the current one, with an empty `bd/` for Folders::Bd.
    void start_case(Folders folders = Folders::None, std::source_location where = std::source_location::current())
    {
        m_work = std::make_unique<WorkDir>();
        if (folders == Folders::Bd) {
            check(QDir().mkdir(QStringLiteral("bd")), QStringLiteral("cannot make bd/ in ") + m_work->path(), where);
        }
    }

    // From cleanup: the working folder the run started in made current again, the case's folder removed.
    void end_case() { m_work.reset(); }

    const WorkDir &work() const { return *m_work; }
    QString file(const QString &name) const { return m_work->file(name); }

  private:
    static void check(bool ok, const QString &message, const std::source_location &where)
    {
        if (!ok) {
            QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
        }
    }

    QTemporaryDir m_logDir;
    std::unique_ptr<WorkDir> m_work;
};
