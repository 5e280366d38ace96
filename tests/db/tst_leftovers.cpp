// The start-up clean-up of what killed writes leave, on real files: every file of the program's own naming goes and
// is logged, every other file stays, and a write killed beside a target of the user's is cleaned up there.

#include "db/leftovers.h"
#include "shell/log.h"
#include "shell/variables.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

bool setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Every file under the working directory, relative and sorted.
QStringList allFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral("."), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir::current().relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

} // namespace

class TestLeftovers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_logDir;
    std::unique_ptr<WorkDir> m_work;
    qint64 m_logStart = 0;

    QStringList logSinceStart() const
    {
        QFile f(logger().filePath());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_logStart)) {
            return {};
        }
        QStringList out;
        for (const QString &line : QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            out.append(line.mid(line.indexOf(QLatin1String(" - veltrum - ")) + 13));
        }
        return out;
    }

  private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_logDir.isValid());
        QVERIFY(logger().open(m_logDir.path()));
    }

    void init()
    {
        m_work = std::make_unique<WorkDir>();
        m_logStart = QFileInfo(logger().filePath()).size();
    }

    void cleanup() { m_work.reset(); }

    void ownLeftoversGoOthersStay()
    {
        const QStringList leftovers = {
            QStringLiteral("bd/veltrumbd.db.part-0123abcd"),
            QStringLiteral("bd/veltrumbd.db.part-0123abcd-journal"),
            QStringLiteral("bd/.veltrum-probe-Ab12Cd"),
            QStringLiteral("Backup/veltrumbd_2024.db.part-deadbeef"),
            QStringLiteral("temp_restore/veltrumbd.db"),
            QStringLiteral("temp_restore/veltrumbd.db.Xy12Ab"),
            QStringLiteral("temp_restore/veltrumbd.db-journal"),
            QStringLiteral("temp_restore/veltrumbd.db.Xy12Ab-journal"),
            QStringLiteral("Backup/a.part-0123abcd.part-deadbeef-journal"),
        };
        QStringList others = {
            QStringLiteral("bd/veltrumbd.db"),
            QStringLiteral("bd/session.checkpoint"),
            QStringLiteral("bd/veltrumbd.db.part-0123ABCD"), // not the program's hex digits
            QStringLiteral("bd/veltrumbd.db.part-0123abc"),  // one digit short
            QStringLiteral("bd/veltrumbd.db.part-0123abcd.old"),
            QStringLiteral("bd/notes.part-01234567"),        // not the database's name
            QStringLiteral("bd/Veltrumbd.db.part-01234567"), // nor in other letter case
            QStringLiteral("Backup/veltrumbd_2024.db"),
            QStringLiteral("Backup/veltrumbd_2024.db.part-dead"),
            QStringLiteral("temp_restore/notes.txt"),
            QStringLiteral("temp_restore/veltrumbd.db.Xy12A"),  // one character short
            QStringLiteral("temp_restore/veltrumbd.db.Xy-2Ab"), // not a letter or digit
            QStringLiteral("temp_restore/veltrumbd.db-journal.Xy12Ab"),
            QStringLiteral("Backup/.part-deadbeef"), // no name before it
            QStringLiteral("Backup/veltrumbd_2024.db.part-deadbeef-journal2"),
            QStringLiteral("Backup/veltrumbd_2024.db.part-deadbeefjournal"),
            QStringLiteral("bd/.veltrum-probe-Ab12C"),
            QStringLiteral("bd/.veltrum-probe-Ab12Cd7"),
            QStringLiteral("bd/.veltrum-probe-Ab\u00e712C"),
            QStringLiteral("Veltrum_backup.zip.abcdef"),  // beside no write the program noted
            QStringLiteral("veltrumbd.db.part-0123abcd"), // not in the database folder
        };
#ifndef Q_OS_WIN
        others.append(QStringLiteral("Backup/x\n.part-deadbeef")); // a name on two lines, which Windows does not allow
#endif
        for (const QString &name : leftovers + others) {
            QVERIFY(writeFile(name, "x"));
        }

        QStringList removed = remove_leftovers();
        for (QString &path : removed) {
            path = QDir::current().relativeFilePath(path);
        }
        removed.sort();
        QStringList expected = leftovers;
        expected.sort();
        QCOMPARE(removed, expected);
        QStringList left = others;
        left.sort();
        QCOMPARE(allFiles(), left);
        const QStringList lines = logSinceStart();
        QCOMPARE(lines.size(), leftovers.size());
        for (const QString &line : lines) {
            QVERIFY2(line.startsWith(QLatin1String("INFO - Fitxer temporal d'una escriptura interrompuda esborrat: " +
                                                   m_work->path().toUtf8())),
                     qPrintable(line));
        }
        // A second start finds nothing more.
        QCOMPARE(remove_leftovers(), QStringList());
    }

    void writeKilledBesideTheUsersTarget()
    {
        // Files of the user's beside the target, there before the write began.
        QVERIFY(writeFile(QStringLiteral("out/arch.zip.backup"), "the user's"));
        QVERIFY(writeFile(QStringLiteral("out/report.pdf.part-01234567"), "the user's too"));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(setModified(QStringLiteral("out/arch.zip.backup"), before));
        QVERIFY(setModified(QStringLiteral("out/report.pdf.part-01234567"), before));

        // Writes killed half-way: a process that notes them, makes their temporaries, and is killed.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            PendingWrite archive(QStringLiteral("out/arch.zip"));
            PendingWrite report(QStringLiteral("out/report.pdf"));
            writeFile(QStringLiteral("out/arch.zip.Ab12Cd"), "PK half an archive");
            writeFile(QStringLiteral("out/report.pdf.part-89abcdef"), "%PDF half a report");
            // Written during the write but not its temporaries' forms: the user's.
            writeFile(QStringLiteral("out/arch.zip.Ab12C"), "not six");
            writeFile(QStringLiteral("out/arch.zip.Ab12Cd7"), "not six either");
            writeFile(QStringLiteral("out/arch.zip.Ab_2Cd"), "not letters and digits");
            ::raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(QDir(QStringLiteral("bd")).entryList(QDir::Files | QDir::Hidden).size(), 2);

        QStringList removed = remove_leftovers();
        for (QString &path : removed) {
            path = QDir::current().relativeFilePath(path);
        }
        removed.sort();
        QCOMPARE(removed,
                 (QStringList{QStringLiteral("out/arch.zip.Ab12Cd"), QStringLiteral("out/report.pdf.part-89abcdef")}));
        // The notes are gone with them; the user's files stay.
        QCOMPARE(allFiles(), (QStringList{QStringLiteral("out/arch.zip.Ab12C"), QStringLiteral("out/arch.zip.Ab12Cd7"),
                                          QStringLiteral("out/arch.zip.Ab_2Cd"), QStringLiteral("out/arch.zip.backup"),
                                          QStringLiteral("out/report.pdf.part-01234567")}));
    }

    void writeThatEndsLeavesNoNote()
    {
        {
            const PendingWrite pending(QStringLiteral("out/arch.zip"));
            QCOMPARE(QDir(QStringLiteral("bd")).entryList(QDir::Files | QDir::Hidden).size(), 1);
        }
        QCOMPARE(QDir(QStringLiteral("bd")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
