// The wait for the window: the start-up's database steps and the version request run once the window is on the
// screen, once, and never wait forever for a window that does not come.

#include "shell/when_shown.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <stdexcept>

namespace {

// Swallows every expose event of the application: a window that is shown but never comes on the screen. An event
// filter installed after another is asked first, so this one hides the exposure from a wait armed before it.
class NoExposure : public QObject
{
  protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Expose; }
};

} // namespace

class TestWhenShown : public QObject
{
    Q_OBJECT

  private slots:
    void noWindowRunsAtTheFirstTurn()
    {
        int runs = 0;
        when_window_shown([&] { ++runs; });
        // Never inside the call: the caller finishes what it is doing first.
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
        QTest::qWait(50);
        QCOMPARE(runs, 1);
    }

    void shownWindowRunsOnceItIsExposed()
    {
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(!window.isExposed());
        int runs = 0;
        bool exposedThen = false;
        when_window_shown([&] {
            ++runs;
            exposedThen = window.isExposed();
        });
        // A turn of the event loop with the window not on the screen yet: nothing runs.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 0);
        if (!window.isExposed()) {
            QCOMPARE(runs, 0);
        }
        QTRY_COMPARE(runs, 1);
        QVERIFY(exposedThen);
        QTest::qWait(50);
        QCOMPARE(runs, 1);
    }

    void windowAlreadyOnTheScreen()
    {
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int runs = 0;
        when_window_shown([&] { ++runs; });
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
    }

    void windowNeverExposedRunsAfterTheLimit()
    {
        QWindow window;
        window.resize(200, 100);
        int runs = 0;
        QElapsedTimer waited;
        waited.start();
        window.show();
        when_window_shown([&] { ++runs; }, std::chrono::milliseconds(300));
        NoExposure hide;
        qApp->installEventFilter(&hide);
        QTest::qWait(100);
        QCOMPARE(runs, 0);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 5000);
        QVERIFY(waited.elapsed() >= 300);
        qApp->removeEventFilter(&hide);
        // The exposure that comes after the limit runs nothing more.
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(400);
        QCOMPARE(runs, 1);
    }

    void failureStaysInside()
    {
        bool after = false;
        when_window_shown([] { throw std::runtime_error("broken step"); });
        when_window_shown([&] { after = true; });
        QTRY_VERIFY(after);
    }
};

QTEST_MAIN(TestWhenShown)

#include "tst_when_shown.moc"
