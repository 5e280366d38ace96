// The session timer: counting by the clock, one worker at a time, and a clean end.

#include "tracking/timer_service.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kInterval = 0.02; // seconds; short, and every check below is a bound that load cannot break
constexpr auto kPatience = 10s;    // how long a test waits for something that must happen
const double kEps = 1e-6;          // rounding of the clock's readings

double secondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A number for the calling thread, never given to another one (thread ids are reused once a thread ended).
int threadSerial()
{
    static std::atomic<int> next{0};
    thread_local const int serial = ++next;
    return serial;
}

// Records every tick: the reported total, the worker's thread and when it came.
class Ticks
{
  public:
    struct Tick {
        double seconds;
        int worker;
        Clock::time_point at;
    };

    TickHandler handler()
    {
        return [this](double s) { add(s); };
    }

    void add(double s)
    {
        {
            std::lock_guard lk(m_mutex);
            m_ticks.push_back({s, threadSerial(), Clock::now()});
        }
        m_cv.notify_all();
    }

    // Waits until at least n ticks have come; false if they did not within the given time.
    bool waitFor(std::size_t n,
                 std::chrono::milliseconds within = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience))
    {
        std::unique_lock lk(m_mutex);
        return m_cv.wait_for(lk, within, [&] { return m_ticks.size() >= n; });
    }

    std::vector<Tick> all() const
    {
        std::lock_guard lk(m_mutex);
        return m_ticks;
    }

    std::size_t count() const
    {
        std::lock_guard lk(m_mutex);
        return m_ticks.size();
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Tick> m_ticks;
};

// Ticks from a single worker: one thread, totals growing by at least one interval each time.
void verifyOneStream(const std::vector<Ticks::Tick> &ticks, std::size_t from = 0)
{
    for (std::size_t i = from + 1; i < ticks.size(); ++i) {
        QCOMPARE(ticks[i].worker, ticks[from].worker);
        QVERIFY2(
            ticks[i].seconds - ticks[i - 1].seconds >= kInterval - kEps,
            qPrintable(QStringLiteral("tick %1 grew by %2 s").arg(i).arg(ticks[i].seconds - ticks[i - 1].seconds)));
    }
}

} // namespace

class TestTimerService : public QObject
{
    Q_OBJECT

  private slots:
    void newService_isIdleAtZero();
    void startTwice_startsOneWorker();
    void pauseRightAfterStart_addsNothing_data();
    void pauseRightAfterStart_addsNothing();
    void resetWhileRunning_nextTickReportsOnlyTheLastStep();
    void throwingCallback_keepsTicking_data();
    void throwingCallback_keepsTicking();
    void noCallback_stillCounts();
    void startAfterPause_continuesFromKeptTotal_data();
    void startAfterPause_continuesFromKeptTotal();
    void lateTick_addsTheTrueTime();
    void callbackMayCallTheService();
    void startDuringPausedTick_waitsForThatTick();
    void pauseStartStorm_onlyOneWorkerCounts_data();
    void pauseStartStorm_onlyOneWorkerCounts();
    void destroyRunning_isClean_data();
    void destroyRunning_isClean();
    void destroyFromInsideTheCallback_isClean();
};

void TestTimerService::newService_isIdleAtZero()
{
    Ticks ticks;
    TimerService timer(ticks.handler(), kInterval);
    QVERIFY(!timer.is_running());
    QCOMPARE(timer.current_seconds(), 0.0);
    timer.add_seconds(2.5);
    timer.add_seconds(1.0);
    QCOMPARE(timer.current_seconds(), 3.5);
    timer.reset();
    QCOMPARE(timer.current_seconds(), 0.0);
    timer.pause(); // never started: nothing to stop
    QVERIFY(!timer.is_running());
    QCOMPARE(ticks.count(), std::size_t(0));
}

void TestTimerService::startTwice_startsOneWorker()
{
    Ticks ticks;
    TimerService timer(ticks.handler(), kInterval);
    const auto before = Clock::now();
    timer.start();
    timer.start();
    QVERIFY(timer.is_running());
    QVERIFY(ticks.waitFor(5));
    timer.pause();
    const auto after = Clock::now();
    QVERIFY(!timer.is_running());

    const auto all = ticks.all();
    verifyOneStream(all);
    // The first tick comes one interval after start; two workers would also count double.
    QVERIFY(all.front().seconds >= kInterval - kEps);
    QVERIFY(timer.current_seconds() <= secondsBetween(before, after));
}

