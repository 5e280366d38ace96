// Jobs on threads of their own: a wait for them sees every job to its very end, captures included, and a job that
// fails or throws does not take the process or the count with it.

#include "shell/workers.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Holds jobs until opened.
class Gate
{
  public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Opens its gate when the test leaves, also by a failed comparison, and waits for the jobs it held: none of them is
// left waiting on a gate that is gone, and the next test does not wait out the run's time limit for them.
class OpenOnLeaving
{
  public:
    explicit OpenOnLeaving(Gate &gate)
        : m_gate(gate)
    {
    }
    OpenOnLeaving(const OpenOnLeaving &) = delete;
    OpenOnLeaving &operator=(const OpenOnLeaving &) = delete;
    ~OpenOnLeaving()
    {
        m_gate.open();
        wait_for_workers(10s);
    }

  private:
    Gate &m_gate;
};
} // namespace

class TestWorkers : public QObject
{
    Q_OBJECT

  private slots:
    void init() { QVERIFY(wait_for_workers(10s)); }

    // A wait ends only once every job has ended; before that it gives up at its limit.
    void waitSeesEveryJobEnd()
    {
        Gate gate;
        std::atomic<int> done = 0;
        const OpenOnLeaving leaving(gate);
        for (int i = 0; i < 4; ++i) {
            start_worker([&gate, &done] {
                gate.pass();
                ++done;
            });
        }
        QCOMPARE(running_workers(), 4);
        QVERIFY(!wait_for_workers(50ms));
        gate.open();
        QVERIFY(wait_for_workers(10s));
        QCOMPARE(done.load(), 4);
        QCOMPARE(running_workers(), 0);
    }

    // What a job holds is let go on its thread before the job counts as ended: a wait that returned leaves nothing
    // of it running that could still touch what the waiter tears down next.
    void capturesGoBeforeTheJobEnds()
    {
        std::atomic<bool> released = false;
        auto held = std::shared_ptr<int>(new int(1), [&released](int *p) {
            std::this_thread::sleep_for(100ms);
            delete p;
            released = true;
        });
        start_worker([held] { (void)*held; });
        held.reset();
        QVERIFY(wait_for_workers(10s));
        QVERIFY(released.load());
    }

    // A job that throws ends alone: the process goes on and the count comes back to nothing.
    void throwingJobEndsAlone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("standard exception") << 0;
        QTest::newRow("an int") << 1;
    }
    void throwingJobEndsAlone()
    {
        QFETCH(int, kind);
        start_worker([kind] {
            if (kind == 0) {
                throw std::runtime_error("job failed");
            }
            throw 42;
        });
        QVERIFY(wait_for_workers(10s));
        QCOMPARE(running_workers(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
