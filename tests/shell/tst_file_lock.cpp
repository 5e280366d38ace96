// The system's file lock: held by one holder at a time, within this process as well as across processes, and free
// again the moment its holder lets go or dies, whatever is left on disk.

#include "shell/file_lock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h> // a POSIX test: its independent holder is flock(1)

class TestFileLock : public QObject
{
    Q_OBJECT

  private slots:
    // Two holders in one process exclude each other; the second gets it once the first lets go or is gone, and the
    // file stays on disk throughout.
    void oneHolderAtATime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.lock"));
        auto first = std::make_unique<FileLock>(path);
        QCOMPARE(first->try_lock(), FileLock::State::Held);
        QCOMPARE(first->try_lock(), FileLock::State::Held); // holding it already
        FileLock second(path);
        QCOMPARE(second.try_lock(), FileLock::State::Taken);
        QVERIFY(second.error().isEmpty());
        first->unlock();
        QVERIFY(QFile::exists(path));
        QCOMPARE(second.try_lock(), FileLock::State::Held);
        FileLock third(path);
        QCOMPARE(third.try_lock(), FileLock::State::Taken);
        second.unlock();
        first.reset();
        QCOMPARE(third.try_lock(), FileLock::State::Held);
        QVERIFY(QFile::exists(path));
    }

    // Another program's lock (flock(1), an independent holder) is seen as taken while it runs, and is free at once
    // when that program is killed, although its file is still there.
    void otherProcessHoldsUntilKilled()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.lock"));
        const QString ready = dir.filePath(QStringLiteral("ready"));
        QProcess holder;
        holder.start(QStringLiteral("flock"),
                     {QStringLiteral("--exclusive"), QStringLiteral("--no-fork"), path, QStringLiteral("sh"),
                      QStringLiteral("-c"), QStringLiteral("touch \"$0\"; exec sleep 60"), ready});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
        FileLock lock(path);
        QCOMPARE(lock.try_lock(), FileLock::State::Taken);
        holder.kill(); // SIGKILL: the holder has no say

        QVERIFY(holder.waitForFinished());
        QTRY_COMPARE_WITH_TIMEOUT(lock.try_lock(), FileLock::State::Held, 10000);
        QVERIFY(QFile::exists(path));
    }

    // A lock that cannot be made says why, and holds nothing.
    void failureSaysWhy()
    {
        QTemporaryDir dir;
        FileLock lock(dir.filePath(QStringLiteral("missing/c.lock")));
        QCOMPARE(lock.try_lock(), FileLock::State::Failed);
        QVERIFY(!lock.error().isEmpty());
        QVERIFY(!lock.held());
    }
};

QTEST_GUILESS_MAIN(TestFileLock)
#include "tst_file_lock.moc"
