// The reads started at start-up and after an import, against a real database file written by the sqlite3 tool: the
// project list as the selector offers it, every name exactly as stored or refused, never another name in its place;
// a read that would never end given up, a large list read whole within its bound.

#include "db/startup_loads.h"
#include "shell/log.h"
#include "shell/variables.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {
const QString kDb = QStringLiteral("bd/veltrumbd.db");

QStringList run_sqlite(const QString &sql)
{
    const QString out = sqlite3_or_reason(kDb, sql);
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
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

    std::unique_ptr<WorkDir> m_work;

    static QString logText()
    {
        QFile f(logger().filePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    // Runs the project list load on a thread of its own, as the window does.
    static void start(const std::shared_ptr<Load> &load, int bound_ms)
    {
        std::thread([load, bound_ms] {
            load_project_names(
                Connexio(),
                [&load](const ProjectNames &list) {
                    load->names = list.names;
                    load->handed = true;
                },
                bound_ms);
            load->ended = true;
        }).detach();
    }

  private slots:
    void init()
    {
        m_work = std::make_unique<WorkDir>();
        QVERIFY(QDir().mkdir(QStringLiteral("bd")));
        variables().crea = true;
        Connexio::accept_file();
        logger().close();
        QVERIFY(logger().open(m_work->file(QStringLiteral("logs"))));
    }
    void cleanup()
    {
        logger().close();
        m_work.reset();
    }

    // Names given as the bytes stored (hex), each stored as text.
    void projectNamesAsStored_data()
    {
        QTest::addColumn<QStringList>("hex");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("plain and accented, byte order")
            << QStringList{QStringLiteral("616C6661"), QStringLiteral("C3807265"), QStringLiteral("42657461")}
            << QStringList{QStringLiteral("Beta"), QStringLiteral("alfa"), QStringLiteral("Àre")} << QStringList();
        QTest::newRow("four-byte character")
            << QStringList{QStringLiteral("F09F9880")} << QStringList{QStringLiteral("\U0001F600")} << QStringList();
        QTest::newRow("a NUL byte inside")
            << QStringList{QStringLiteral("4E756C"), QStringLiteral("4E756C0048696464656E")}
            << QStringList{QStringLiteral("Nul")} << QStringList{QStringLiteral("Nul\\0Hidden")};
        QTest::newRow("a NUL byte at the end")
            << QStringList{QStringLiteral("416C666100")} << QStringList() << QStringList{QStringLiteral("Alfa\\0")};
        QTest::newRow("bytes that are not UTF-8")
            << QStringList{QStringLiteral("41FF42C3"), QStringLiteral("41")} << QStringList{QStringLiteral("A")}
            << QStringList{QStringLiteral("A\uFFFDB\uFFFD")};
        QTest::newRow("an overlong slash")
            << QStringList{QStringLiteral("C0AF")} << QStringList() << QStringList{QStringLiteral("\uFFFD\uFFFD")};
        QTest::newRow("an encoded surrogate") << QStringList{QStringLiteral("EDA080")} << QStringList()
                                              << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD")};
    }

    void projectNamesAsStored()
    {
        QFETCH(QStringList, hex);
        QFETCH(QStringList, names);
        QFETCH(QStringList, refused);
        QString sql = QStringLiteral("CREATE TABLE `projectes`(`id` integer PRIMARY KEY, `nom` text);");
        for (const QString &h : hex) {
            sql += QStringLiteral("INSERT INTO projectes(nom) VALUES(CAST(X'%1' AS TEXT));").arg(h);
        }
        QCOMPARE(run_sqlite(sql), QStringList());
        const ProjectNames list = read_project_names(Connexio());
        QCOMPARE(list.names, names);
        QCOMPARE(list.refused.size(), refused.size());
        for (qsizetype i = 0; i < refused.size(); ++i) {
            // Compared as UTF-16 code units: a replacement character must not hide anything else.
            QCOMPARE(list.refused[i].toStdU16String(), refused[i].toStdU16String());
        }
    }

    void failedReadIsLoggedAndHandsNothingOn()
    {
        QCOMPARE(run_sqlite(QStringLiteral("CREATE VIEW projectes AS SELECT 1 AS id;")), QStringList());
        bool called = false;
        load_project_names(Connexio(), [&called](const ProjectNames &) { called = true; });
        QVERIFY(!called);
        QFile log(logger().filePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("ERROR - Error a dades_combobox: "));
    }

    void projectLoad_endlessReadGivesUp()
    {
        QCOMPARE(run_sqlite(QStringLiteral("CREATE VIEW projectes(id, nom) AS WITH RECURSIVE n(x) AS (SELECT 1 "
                                           "UNION ALL SELECT x + 1 FROM n) SELECT x, 'P' || x FROM n;")),
                 QStringList());
        const auto load = std::make_shared<Load>();
        start(load, 300);
        // Without a bound the read never ends; the wait here is far above the bound.
        QTRY_VERIFY_WITH_TIMEOUT(load->ended.load(), 10000);
        QVERIFY(!load->handed.load());
        QVERIFY2(logText().contains(QStringLiteral("ERROR - Error a dades_combobox: interrupted")),
                 qPrintable(logText()));
    }

    void projectLoad_largeListReadWhole()
    {
        QCOMPARE(run_sqlite(QStringLiteral("CREATE TABLE projectes(id integer PRIMARY KEY, nom text);"
                                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                           "WHERE x < 20000) INSERT INTO projectes(nom) SELECT printf('P%05d', "
                                           "20001 - x) FROM n;")),
                 QStringList());
        const auto load = std::make_shared<Load>();
        start(load, kProjectLoadBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(load->ended.load(), 10000);
        QVERIFY(load->handed.load());
        QCOMPARE(load->names.size(), 20000);
        QCOMPARE(load->names.first(), QStringLiteral("P00001"));
        QCOMPARE(load->names.last(), QStringLiteral("P20000"));
        QVERIFY(!logText().contains(QStringLiteral("ERROR")));
    }
};

QTEST_GUILESS_MAIN(TestStartupLoads)
#include "tst_startup_loads.moc"
