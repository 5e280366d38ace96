// The launcher that prepares the working folder and starts the program (packaging/launch, behind the installed
// `veltrum` command): its options answer and start nothing, other options are refused, and a folder argument,
// even one whose name starts with "-", is prepared and the program started there. The program is a stand-in that
// writes where and with what it was started, so that a start that should not have happened shows.

#include "shell/variables.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

class TestLaunch : public QObject
{
    Q_OBJECT

    struct Run {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };

    // Runs the launcher in `work` (also HOME) with the shipped data and the stand-in program.
    static Run launch(const WorkDir &work, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), work.file(QStringLiteral("home")));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work.file(QStringLiteral("home")));
        process.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral(VELTRUM_SOURCE_DIR "/packaging/launch"),
                                                             QStringLiteral(VELTRUM_SOURCE_DIR "/data"),
                                                             work.file(QStringLiteral("program/veltrum"))}
                                                     << arguments);
        Run run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Everything below the folder, as relative paths.
    static QStringList tree(const QString &folder)
    {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << QDir(folder).relativeFilePath(it.next());
        }
        found.sort();
        return found;
    }

    static void prepare(const WorkDir &work)
    {
        QVERIFY(QDir().mkpath(work.file(QStringLiteral("home"))));
        work.write(QStringLiteral("program/veltrum"),
                   "#!/bin/sh\npwd > \"$0.started\"\necho \"$#\" >> \"$0.started\"\n");
        QVERIFY(QFile::setPermissions(work.file(QStringLiteral("program/veltrum")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The version file the build puts beside the program, beside the stand-in as well.
        QVERIFY(
            QFile::copy(QStringLiteral(VELTRUM_BINARY_DIR "/version"), work.file(QStringLiteral("program/version"))));
    }

  private slots:
    void answersAndRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // what standard output starts with (empty: nothing at all)
        QTest::addColumn<QString>("err"); // what standard error's first line is (empty: nothing at all)

        const QString usage = QStringLiteral("Usage: veltrum [FOLDER]\n");
        const QString version = QStringLiteral("Veltrum %1\n").arg(variables().versio);
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString();
        QTest::newRow("--help after a folder") << QStringList{"Folder", "--help"} << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("--help and --version: the first")
            << QStringList{"--version", "--help"} << 0 << version << QString();
        QTest::newRow("unknown long option")
            << QStringList{"--verbose"} << 2 << QString() << QStringLiteral("veltrum: unknown option '--verbose'");
        QTest::newRow("option with a value")
            << QStringList{"--version=2"} << 2 << QString() << QStringLiteral("veltrum: unknown option '--version=2'");
        QTest::newRow("unknown short option before a folder")
            << QStringList{"-x", "Folder"} << 2 << QString() << QStringLiteral("veltrum: unknown option '-x'");
        QTest::newRow("two folders") << QStringList{"One", "Two"} << 2 << QString()
                                     << QStringLiteral("veltrum: one working folder at most, 2 given");
        QTest::newRow("an empty folder name")
            << QStringList{""} << 2 << QString() << QStringLiteral("veltrum: the working folder is an empty name");
    }

    // Nothing is made anywhere and the program is not started.
    void answersAndRefuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);

        WorkDir work;
        prepare(work);
        const QStringList before = tree(work.path());
        const Run run = launch(work, arguments);
        QCOMPARE(run.status, status);
        if (out.isEmpty()) {
            QCOMPARE(run.out, QByteArray());
        } else {
            QVERIFY2(run.out.startsWith(out.toUtf8()), run.out.constData());
        }
        if (err.isEmpty()) {
            QCOMPARE(run.err, QByteArray());
        } else {
            QCOMPARE(run.err.left(run.err.indexOf('\n')), err.toUtf8());
        }
        QCOMPARE(tree(work.path()), before);
    }

    void startsInFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder"); // relative to HOME, which is also the working directory

        QTest::newRow("no argument: the default folder") << QStringList{} << QStringLiteral("Veltrum");
        QTest::newRow("a folder") << QStringList{"Feina"} << QStringLiteral("Feina");
        QTest::newRow("a nested folder") << QStringList{"a/b"} << QStringLiteral("a/b");
        QTest::newRow("\"--\" then a name with a dash") << QStringList{"--", "--help"} << QStringLiteral("--help");
        QTest::newRow("\"--\" then \"-\"") << QStringList{"--", "-"} << QStringLiteral("-");
        QTest::newRow("\"--\" alone: the default folder") << QStringList{"--"} << QStringLiteral("Veltrum");
        QTest::newRow("a lone \"-\" is a name") << QStringList{"-"} << QStringLiteral("-");
        QTest::newRow("a space in the name") << QStringList{"Les meves hores"} << QStringLiteral("Les meves hores");
    }

    // The folder is laid out and the program is started there, with no arguments of its own.
    void startsInFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);

        WorkDir work;
        prepare(work);
        const Run run = launch(work, arguments);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        const QString target = work.file(QStringLiteral("home/") + folder);
        for (const QString &item : {QStringLiteral("config.ini"), QStringLiteral("lang/ca_ES.json"),
                                    QStringLiteral("lang/es_ES.json"), QStringLiteral("img/veltrum.ico")}) {
            QVERIFY2(QFile::exists(target + QLatin1Char('/') + item), qPrintable(target + QLatin1Char('/') + item));
        }
        QFile started(work.file(QStringLiteral("program/veltrum.started")));
        QVERIFY(started.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = started.readAll().split('\n');
        QCOMPARE(QDir(QString::fromUtf8(lines.value(0))).canonicalPath(), QDir(target).canonicalPath());
        QCOMPARE(lines.value(1), QByteArray("0"));
        // Only the folder asked for was made.
        QStringList made = QDir(work.file(QStringLiteral("home"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(made, QStringList{folder.section(QLatin1Char('/'), 0, 0)});
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
