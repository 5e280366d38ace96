// The reads started at start-up and after an import, against real files: the project list load gives up on a read
// that would never end, and reads a large list whole within its bound.

#include "db/startup_loads.h"
#include "shell/log.h"
#include "shell/variables.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const QString kDb = QStringLiteral("bd/veltrumbd.db");

QString run_sqlite(const QString &file, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
    if (!p.waitForStarted()) {
        return QStringLiteral("<no sqlite3>");
    }
    p.write(sql.toUtf8() + "\n");
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// What one load on a thread of its own handed on and whether it has ended.
struct Load {
    std::atomic<bool> ended{false};
    std::atomic<bool> handed{false};
    QStringList names; // written before `ended`
};

} // namespace

class TestStartupLoads : public QObject
{
    Q_OBJECT

    QTemporaryDir m_logDir;
    std::unique_ptr<WorkDir> m_work;
    qint64 m_logStart = 0;

    QString logSinceStart() const
    {
        QFile f(logger().filePath());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_logStart)) {
            return {};
        }
        return QString::fromLocal8Bit(f.readAll());
    }

    // Runs the project list load on a thread of its own, as the window does.
    static void start(const std::shared_ptr<Load> &load, int bound_ms)
    {
        std::thread([load, bound_ms] {
            load_project_names(
                Connexio(),
                [&load](const QStringList &names) {
                    load->names = names;
                    load->handed = true;
                },
                bound_ms);
            load->ended = true;
        }).detach();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_logDir.isValid());
        QVERIFY(logger().open(m_logDir.path()));
    }

    void init()
    {
        m_work = std::make_unique<WorkDir>();
        QVERIFY(QDir().mkdir(QStringLiteral("bd")));
        // The tables are the file's own: none is added.
        variables().crea = false;
        m_logStart = QFileInfo(logger().filePath()).size();
    }

    void cleanup() { m_work.reset(); }

    void projectLoad_endlessReadGivesUp()
    {
        QCOMPARE(run_sqlite(kDb, QStringLiteral("CREATE VIEW projectes(id, nom) AS WITH RECURSIVE n(x) AS (SELECT 1 "
                                                "UNION ALL SELECT x + 1 FROM n) SELECT x, 'P' || x FROM n;")),
                 QString());
        const auto load = std::make_shared<Load>();
        start(load, 300);
        // Without a bound the read never ends; the wait here is far above the bound.
        QTRY_VERIFY_WITH_TIMEOUT(load->ended.load(), 10000);
        QVERIFY(!load->handed.load());
        QVERIFY2(logSinceStart().contains(QStringLiteral("ERROR - Error a dades_combobox: interrupted")),
                 qPrintable(logSinceStart()));
    }

    void projectLoad_largeListReadWhole()
    {
        QCOMPARE(run_sqlite(kDb, QStringLiteral("CREATE TABLE projectes(id integer PRIMARY KEY, nom text);"
                                                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                                "WHERE x < 20000) INSERT INTO projectes(nom) SELECT printf('P%05d', "
                                                "20001 - x) FROM n;")),
                 QString());
        const auto load = std::make_shared<Load>();
        start(load, kProjectLoadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(load->ended.load(), 10000);
        QVERIFY(load->handed.load());
        QCOMPARE(load->names.size(), 20000);
        QCOMPARE(load->names.first(), QStringLiteral("P00001"));
        QCOMPARE(load->names.last(), QStringLiteral("P20000"));
        QVERIFY(!logSinceStart().contains(QStringLiteral("ERROR")));
    }
};

QTEST_GUILESS_MAIN(TestStartupLoads)
#include "tst_startup_loads.moc"
