/*
 * Checks that a callable handed to ui_call runs later on the thread of the application object, in
 * posting order, and only while its receiver lives. The slots run on that thread themselves and
 * handle events only inside the QTRY_ macros, so a post stays pending until one of them is
 * reached. Callables can therefore write to plain locals, while state that workers touch directly
 * is atomic. Where something must not run, a marker is posted last, and its arrival shows that
 * everything before it has been dealt with.
 */
#include "shell/ui_call.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
// Stands for the main window: a receiver registered for as long as it lives.
class Receiver : public QObject
{
  public:
    // As a member it is destroyed before the QObject base, so the registration ends while that
    // part of the receiver still exists.
    UiCallTarget target{this};
};

bool onUiThread()
{
    // Needs an existing application object; the main function at the end of the file creates it.
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

class TestUiCall : public QObject
{
    Q_OBJECT

  private slots:
    void postsFromThreadsRunOnUiThreadInPostingOrder()
    {
        Receiver receiver;
        constexpr int kThreads = 4;
        constexpr int kPosts = 500;
        // Only the posted callables write here, all on the UI thread, so no lock is needed.
        QList<QList<int>> seen(kThreads);
        bool offThread = false;
        std::atomic<int> returned{0};

        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPosts; ++i) {
                    // `t` and `i` are copied because the loop has moved on by the time the
                    // callable runs.
                    ui_call(&receiver, [&seen, &offThread, t, i] {
                        offThread = offThread || !onUiThread();
                        seen[t].append(i);
                    });
                }
                ++returned;
            });
        }
        // Joining before any event is handled shows that ui_call does not wait for the callable:
        // if it did, this join would never return.
        for (auto &thread : threads) {
            thread.join();
        }
        // Every poster got through all its posts without the UI thread handling a single one.
        QCOMPARE(returned.load(), kThreads);

        QList<int> inOrder;
        for (int i = 0; i < kPosts; ++i) {
            inOrder.append(i);
        }
        for (int t = 0; t < kThreads; ++t) {
            // Order is compared per thread, as nothing fixes how the posts of different threads
            // interleave.
            QTRY_COMPARE(seen[t], inOrder);
        }
        // Checked last, when every callable has had its chance to set the flag.
        QVERIFY(!offThread);
    }

    void postFromUiThreadRunsAfterHandler()
    {
        Receiver receiver;
        QStringList events;
        // The zero timer makes the outer lambda run as an event handler, inside the event loop.
        QTimer::singleShot(0, &receiver, [&] {
            ui_call(&receiver, [&] {
                events << QStringLiteral("first post");
                // A post made from a running post is queued too, so "first post returns" is
                // recorded before it.
                ui_call(&receiver, [&] { events << QStringLiteral("post from a post"); });
                events << QStringLiteral("first post returns");
            });
            events << QStringLiteral("handler returns");
        });
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QTRY_COMPARE(events, (QStringList{QStringLiteral("handler returns"), QStringLiteral("first post"),
                                          QStringLiteral("first post returns"), QStringLiteral("post from a post")}));
    }

    // Posts made while the window is still being built wait for the event loop.
    void postBeforeEventLoopRunsOnceItRuns()
    {
        Receiver receiver;
        QStringList events;
        ui_call(&receiver, [&] { events << QStringLiteral("from the UI thread"); });
        std::thread worker([&] { ui_call(&receiver, [&] { events << QStringLiteral("from a worker"); }); });
        // The worker starts after the first post and ends here, which fixes the order of the two
        // posts.
        worker.join();
        QVERIFY(events.isEmpty());

        QTRY_COMPARE(events, (QStringList{QStringLiteral("from the UI thread"), QStringLiteral("from a worker")}));
    }

    void postToReceiverGoneIsDropped_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("posted, then the receiver deleted before the loop ran") << QStringLiteral("before delete");
        QTest::newRow("posted after the receiver was deleted") << QStringLiteral("after delete");
        QTest::newRow("posted from a worker after the receiver was deleted") << QStringLiteral("worker after delete");
        QTest::newRow("receiver never registered") << QStringLiteral("unregistered");
    }

    void postToReceiverGoneIsDropped()
    {
        QFETCH(QString, when);

        // Lives on the stack, so its address cannot be that of the deleted receiver on the heap.
        Receiver other;
        bool ran = false;
        bool otherRan = false;
        auto mark = [&ran] { ran = true; };

        if (when == QLatin1String("unregistered")) {
            QObject plain;
            ui_call(&plain, mark);
        } else {
            auto *receiver = new Receiver;
            // Taken while the object lives. After the delete it is a mere address, which ui_call
            // has to recognise as gone without reading through it.
            QObject *address = receiver;
            if (when == QLatin1String("before delete")) {
                ui_call(receiver, mark);
            }
            delete receiver;
            if (when == QLatin1String("after delete")) {
                ui_call(address, mark);
            } else if (when == QLatin1String("worker after delete")) {
                std::thread worker([&] { ui_call(address, mark); });
                worker.join();
            }
        }
        // Posted last, so it runs after anything posted above would have.
        ui_call(&other, [&otherRan] { otherRan = true; });
        // Waiting for the marker first gives the check below its meaning; without it, `ran` could
        // be false just because nothing had been handled yet.
        QTRY_VERIFY(otherRan);
        QVERIFY(!ran);
    }

    void failureInsidePostStaysThere()
    {
        Receiver receiver;
        QStringList events;
        ui_call(&receiver, [] { throw std::runtime_error("database is locked"); });
        // An int is not a std::exception, so catching that type alone would let this one out into
        // the event loop.
        ui_call(&receiver, [] { throw 42; });
        std::thread worker([&] {
            ui_call(&receiver, [] { throw std::logic_error("from a worker"); });
            ui_call(&receiver, [&] { events << QStringLiteral("later post"); });
        });
        worker.join();
        ui_call(&receiver, [&] { events << QStringLiteral("last post"); });
        QTRY_COMPARE(events, (QStringList{QStringLiteral("later post"), QStringLiteral("last post")}));
    }

    void receiverKeptWhileOneOfTwoTargetsLives()
    {
        Receiver receiver;
        bool ran = false;
        {
            // Registers the same receiver a second time and ends at the closing brace; that must
            // not undo the registration held by the receiver's own member.
            UiCallTarget second(&receiver);
        }
        ui_call(&receiver, [&ran] { ran = true; });
        QTRY_VERIFY(ran);
    }

    // A worker keeps posting while the UI thread deletes the receiver: nothing runs for a receiver that is gone.
    void deletingReceiverWhileWorkerPosts()
    {
        constexpr int kRounds = 30;
        for (int round = 0; round < kRounds; ++round) {
            auto *receiver = new Receiver;
            QObject *address = receiver;
            // The plain variables are used on the UI thread only; the atomics below are shared
            // with the worker.
            bool alive = true;
            bool ranWhileGone = false;
            bool offThread = false;
            int ran = 0;
            std::atomic<bool> stop{false};
            std::atomic<int> postsAfterDelete{0};
            std::atomic<bool> deleted{false};

            std::thread worker([&] {
                while (!stop) {
                    ui_call(address, [&] {
                        ranWhileGone = ranWhileGone || !alive;
                        offThread = offThread || !onUiThread();
                        ++ran;
                    });
                    // Read after the post, so the first post counted may still have been made
                    // before the delete. Of the 50 awaited below, at least 49 came after it.
                    if (deleted) {
                        ++postsAfterDelete;
                    }
                }
            });

            // Makes sure posts do arrive before the delete, otherwise the round would prove
            // nothing.
            QTRY_VERIFY(ran > 0);
            // No event is handled between this line and the delete, so no callable can see the
            // flag cleared while the receiver still exists.
            alive = false;
            delete receiver;
            deleted = true;
            QTRY_VERIFY(postsAfterDelete >= 50);
            stop = true;
            worker.join();

            // Posted after the join and so behind all the worker's posts. Once it has run, no
            // callable that refers to this round's locals is left.
            Receiver sentinel;
            bool flushed = false;
            ui_call(&sentinel, [&flushed] { flushed = true; });
            QTRY_VERIFY(flushed);

            QVERIFY2(!ranWhileGone, qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(!offThread);
        }
    }
};

QTEST_GUILESS_MAIN(TestUiCall)

#include "tst_ui_call.moc"
