// Export and import of a large database against the zip and unzip tools on the same file, in the same run.
//
// Usage: build/bench/archive [--size MB] [--runs N] [--dir FOLDER]
//
// Builds a database of about MB megabytes (200 by default) of time records in a fresh folder under FOLDER (the
// system's temporary folder by default), then runs, alternately and N times each (3 by default):
//   export_database            against  zip -6 of the same database file
//   import_database            against  unzip of the archive zip wrote
// and prints every time, the medians and the ratios ours/tool against the target. Between runs the files a run
// leaves (the archives, the kept copies, the unzipped file) are removed, outside the timings. It prints figures
// and exits 0 whenever the measurement could be made; it is no test.

#include "safety/backup.h"
#include "shell/log.h"
#include "shell/variables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Times two operations in pairs, ours and then the tool's, and compares the medians. All files
// live in one working folder that main makes current, so the relative names bd, ours.zip, ref.zip,
// Backup and unzipped all land in it. The order matters: the database is filled first, the export
// loop must leave ref.zip behind, and the import loop reads that archive for both sides. One flag,
// ok, goes through each timed call and holds on to a failure until both loops are over, when it
// decides whether times and ratios are printed.
constexpr double kTarget = 1.2;

// Adds sessions in batches of 100000 until the file has reached the wanted size, so the result may
// overshoot by about one batch. The size is asked between batches, after a commit, when the rows
// have been written to the file.
void fill_database(const QString &path, qint64 bytes)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE IF NOT EXISTS `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text)");
    db.exec("CREATE TABLE IF NOT EXISTS `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text)");
    db.exec("CREATE TABLE IF NOT EXISTS `projectes`(`id` integer PRIMARY KEY, `nom` text)");
    QStringList projects;
    for (int i = 0; i < 60; ++i) {
        projects.append(QStringLiteral("Projecte %1 - client %2").arg(i).arg(i * 37 % 11));
    }
    {
        SQLite::Transaction t(db);
        SQLite::Statement insert(db, "INSERT INTO projectes(nom) VALUES(?)");
        for (const QString &p : projects) {
            insert.bind(1, p.toStdString());
            insert.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // each exec is followed by a reset.
            insert.reset();
        }
        t.commit();
    }
    // The fixed seed gives the same sequence of times and projects on each run, so figures from
    // different runs rest on the same data.
    QRandomGenerator random(20250102);
    SQLite::Statement session(db, "INSERT INTO temps(dia, projecte, temps) VALUES(?, ?, ?)");
    SQLite::Statement daily(db, "INSERT INTO tempdia(dia, temps) VALUES(?, ?)");
    qint64 rows = 0;
    while (QFileInfo(path).size() < bytes) {
        SQLite::Transaction t(db);
        for (int i = 0; i < 100000; ++i, ++rows) {
            // Forty rows share a day index from 0 to 364, and 14600 rows (40 * 365) make a year.
            // Row 4000 has index 100 and becomes 17/4/2000; row 14600 starts again at index 0 as
            // 1/1/2001.
            const int day = int(rows / 40 % 365);
            const QString dia = QStringLiteral("%1/%2/%3").arg(day % 28 + 1).arg(day / 31 + 1).arg(2000 + rows / 14600);
            // Between 0 and 28799 seconds, so at most 07:59:59; 3725 is written as 01:02:05.
            const int seconds = int(random.bounded(8 * 3600));
            const QString temps = QStringLiteral("%1:%2:%3")
                                      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
            session.bind(1, dia.toStdString());
            session.bind(2, projects.at(int(random.bounded(projects.size()))).toStdString());
            session.bind(3, temps.toStdString());
            session.exec();
            session.reset();
            // One tempdia row for every forty sessions. It carries the time of the session just
            // written, not a sum.
            if (rows % 40 == 0) {
                daily.bind(1, dia.toStdString());
                daily.bind(2, temps.toStdString());
                daily.exec();
                daily.reset();
            }
        }
        t.commit();
    }
}

