// Notifications on Windows: balloons of one tray icon, made on the application's thread; a caller on any thread
// only posts and never waits. Runs under Wine on an X server with Qt's windows platform (the tray is Wine's).
#include "shell/notifications.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

#include <thread>

namespace {
QList<QSystemTrayIcon *> trayIcons()
{
    return qApp->findChildren<QSystemTrayIcon *>();
}
} // namespace

class TestTrayNotifications : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void oneIconForEveryBalloon_data();
    void oneIconForEveryBalloon();
    void programTrayTakesTheBalloons();
    void recorderTakesThemInstead();
};

void TestTrayNotifications::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows"));
    QVERIFY2(QSystemTrayIcon::isSystemTrayAvailable(), "no system tray on this desktop");
}

void TestTrayNotifications::oneIconForEveryBalloon_data()
{
    QTest::addColumn<int>("fromUiThread");
    QTest::addColumn<int>("fromWorkers");
    QTest::newRow("one from the application's thread") << 1 << 0;
    QTest::newRow("one from a worker") << 0 << 1;
    QTest::newRow("many from both") << 3 << 4;
}

void TestTrayNotifications::oneIconForEveryBalloon()
{
    QFETCH(int, fromUiThread);
    QFETCH(int, fromWorkers);
    const int before = int(trayIcons().size());
    for (int i = 0; i < fromUiThread; ++i) {
        show_notification(QStringLiteral("Comptador en marxa"), QStringLiteral("Projecte <b>&</b> %1").arg(i), 8);
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < fromWorkers; ++i) {
        workers.emplace_back([i] { show_notification(QStringLiteral("Comptador aturat"), QString::number(i), -1); });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    // Only posted so far: the balloon is made when the application's thread runs its events.
    QCOMPARE(int(trayIcons().size()), before);
    QCoreApplication::processEvents(); // every posted balloon runs
    QCOMPARE(int(trayIcons().size()), 1);
    QSystemTrayIcon *tray = trayIcons().constFirst();
    QVERIFY(tray->isVisible());
    QVERIFY2(!tray->icon().isNull(), "the tray icon has no picture (img/veltrum.ico beside the program)");
    QCOMPARE(tray->thread(), qApp->thread());
}

// With the program's own tray icon shown, the balloons are its own: the notification area never holds two of the
// program's icons. Once that icon is gone, the notifications' own icon comes back.
void TestTrayNotifications::programTrayTakesTheBalloons()
{
    auto visibleIcons = [] {
        QList<QSystemTrayIcon *> visible;
        for (QSystemTrayIcon *icon : trayIcons()) {
            if (icon->isVisible()) {
                visible.append(icon);
            }
        }
        return visible;
    };
    QCoreApplication::processEvents();
    auto *program = new QSystemTrayIcon(QIcon(), qApp);
    program->show();
    use_tray_for_notifications(program);
    show_notification(QStringLiteral("Comptador en marxa"), QStringLiteral("Alfa"), 8);
    QCoreApplication::processEvents();
    QCOMPARE(visibleIcons(), QList<QSystemTrayIcon *>{program});

    delete program;
    show_notification(QStringLiteral("Comptador aturat"), QStringLiteral("Alfa"), 8);
    QCoreApplication::processEvents();
    QCOMPARE(int(visibleIcons().size()), 1);
}

void TestTrayNotifications::recorderTakesThemInstead()
{
    QList<QString> recorded;
    QCoreApplication::processEvents(); // the balloons posted by the cases before
    set_notification_recorder([&](const QString &title, const QString &, int) { recorded.append(title); });
    QSystemTrayIcon *tray = trayIcons().isEmpty() ? nullptr : trayIcons().constFirst();
    if (tray) {
        tray->hide();
    }
    show_notification(QStringLiteral("Projecte afegit"), QStringLiteral("Gamma"), 8);
    QCoreApplication::processEvents();
    set_notification_recorder({});
    QCOMPARE(recorded, QList<QString>{QStringLiteral("Projecte afegit")});
    if (tray) {
        QVERIFY2(!tray->isVisible(), "a recorded notification still showed a balloon");
    }
}

QTEST_MAIN(TestTrayNotifications)
#include "tray_notifications.moc"
