/*
 * Drives the sqlite3 program as a child process, so that tests read, change and lock database
 * files through something other than the code under test. A run feeds its SQL through standard
 * input, closes it and waits; sqlite3_run() reports the outcome, and the helpers built on it turn
 * a failure into a failed test or into text. SqliteLock instead keeps its process alive between
 * construction and release(), with the transaction open until then.
 */
#include "sqlite_tool.h"

#include <QTest>

namespace {
void fail_at(const std::source_location &where, const QString &message)
{
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
}

// Starts the sqlite3 tool. A start that failed ran nothing, so it is tried again: under Wine, with many test
// programs starting processes at once, the system now and then refuses a start it takes a moment later.
bool start_sqlite3(QProcess &p, const QStringList &arguments)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        p.start(QStringLiteral("sqlite3"), arguments);
        if (p.waitForStarted(10000)) {
            return true;
        }
        // With any other error, a timed-out start included, a process may exist already, so no
        // second start is attempted.
        if (p.error() != QProcess::FailedToStart) {
            return false;
        }
        QTest::qWait(200);
    }
    return false;
}
} // namespace

SqliteRun sqlite3_run(const QString &file, const QString &sql, int busyTimeoutMs)
{
    SqliteRun r;
    QProcess p;
    if (!start_sqlite3(p, {QStringLiteral("-batch"), QStringLiteral("-bail"), file})) {
        r.err = QStringLiteral("sqlite3 did not start: %1").arg(p.errorString());
        return r;
    }
    QByteArray input;
    // The dot command goes first, since the timeout has to be set before the first statement meets
    // a lock.
    if (busyTimeoutMs > 0) {
        input += ".timeout " + QByteArray::number(busyTimeoutMs) + "\n";
    }
    input += sql.toUtf8() + "\n";
    p.write(input);
    // The end of input is what makes the tool exit; with the channel open it would wait for more
    // until the 30 s ran out.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("sqlite3 did not finish within 30 s: %1").arg(sql);
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        r.err =
            QStringLiteral("sqlite3 ended with status %1 on \"%2\": %3")
                .arg(p.exitStatus() == QProcess::NormalExit ? QString::number(p.exitCode()) : QStringLiteral("crash"),
                     sql, err);
        return r;
    }
    r.ok = true;
    return r;
}

QString sqlite3_text(const QString &file, const QString &sql, int busyTimeoutMs, std::source_location where)
{
    const SqliteRun r = sqlite3_run(file, sql, busyTimeoutMs);
    if (!r.ok) {
        fail_at(where, r.err);
        return {};
    }
    return r.out;
}

QStringList sqlite3_lines(const QString &file, const QString &sql, int busyTimeoutMs, std::source_location where)
{
    const QString out = sqlite3_text(file, sql, busyTimeoutMs, where);
    // Splitting an empty text gives a list of one empty string, not an empty list.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

QString sqlite3_or_reason(const QString &file, const QString &sql)
{
    const SqliteRun r = sqlite3_run(file, sql);
    return r.ok ? r.out : QStringLiteral("<sqlite3 failed: %1>").arg(r.err);
}

bool sqlite3_available()
{
    QProcess probe;
    probe.start(QStringLiteral("sqlite3"), {QStringLiteral("-version")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

SqliteLock::SqliteLock(const QString &file, const QByteArray &sql)
{
    if (!start_sqlite3(m_process, {QStringLiteral("-batch"), QStringLiteral("-bail"), file})) {
        return;
    }
    // The holder prints the word once everything before it ran, so it holds what `sql` took.
    m_process.write(sql + "\n.print holding\n");
    QByteArray said;
    // The output is gathered over several reads, as the word may arrive in pieces; each read waits
    // at most 50 ms, so the 10 s limit is checked often.
    m_held = QTest::qWaitFor(
        [this, &said] {
            m_process.waitForReadyRead(50);
            said += m_process.readAllStandardOutput();
            return said.contains("holding");
        },
        10000);
}

SqliteLock::~SqliteLock()
{
    release();
}

bool SqliteLock::release()
{
    // Also the way out for a holder that did not start or that ended on a failed statement, and
    // for the destructor after an explicit release().
    if (m_process.state() == QProcess::NotRunning) {
        return true;
    }
    m_process.write("COMMIT;\n.quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
        return false;
    }
    return true;
}
