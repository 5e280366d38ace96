// The failure boundary: whatever a step throws (a standard exception, one of the program's or of the SQL library, an
// int, a type of no hierarchy) ends that step alone, with one log line that starts with the step's own words, and
// never reaches the caller, a signal's emitter or the event loop.

#include "db/sql.h"
#include "log_reader.h"
#include "shell/guard.h"
#include "shell/log.h"
#include "test_support.h"
#include "thrown.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <optional>

using thrown::add_kinds;
using thrown::throw_kind;

class TestGuard : public QObject
{
    Q_OBJECT

  private slots:
    void init()
    {
        m_dir.emplace();
        logger().close();
        logger().open(m_dir->file(QStringLiteral("logs")));
    }
    void cleanup()
    {
        logger().close();
        m_dir.reset();
    }

    void guardedStep_data() { add_kinds(); }
    void guardedStep()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        bool after = false;
        const bool ended = guarded(QStringLiteral("Error en exportar l'XLSX: "), [&] {
            throw_kind(kind);
            after = true;
        });
        QVERIFY(!ended);
        QVERIFY(!after);
        QCOMPARE(LogReader().messages(), QStringList{QStringLiteral("ERROR - Error en exportar l'XLSX: ") + what});
        // The next step runs as if nothing had happened, and says nothing.
        LogReader since;
        since.mark();
        QVERIFY(guarded(QStringLiteral("Error en desfer: "), [&] { after = true; }));
        QVERIFY(after);
        QVERIFY(since.lines().isEmpty());
    }

    // A guarded slot: the emitter goes on to its other slots, and each failing slot logs its own line.
    void guardedSlot_data() { add_kinds(); }
    void guardedSlot()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QObject sender;
        int reached = 0;
        QObject::connect(&sender, &QObject::objectNameChanged, &sender,
                         guard(QStringLiteral("Error en triar el mes: "), [&] { throw_kind(kind); }));
        QObject::connect(&sender, &QObject::objectNameChanged, &sender, [&] { ++reached; });
        QObject::connect(&sender, &QObject::objectNameChanged, &sender,
                         guard(QStringLiteral("Error en calcular el total: "), [&] { throw_kind(kind); }));
        sender.setObjectName(QStringLiteral("first"));
        sender.setObjectName(QStringLiteral("second"));
        QCOMPARE(reached, 2);
        const QString first = QStringLiteral("ERROR - Error en triar el mes: ") + what;
        const QString second = QStringLiteral("ERROR - Error en calcular el total: ") + what;
        QCOMPARE(LogReader().messages(), (QStringList{first, second, first, second}));
    }

    // Through the event loop: a timer's guarded call fails, and the loop goes on to the next event.
    void guardedTimer_data() { add_kinds(); }
    void guardedTimer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        bool later = false;
        QTimer::singleShot(0, guard(QStringLiteral("Error a update_rellotge: "), [&] { throw_kind(kind); }));
        QTimer::singleShot(0, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(LogReader().messages(), QStringList{QStringLiteral("ERROR - Error a update_rellotge: ") + what});
    }

  private:
    std::optional<WorkDir> m_dir;
};

QTEST_GUILESS_MAIN(TestGuard)
#include "tst_guard.moc"
