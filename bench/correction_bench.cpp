// How fast the correction window opens on one day of a database holding 1 000 000 sessions (and a daily total for
// each day), against the sqlite3 tool reading the same day's rows in the same run. Prints figures; run through
// bench/correction.

#include "review/correction_window.h"
#include "shell/log.h"
#include "shell/variables.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Nanoseconds divided by a million keep the fraction: 1500000 ns gives 1.5 ms.
double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes a copy because it sorts. Seven values give the one at index 3; an even count gives the
// upper of the two middle ones. The list must hold at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Only `step` is on the clock; `after` runs once the time is stored, so clean-up does not count.
// `runs` must be at least 1 for the median.
double timed(int runs, const std::function<void()> &step, const std::function<void()> &after = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        step();
        times.push_back(ms(t));
        if (after) {
            after();
        }
    }
    return median(times);
}

// Sessions over some 90 years, about thirty a day, and the day's total once per day.
void fill_database(const QString &path, int sessions)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE IF NOT EXISTS `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text)");
    db.exec("CREATE TABLE IF NOT EXISTS `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text)");
    db.exec("CREATE TABLE IF NOT EXISTS `projectes`(`id` integer PRIMARY KEY, `nom` text)");
    // One transaction around all the inserts, since a commit for each of a million rows would
    // dominate the run. An exception before the commit rolls everything back.
    SQLite::Transaction tx(db);
    for (int p = 0; p < 40; ++p) {
        db.exec("INSERT INTO projectes(nom) VALUES('Projecte " + std::to_string(p) + "')");
    }
    SQLite::Statement session(db, "INSERT INTO temps(dia, projecte, temps) VALUES(?, ?, '00:15:00')");
    SQLite::Statement day(db, "INSERT INTO tempdia(dia, temps) VALUES(?, '07:30:00')");
    for (int i = 0; i < sessions; ++i) {
        // Thirty sessions in a row share day number n. Months have 28 days here, so every date is
        // valid, and a year has 12 * 28 = 336. Session 500000 gives n = 16666, which is 7/8/1999.
        const int n = i / 30;
        const std::string dia =
            std::to_string(n % 28 + 1) + "/" + std::to_string(n / 28 % 12 + 1) + "/" + std::to_string(1950 + n / 336);
        session.bind(1, dia);
        session.bind(2, "Projecte " + std::to_string(i % 40));
        session.exec();
        // A statement must be reset before it can be bound and run again.
        session.reset();
        // True for the first session of each day, hence one total per day; 30 sessions of 15
        // minutes make its 07:30:00.
        if (i % 30 == 0) {
            day.bind(1, dia);
            day.exec();
            day.reset();
        }
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so the default must be set before
    // that; a value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int sessions = args.size() > 1 ? args[1].toInt() : 1000000;
    const int runs = args.size() > 2 ? args[2].toInt() : 7;

    QTemporaryDir dir;
    // The window is handed no database path, so the working directory and its bd folder are
    // prepared before any window is built.
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("bd"));
    logger().open(dir.filePath(QStringLiteral("logs")));
    const TextTable ca = load_language(QStringLiteral("ca_ES"), QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"));
    const QString db = dir.filePath(QStringLiteral("bd/veltrumbd.db"));
    fill_database(db, sessions);
    // A day in the middle of the file.
    const int n = sessions / 60;
    // The same arithmetic as in fill_database, so the day is one that was stored. The query
    // compares text, so `dia` must be spelled exactly as in the rows.
    const QDate day(1950 + n / 336, n / 28 % 12 + 1, n % 28 + 1);
    const QString dia = day_text(day);

    std::printf("%d sessions, the day %s; median of %d runs, milliseconds\n\n", sessions, qPrintable(dia), runs);
    // The figure includes starting the process, and the output is discarded. A failure is reported
    // on stderr, but its time still enters the median.
    auto sqlite3_read = [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), db,
             QStringLiteral("SELECT * FROM temps WHERE dia = '%1'; SELECT * FROM tempdia WHERE dia = '%1';").arg(dia)});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed\n");
        }
    };
    // Warm the file cache once before anything is measured.
    sqlite3_read();
    const double reference = timed(runs, sqlite3_read);

    // Construction (which lists the day) until the window is shown with its table filled.
    CorrectionWindow *window = nullptr;
    int listed = 0;
    const double open = timed(
        runs,
        [&] {
            window = new CorrectionWindow(nullptr, {}, day, ca);
            window->show();
            // Handles the events that show() has queued, so that their work falls within the
            // measured time.
            QCoreApplication::processEvents();
        },
        [&] {
            // Counting the rows and deleting the window happen off the clock, and each run builds
            // a new window.
            listed = window->treelist->model()->rowCount();
            delete window;
        });

    // The verdict rests on the median and is only printed: the exit code is 0 either way.
    const bool ok = open < 200.0;
    std::printf("  %-44s %8.1f\n", "sqlite3 reading the day's rows", reference);
    std::printf("  %-44s %8.1f  %d sessions listed; %.2fx sqlite3 (target: under 200 ms) %s\n",
                "correction window opened on the day", open, listed, open / reference, ok ? "ok" : "MISSED");
    return 0;
}
