// Reading a whole file the program depends on: only regular files (or links to them), and never more than a cap.

#include "shell/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

// Builds one path of a chosen kind per table row, reads it with a 16-byte cap and compares the
// error, the flags and the content with that row. The other tests check that a path converted for
// the standard library still names the file Qt names, that a failure's error code becomes readable
// text, and how a cap of whole MiB is worded. Each test that touches the disk makes its own
// temporary folder, so they share no files and need no order.
constexpr qint64 kMiB = qint64(1) << 20;

class TestFiles : public QObject
{
    Q_OBJECT

  private slots:
    // The kind strings must match the branches in readWholeFile(): one that no branch knows ends
    // in its last else and fails there.
    void readWholeFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content"); // what is read, or written into the file behind the path
        QTest::addColumn<QString>("error");      // empty: read; ending in ": ", the system's reason follows
        // True just for the rows where nothing is found; a file that exists but cannot be read
        // keeps it false.
        QTest::addColumn<bool>("missing");

        // "[General]\n" is 10 bytes and "k = v\n" is 6, so this text meets the cap of 16 exactly
        // and one more newline makes 17.
        const QByteArray sixteen = "[General]\nk = v\n";
        QTest::newRow("regular file") << "file" << QByteArray("[General]\n") << QString() << false;
        QTest::newRow("empty file") << "file" << QByteArray() << QString() << false;
        QTest::newRow("link to a regular file") << "link to file" << sixteen << QString() << false;
        QTest::newRow("exactly the cap") << "file" << sixteen << QString() << false;
        QTest::newRow("one byte over the cap")
            << "file" << QByteArray(sixteen + "\n") << QStringLiteral("is larger than 16 bytes (17 bytes)") << false;
        // Its size reads 0, so only the bounded read can see that it is too large.
        QTest::newRow("link to a file whose size reads 0")
            << "link to /proc/self/maps" << QByteArray() << QStringLiteral("is larger than 16 bytes") << false;
        // Opening a FIFO that has no writer normally blocks, so a plain open for reading would
        // hang here instead of giving an error.
        QTest::newRow("FIFO") << "fifo" << QByteArray() << QStringLiteral("is a FIFO (named pipe), not a regular file")
                              << false;
        QTest::newRow("link to a FIFO") << "link to fifo" << QByteArray()
                                        << QStringLiteral("is a FIFO (named pipe), not a regular file") << false;
        QTest::newRow("link to /dev/zero")
            << "link to /dev/zero" << QByteArray() << QStringLiteral("is a device, not a regular file") << false;
        QTest::newRow("folder") << "folder" << QByteArray() << QStringLiteral("is a folder, not a file") << false;
        QTest::newRow("link to a folder")
            << "link to folder" << QByteArray() << QStringLiteral("is a folder, not a file") << false;
        QTest::newRow("nothing there") << "nothing" << QByteArray() << QStringLiteral("is not there") << true;
        QTest::newRow("link to nothing") << "link to nothing" << QByteArray() << QStringLiteral("is not there") << true;
        // The system reports a different error here (a path component is not a folder) than for an
        // absent name, yet the result must be the same.
        QTest::newRow("below a file, not a folder")
            << "below a file" << QByteArray() << QStringLiteral("is not there") << true;
        QTest::newRow("no permission to read")
            << "unreadable" << sixteen << QStringLiteral("cannot be read: ") << false;
    }

    void readWholeFile()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QFETCH(bool, missing);
        if (kind == QLatin1String("unreadable") && ::geteuid() == 0) {
            QSKIP("root reads a file without read permission");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        const QString target = dir.filePath(QStringLiteral("target"));
        // The file is closed when f goes out of scope, so the bytes are written out before the
        // path is read. Empty content still creates the file, as 0 bytes written equals a size of
        // 0.
        auto write = [](const QString &where, const QByteArray &bytes) {
            QFile f(where);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };

        if (kind == QLatin1String("file") || kind == QLatin1String("unreadable")) {
            QVERIFY(write(path, content));
            if (kind == QLatin1String("unreadable")) {
                QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            }
        } else if (kind == QLatin1String("link to file")) {
            QVERIFY(write(target, content));
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("link to fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
            QVERIFY(QFile::link(target, path));
        } else if (kind.startsWith(QLatin1String("link to /"))) {
            // "link to " is 8 characters, so "link to /dev/zero" gives "/dev/zero".
            QVERIFY(QFile::link(kind.mid(8), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("link to folder")) {
            QVERIFY(QDir().mkpath(target));
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("link to nothing")) {
            // The target was never made, so the link dangles.
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("below a file")) {
            QVERIFY(write(target, content));
            // The path read here lies below target, not at path, so this case compares its own
            // result and returns before the shared read.
            const FileContent below = read_whole_file(target + QLatin1String("/config.ini"), 16);
            QCOMPARE(below.error, error);
            QCOMPARE(below.missing, missing);
            return;
        } else {
            QCOMPARE(kind, QStringLiteral("nothing"));
        }

        const FileContent read = read_whole_file(path, 16);
        // The system's reason varies with platform and language, so just the prefix is compared,
        // plus the presence of some text after it.
        if (error.endsWith(QLatin1String(": "))) {
            QVERIFY2(read.error.startsWith(error) && read.error.size() > error.size(), qPrintable(read.error));
        } else {
            QCOMPARE(read.error, error);
        }
        QCOMPARE(read.ok, error.isEmpty());
        QCOMPARE(read.missing, missing);
        // A failed read must hand over no partial content: the 17-byte file gives an empty array,
        // not its first 16 bytes.
        QCOMPARE(read.content, error.isEmpty() ? content : QByteArray());
    }

    // A path with letters beyond ASCII reaches the file Qt names, both ways: a file Qt wrote is found through the
    // standard library, and one the standard library made is opened by Qt. On Windows the path is the same UTF-16.
    void nativePathNamesTheSameFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Catalan") << QStringLiteral("hores d'edició l·l.db");
        QTest::newRow("Greek and CJK") << QStringLiteral("\u03c7\u03c1\u03cc\u03bd\u03bf\u03c2 \u6642\u9593.db");
        // U+1F570 takes two UTF-16 units and four UTF-8 bytes, so a conversion that works unit by
        // unit would break it.
        QTest::newRow("outside the BMP") << QStringLiteral("rellotge \U0001F570.db");
    }

    void nativePathNamesTheSameFile()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const std::filesystem::path native = native_path(path);
#ifdef Q_OS_WIN
        QCOMPARE(native.wstring(), QDir::toNativeSeparators(path).toStdWString());
#else
        // fromStdString() decodes UTF-8, so the native path has to hold UTF-8 bytes here.
        QCOMPARE(QString::fromStdString(native.string()), path);
#endif
        QFile written(path);
        QVERIFY(written.open(QIODevice::WriteOnly));
        QCOMPARE(written.write("seven b"), 7);
        // QFile buffers what it writes; without closing first, the size read below could still be
        // 0.
        written.close();
        std::error_code ec;
        QCOMPARE(std::filesystem::file_size(native, ec), std::uintmax_t(7));
        QVERIFY(!ec);

        const QString other = dir.filePath(name + QStringLiteral(".còpia"));
        std::filesystem::copy_file(native, native_path(other), ec);
        QVERIFY2(!ec, ec.message().c_str());
        QFile copy(other);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("seven b"));
    }

    // The system's words for a failure, as a text to follow a path; none for no failure.
    void systemTextOfAFailure()
    {
        QTemporaryDir dir;
        std::error_code ec;
        // The parent folder is absent too, and that also counts as nothing to remove.
        std::filesystem::remove(native_path(dir.filePath(QStringLiteral("carpeta/no és aquí"))), ec);
        QVERIFY(!ec); // nothing there to remove is no failure
        std::filesystem::copy_file(native_path(dir.filePath(QStringLiteral("no és aquí"))),
                                   native_path(dir.filePath(QStringLiteral("destí"))), ec);
        QVERIFY(ec);
        const QString text = system_text(ec);
        // The expected words come from the same error condition, not from a literal, because they
        // depend on the system's language.
        QCOMPARE(text,
                 QString::fromLocal8Bit(std::make_error_code(std::errc::no_such_file_or_directory).message().c_str()));
        QVERIFY(!text.isEmpty());
        // A replacement character would show that the message was decoded with the wrong encoding.
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
    }

    // The cap is told in MiB when it is a whole number of them, as the two caps in use are.
    void capInMiB()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lang.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Growing the file fills it with zero bytes: 2 * 1048576 + 1 = 2097153, one byte over the
        // first cap below and well under the second.
        QVERIFY(f.resize(2 * 1024 * 1024 + 1));
        f.close();
        QCOMPARE(read_whole_file(path, 2 * kMiB).error, QStringLiteral("is larger than 2 MiB (2097153 bytes)"));
        QCOMPARE(read_whole_file(path, 3 * kMiB).content, QByteArray(2 * 1024 * 1024 + 1, '\0'));
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