void TestTimerService::pauseRightAfterStart_addsNothing_data()
{
    QTest::addColumn<int>("cycles");
    QTest::newRow("once") << 1;
    QTest::newRow("several in a row") << 20;
}

void TestTimerService::pauseRightAfterStart_addsNothing()
{
    QFETCH(int, cycles);
    Ticks ticks;
    // A long interval: every run below is certainly shorter than one.
    TimerService timer(ticks.handler(), 5.0);
    for (int i = 0; i < cycles; ++i) {
        timer.start();
        timer.pause();
    }
    QVERIFY(!timer.is_running());
    QCOMPARE(timer.current_seconds(), 0.0);
    QCOMPARE(ticks.count(), std::size_t(0));
}

void TestTimerService::resetWhileRunning_nextTickReportsOnlyTheLastStep()
{
    Ticks ticks;
    TimerService timer(ticks.handler(), kInterval);
    timer.start();
    QVERIFY(ticks.waitFor(3));
    timer.reset();
    QVERIFY(timer.is_running());
    const std::size_t seen = ticks.count();
    QVERIFY(ticks.waitFor(seen + 1));
    timer.pause();

    const auto all = ticks.all();
    const auto &next = all[seen];
    // The step ended with this tick began after the one before the last seen tick had been reported.
    QVERIFY(next.seconds >= kInterval - kEps);
    QVERIFY2(next.seconds <= secondsBetween(all[seen - 2].at, next.at) + kEps,
             qPrintable(QString::number(next.seconds)));
    QVERIFY(next.seconds < all[seen - 1].seconds);
}

void TestTimerService::throwingCallback_keepsTicking_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("standard exception") << 0;
    QTest::newRow("any other value") << 1;
}

void TestTimerService::throwingCallback_keepsTicking()
{
    QFETCH(int, kind);
    Ticks ticks;
    TimerService timer(
        [&](double s) {
            ticks.add(s);
            if (kind == 0) {
                throw std::runtime_error("tick handler failed");
            }
            throw std::string("tick handler failed");
        },
        kInterval);
    timer.start();
    QVERIFY(ticks.waitFor(4));
    QVERIFY(timer.is_running());
    timer.pause();
    verifyOneStream(ticks.all());
}

void TestTimerService::noCallback_stillCounts()
{
    TimerService timer({}, kInterval);
    const auto before = Clock::now();
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(timer.current_seconds() >= 3 * kInterval, 10000);
    timer.pause();
    const auto after = Clock::now();
    const double total = timer.current_seconds();
    QVERIFY(total <= secondsBetween(before, after));

    // Paused: the total stays where it is.
    std::this_thread::sleep_for(std::chrono::duration<double>(3 * kInterval));
    QCOMPARE(timer.current_seconds(), total);
}

void TestTimerService::startAfterPause_continuesFromKeptTotal_data()
{
    QTest::addColumn<int>("ticksBeforePause");
    QTest::addColumn<double>("added");
    QTest::newRow("after a run") << 2 << 0.0;
    QTest::newRow("after a run and added seconds") << 2 << 5.0;
    QTest::newRow("added seconds only") << 0 << 5.0;
}

void TestTimerService::startAfterPause_continuesFromKeptTotal()
{
    QFETCH(int, ticksBeforePause);
    QFETCH(double, added);
    Ticks ticks;
    TimerService timer(ticks.handler(), kInterval);

    if (ticksBeforePause > 0) {
        timer.start();
        QVERIFY(ticks.waitFor(ticksBeforePause));
        timer.pause();
        // The time between the last tick and the pause is not added: the kept total is the last one reported.
        const double kept = timer.current_seconds();
        QTRY_COMPARE_WITH_TIMEOUT(ticks.all().back().seconds, kept, 10000);
    }
    timer.add_seconds(added);
    const double kept = timer.current_seconds();
    const std::size_t seen = ticks.count();

    const auto restarted = Clock::now();
    timer.start();
    QVERIFY(ticks.waitFor(seen + 1));
    timer.pause();

    const auto tick = ticks.all()[seen];
    QVERIFY2(tick.seconds - kept >= kInterval - kEps, qPrintable(QString::number(tick.seconds - kept)));
    QVERIFY(tick.seconds - kept <= secondsBetween(restarted, tick.at) + kEps);
}