// True only if the program started, ended normally and returned 0. Its error output goes to ours,
// and the wait has no time limit because a large archive may take long.
bool run_tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double seconds(const std::function<bool()> &body, bool &ok)
{
    QElapsedTimer timer;
    timer.start();
    // The body stands first so that it runs even after an earlier failure; the other order would
    // skip it and record a time near zero.
    ok = body() && ok;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Takes a copy, so the caller's times stay in run order for print_row. Needs at least one time. An
// even count gives the mean of the middle two: 1, 2, 3, 4 gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void print_row(const char *what, const std::vector<double> &times)
{
    std::printf("  %-28s", what);
    for (double t : times) {
        std::printf(" %7.3f", t);
    }
    std::printf("   median %7.3f s\n", median(times));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int megabytes = 200;
    int runs = 3;
    QString base = QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option that comes last, without its value, fails this test and ends in the usage
        // message.
        if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            megabytes = args[++i].toInt();
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = args[++i].toInt();
        } else if (args[i] == QLatin1String("--dir") && i + 1 < args.size()) {
            base = args[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--size MB] [--runs N] [--dir FOLDER]\n", argv[0]);
            return 2;
        }
    }
    // toInt gives 0 for text that is no number, so this also catches a mistyped value.
    if (megabytes < 1 || runs < 1) {
        std::fprintf(stderr, "--size and --runs take whole numbers from 1 on\n");
        return 2;
    }
    // Asked before the database is built, so that a missing tool is found at once.
    for (const char *tool : {"zip", "unzip"}) {
        if (!run_tool(QString::fromLatin1(tool), {QStringLiteral("-v")})) {
            std::fprintf(stderr, "%s is needed\n", tool);
            return 1;
        }
    }

    QTemporaryDir work(QDir(base).filePath(QStringLiteral("veltrum-archive-XXXXXX")));
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "cannot make a working folder under %s\n", qPrintable(base));
        return 1;
    }
    // SQLite creates the database file but not the folder it is in.
    QDir().mkpath(QStringLiteral("bd"));
    logger().open(work.filePath(QStringLiteral("log")));
    const QString live = QStringLiteral("bd/veltrumbd.db");

    std::printf("Building a database of about %d MB in %s ...\n", megabytes, qPrintable(work.path()));
    std::fflush(stdout);
    // Widened before multiplying: 2048 MB in bytes no longer fits a 32-bit int.
    fill_database(live, qint64(megabytes) * 1024 * 1024);
    std::printf("Database: %.1f MB\n", double(QFileInfo(live).size()) / (1024.0 * 1024.0));

    bool ok = true;
    std::vector<double> ours_export, zip_export, ours_import, tool_import;
    for (int i = 0; i < runs; ++i) {
        // The archives are removed before a run and not after it, so the last pair remains for the
        // size report and ref.zip for the imports. zip would otherwise update an existing ref.zip
        // instead of writing a new one.
        QFile::remove(QStringLiteral("ours.zip"));
        QFile::remove(QStringLiteral("ref.zip"));
        ours_export.push_back(seconds([&] { return export_database(live, QStringLiteral("ours.zip")).ok; }, ok));
        // Right after our own export, so that a slow spell of the machine tends to touch both
        // sides. -j stores the file name without its bd folder.
        zip_export.push_back(seconds(
            [&] {
                return run_tool(QStringLiteral("zip"), {QStringLiteral("-6"), QStringLiteral("-q"),
                                                        QStringLiteral("-j"), QStringLiteral("ref.zip"), live});
            },
            ok));
    }
    std::printf("Archives: ours %.1f MB, zip -6 %.1f MB\n",
                double(QFileInfo(QStringLiteral("ours.zip")).size()) / 1048576.0,
                double(QFileInfo(QStringLiteral("ref.zip")).size()) / 1048576.0);
    for (int i = 0; i < runs; ++i) {
        // On the first pass these folders need not exist; removing a missing one does nothing.
        QDir(QStringLiteral("Backup")).removeRecursively();
        QDir(QStringLiteral("unzipped")).removeRecursively();
        ours_import.push_back(seconds([&] { return import_database(live, QStringLiteral("ref.zip")).ok; }, ok));
        tool_import.push_back(seconds(
            [&] {
                return run_tool(QStringLiteral("unzip"),
                                {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("ref.zip"),
                                 QStringLiteral("-d"), QStringLiteral("unzipped")});
            },
            ok));
    }
    // The time of a failed call is in the vectors like the others, so no medians are printed once
    // a call has failed.
    if (!ok) {
        std::fprintf(stderr, "a run failed; see above\n");
        return 1;
    }

    std::printf("\nTimes in seconds, %d runs each, alternating:\n", runs);
    print_row("export_database", ours_export);
    print_row("zip -6", zip_export);
    print_row("import_database", ours_import);
    print_row("unzip", tool_import);
    // Above 1 means ours is slower: 5.5 s against 5.0 s gives 1.10 and is within the target, 6.5 s
    // gives 1.30 and is over. Missing the target changes only the printed word, not the exit code.
    const double export_ratio = median(ours_export) / median(zip_export);
    const double import_ratio = median(ours_import) / median(tool_import);
    std::printf("\nRatios (target <= %.1f):\n", kTarget);
    std::printf("  export / zip -6   %.2f  %s\n", export_ratio,
                export_ratio <= kTarget ? "within target" : "OVER target");
    std::printf("  import / unzip    %.2f  %s\n", import_ratio,
                import_ratio <= kTarget ? "within target" : "OVER target");
    return 0;
}