void TestTimerService::lateTick_addsTheTrueTime()
{
    // Each tick's callback takes three intervals; the next total still grows by all the time that passed.
    const auto slow = std::chrono::duration<double>(3 * kInterval);
    Ticks ticks;
    TimerService timer(
        [&](double s) {
            ticks.add(s);
            std::this_thread::sleep_for(slow);
        },
        kInterval);
    const auto before = Clock::now();
    timer.start();
    QVERIFY(ticks.waitFor(4));
    timer.pause();
    const auto after = Clock::now();

    const auto all = ticks.all();
    for (std::size_t i = 1; i < all.size(); ++i) {
        const double step = all[i].seconds - all[i - 1].seconds;
        QVERIFY2(step >= slow.count() + kInterval - kEps, qPrintable(QString::number(step)));
        // A step starts at the worker's clock reading, after the tick before the previous one was reported.
        if (i >= 2) {
            QVERIFY(step <= secondsBetween(all[i - 2].at, all[i].at) + kEps);
        }
    }
    QVERIFY(timer.current_seconds() <= secondsBetween(before, after));
}

void TestTimerService::callbackMayCallTheService()
{
    // The callback runs outside the lock: reading, adding, pausing and starting from it must not deadlock.
    Ticks ticks;
    TimerService *self = nullptr;
    std::atomic<int> calls{0};
    TimerService timer(
        [&](double s) {
            ticks.add(s);
            self->current_seconds();
            self->add_seconds(0.0);
            if (++calls == 2) {
                self->pause();
                self->start();
            }
        },
        kInterval);
    self = &timer;
    timer.start();
    QVERIFY(ticks.waitFor(5));
    timer.pause();
    QVERIFY(!timer.is_running());

    // Started again from inside a tick: a new worker takes over, and the totals still only grow.
    const auto all = ticks.all();
    QVERIFY(all[0].worker == all[1].worker);
    QVERIFY(all[2].worker != all[1].worker);
    verifyOneStream(all, 2);
    QVERIFY(all[2].seconds - all[1].seconds >= kInterval - kEps);
}

void TestTimerService::startDuringPausedTick_waitsForThatTick()
{
    // The first tick's callback is held until the test lets it go; meanwhile the session is paused and started
    // again. The new session must not begin while the paused worker is still reporting.
    std::mutex mutex;
    std::condition_variable cv;
    bool inFirstTick = false;
    bool release = false;
    Clock::time_point firstTickEnded;
    Ticks ticks;
    TimerService timer(
        [&](double s) {
            ticks.add(s);
            std::unique_lock lk(mutex);
            if (!inFirstTick) {
                inFirstTick = true;
                cv.notify_all();
                cv.wait(lk, [&] { return release; });
                firstTickEnded = Clock::now();
            }
        },
        kInterval);
    timer.start();
    {
        std::unique_lock lk(mutex);
        QVERIFY(cv.wait_for(lk, kPatience, [&] { return inFirstTick; }));
    }
    timer.pause();
    Clock::time_point startReturned;
    std::thread starter([&] {
        timer.start();
        startReturned = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(3 * kInterval));
    {
        std::lock_guard lk(mutex);
        release = true;
    }
    cv.notify_all();
    starter.join();
    QVERIFY(ticks.waitFor(2));
    timer.pause();

    QVERIFY(startReturned >= firstTickEnded);
    const auto all = ticks.all();
    QVERIFY(all[1].worker != all[0].worker);
    QVERIFY(all[1].seconds - all[0].seconds >= kInterval - kEps);
}

void TestTimerService::pauseStartStorm_onlyOneWorkerCounts_data()
{
    QTest::addColumn<double>("interval");
    QTest::addColumn<bool>("secondThread");
    // Runs of zero to one and a half intervals: pause() and start() race with workers waking for a tick.
    QTest::newRow("test thread, 1 ms") << 0.001 << false;
    QTest::newRow("test thread, 20 ms") << kInterval << false;
    QTest::newRow("two threads, 1 ms") << 0.001 << true;
}

void TestTimerService::pauseStartStorm_onlyOneWorkerCounts()
{
    QFETCH(double, interval);
    QFETCH(bool, secondThread);
    const int cycles = interval < 0.01 ? 400 : 60;

    Ticks ticks;
    // A callback that takes a little while, so that pauses also come while a tick is being reported.
    TimerService timer(
        [&](double s) {
            ticks.add(s);
            std::this_thread::sleep_for(std::chrono::duration<double>(interval / 4));
        },
        interval);

    // Around every start of the test thread: the clock just before the call and just after it returned.
    struct Window {
        Clock::time_point before, after;
    };
    std::vector<Window> starts;
    auto storm = [&timer, interval, cycles](std::vector<Window> *record) {
        for (int i = 0; i < cycles; ++i) {
            const auto before = Clock::now();
            timer.start();
            const auto after = Clock::now();
            if (record) {
                record->push_back({before, after});
            }
            timer.start(); // already running: no effect
            if (i % 3 != 0) {
                std::this_thread::sleep_for(std::chrono::duration<double>(interval * (i % 3) * 0.75));
            }
            timer.pause();
        }
    };

    const auto first = Clock::now();
    std::thread other;
    if (secondThread) {
        other = std::thread(storm, nullptr);
    }
    storm(secondThread ? nullptr : &starts);
    if (other.joinable()) {
        other.join();
    }

    // The final run: once start() has returned, only its own worker reports.
    const std::size_t seen = ticks.count();
    const auto lastBefore = Clock::now();
    timer.start();
    const auto lastAfter = Clock::now();
    starts.push_back({lastBefore, lastAfter});
    QVERIFY(ticks.waitFor(seen + 5));
    timer.pause();
    const double total = timer.current_seconds();
    const auto end = Clock::now();
    const auto all = ticks.all();

    // Only one worker counted at a time: nothing counted twice, and every reported total grew.
    QVERIFY(total <= secondsBetween(first, end));
    for (std::size_t i = 1; i < all.size(); ++i) {
        QVERIFY2(all[i].seconds > all[i - 1].seconds, qPrintable(QStringLiteral("tick %1 went back").arg(i)));
    }
    for (std::size_t i = seen + 1; i < all.size(); ++i) {
        QCOMPARE(all[i].worker, all[seen].worker);
        QVERIFY(all[i].seconds - all[i - 1].seconds >= interval - kEps);
    }

    if (!secondThread) {
        // Between one start's return and the next start's call only that start's worker may tick, and a
        // worker that was paused never ticks again in a later window.
        std::vector<int> owner(starts.size(), 0);
        std::size_t w = 0;
        for (const auto &tick : all) {
            while (w + 1 < starts.size() && starts[w + 1].before < tick.at) {
                ++w;
            }
            if (!(starts[w].after < tick.at)) {
                continue; // during a start() call: either worker may be reporting
            }
            if (owner[w] == 0) {
                for (std::size_t v = 0; v < w; ++v) {
                    QVERIFY2(owner[v] != tick.worker,
                             qPrintable(QStringLiteral("a worker of run %1 ticked in run %2").arg(v).arg(w)));
                }
                owner[w] = tick.worker;
            }
            QVERIFY2(owner[w] == tick.worker, qPrintable(QStringLiteral("two workers ticked in run %1").arg(w)));
        }
    }
}

void TestTimerService::destroyRunning_isClean_data()
{
    QTest::addColumn<int>("ticksFirst");
    QTest::addColumn<bool>("pausedWorkersBehind");
    QTest::newRow("before the first tick") << 0 << false;
    QTest::newRow("after ticks") << 2 << false;
    QTest::newRow("with paused workers behind") << 2 << true;
}

void TestTimerService::destroyRunning_isClean()
{
    QFETCH(int, ticksFirst);
    QFETCH(bool, pausedWorkersBehind);
    Ticks ticks;
    std::size_t atDestruction = 0;
    {
        // A tick handler that is slow now and then, so a worker can be inside it at destruction.
        TimerService timer(
            [&](double s) {
                ticks.add(s);
                std::this_thread::sleep_for(5ms);
            },
            kInterval);
        if (pausedWorkersBehind) {
            for (int i = 0; i < 50; ++i) {
                timer.start();
                timer.pause();
            }
        }
        timer.start();
        QVERIFY(ticks.waitFor(ticksFirst));
    }
    // Once destroyed, no worker calls back any more.
    atDestruction = ticks.count();
    QVERIFY(!ticks.waitFor(atDestruction + 1, std::chrono::milliseconds(int(5 * kInterval * 1000))));
}

void TestTimerService::destroyFromInsideTheCallback_isClean()
{
    Ticks ticks;
    std::atomic<TimerService *> timer{nullptr};
    timer = new TimerService(
        [&](double s) {
            ticks.add(s);
            delete timer.exchange(nullptr);
        },
        kInterval);
    timer.load()->start();
    QVERIFY(ticks.waitFor(1));
    QTRY_VERIFY_WITH_TIMEOUT(timer.load() == nullptr, 10000);
    QVERIFY(!ticks.waitFor(2, std::chrono::milliseconds(int(5 * kInterval * 1000))));
}

QTEST_GUILESS_MAIN(TestTimerService)
#include "tst_timer_service.moc"
