// How fast the review windows fill and total with years of records: 100 000 daily totals and 100 000 sessions of
// one project, against the sqlite3 tool reading the same rows in the same run; then each window's opening over ten
// times the rows against its time over the first, since a window must grow no faster than its rows. Prints
// figures; run through bench/review.

#include "review/gestio_hores_dies.h"
#include "review/gestio_hores_projectes.h"
#include "review/gestio_projectes.h"
#include "review/projects_changed.h"
#include "shell/log.h"
#include "shell/startup.h"
#include "shell/variables.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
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

// Measures three windows over a generated database and sets the daily and project hours windows
// against the sqlite3 tool. measure does the work for one folder: it fills the database, makes the
// folder current, then opens each window several times through timed and returns the medians as
// Figures. main calls it once with totals and, if the larger size asks for it, again without them,
// comparing the second set with the first. The windows need an object to tell about changed
// projects; NoMainWindow stands in for it and does nothing when called.
struct NoMainWindow : ProjectsChanged {
    void dades_combobox() override {}
};

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Needs at least one time. With an even count it takes the upper of the middle two: 1, 2, 3, 4
// gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median of `runs` timings of `step` (milliseconds).
double timed(int runs, const std::function<void()> &prepare, const std::function<void()> &step,
             const std::function<void()> &after = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // prepare and after run on each pass but outside the clock; either may be empty and is
        // then skipped.
        if (prepare) {
            prepare();
        }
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

// The sqlite3 tool printing every row of a statement, its output thrown away.
double sqlite3_read(int runs, const QString &db, const QString &sql)
{
    // Each pass starts a new process, so its start is part of the figure. A failure, or a run
    // longer than 60 seconds, is reported on the error output and the passes go on.
    return timed(runs, {}, [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db, sql});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed\n");
        }
    });
}

// Writes the same number of rows to tempdia and temps. All sessions belong to Alfa, so choosing
// that project must list exactly `rows` rows, which measure checks; Beta has none.
void fill_database(const QString &path, int rows)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE IF NOT EXISTS `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text)");
    db.exec("CREATE TABLE IF NOT EXISTS `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text)");
    db.exec("CREATE TABLE IF NOT EXISTS `projectes`(`id` integer PRIMARY KEY, `nom` text)");
    SQLite::Transaction tx(db);
    db.exec("INSERT INTO projectes(nom) VALUES('Alfa'), ('Beta')");
    SQLite::Statement day(db, "INSERT INTO tempdia(dia, temps) VALUES(?, ?)");
    SQLite::Statement session(db, "INSERT INTO temps(dia, projecte, temps) VALUES(?, 'Alfa', ?)");
    for (int i = 0; i < rows; ++i) {
        // Days over some three hundred years; a few Stops per day, as older files hold them.
        const int n = i / 3;
        // Three rows share a day, and 336 days (28 * 12) make a year, so the day number never
        // exceeds 28. Row 1000 has day index 333 and becomes 26/12/2000.
        const std::string dia =
            std::to_string(n % 28 + 1) + "/" + std::to_string(n / 28 % 12 + 1) + "/" + std::to_string(2000 + n / 336);
        // Spreads the times from 00:10:00 to 08:29:59 without a random source, so each run has the
        // same data. Row 1000 gives 600 + 37000 % 30000 = 7600 seconds, written as 02:06:40.
        const int seconds = 600 + (i * 37) % 30000;
        char temps[32];
        std::snprintf(temps, sizeof temps, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
        day.bind(1, dia);
        day.bind(2, temps);
        day.exec();
        day.reset();
        session.bind(1, dia);
        session.bind(2, temps);
        session.exec();
        session.reset();
    }
    // Without this the transaction is rolled back when it goes out of scope and the tables stay
    // empty.
    tx.commit();
}

// Medians in milliseconds, and the texts the windows showed for their totals. When measure is
// called without totals, the Full and Selection figures stay 0 and the texts empty.
struct Figures {
    double dailyOpen = 0, dailyFull = 0, dailySelection = 0;
    double hoursOpen = 0, hoursFull = 0, hoursSelection = 0;
    double listOpen = 0;
    QString dailyFullText, dailySelectionText, hoursFullText;
};

// Opens, fills and totals each window over a database of `rows` rows in `folder`.
Figures measure(const QString &folder, int rows, int runs, bool totals)
{
    // Also creates `folder` itself if it is missing. The windows get no database path, so the
    // folder must be current before the first one is built.
    QDir(folder).mkpath(QStringLiteral("bd"));
    QDir::setCurrent(folder);
    fill_database(QDir(folder).filePath(QStringLiteral("bd/veltrumbd.db")), rows);
    // The windows receive its address, so it must outlive them; each window is deleted before
    // measure returns.
    NoMainWindow main;
    Figures f;

    // Daily hours: construction (which lists every row) until the window is shown with its table filled.
    Toplevel3 *daily = nullptr;
    f.dailyOpen = timed(
        runs, {},
        [&] {
            daily = new Toplevel3(nullptr, &main);
            daily->show();
            // Handles the events that showing the window has queued, so that their cost counts as
            // part of opening.
            QCoreApplication::processEvents();
        },
        [&] {
            // Checks outside the timing that the window really listed the whole table; a fast
            // figure over too few rows would mean nothing.
            if (daily->model()->rowCount() != rows) {
                std::fprintf(stderr, "daily hours listed %d rows\n", daily->model()->rowCount());
            }
            delete daily;
        });
    if (totals) {
        // One window is kept open for both totals, so that opening it does not enter these
        // figures.
        daily = new Toplevel3(nullptr, &main);
        daily->show();
        QCoreApplication::processEvents();
        f.dailyFull = timed(runs, {}, [&] { daily->calcula_total_hores(); });
        f.dailyFullText = daily->Text2->toPlainText();
        // The selection is cleared before each pass, untimed. Selecting all rows when they are
        // already selected would change nothing, and later passes would measure next to no work.
        f.dailySelection = timed(
            runs, [&] { daily->treelist->clearSelection(); }, [&] { daily->treelist->selectAll(); });
        f.dailySelectionText = daily->Text2->toPlainText();
        delete daily;
    }

    // Project hours: construction, then the choice of the project, until its table is filled.
    Toplevel2 *hours = nullptr;
    f.hoursOpen = timed(
        runs, {},
        [&] {
            hours = new Toplevel2(nullptr, &main);
            hours->show();
            // Index 0 is expected to be Alfa, the project with all the sessions. select_projecte
            // is then called directly, and the row count below shows whether the right project was
            // listed.
            hours->projectes2->setCurrentIndex(0);
            hours->select_projecte();
            QCoreApplication::processEvents();
        },
        [&] {
            if (hours->model()->rowCount() != rows) {
                std::fprintf(stderr, "project hours listed %d rows\n", hours->model()->rowCount());
            }
            delete hours;
        });
    if (totals) {
        hours = new Toplevel2(nullptr, &main);
        hours->show();
        hours->projectes2->setCurrentIndex(0);
        hours->select_projecte();
        QCoreApplication::processEvents();
        f.hoursFull = timed(runs, {}, [&] { hours->calcula_total_hores(); });
        f.hoursFullText = hours->Text2->toPlainText();
        f.hoursSelection = timed(
            runs, [&] { hours->treelist->clearSelection(); }, [&] { hours->treelist->selectAll(); });
        delete hours;
    }

    // Project list: it lists the projects, whatever the number of sessions.
    f.listOpen = timed(runs, {}, [&] {
        // The list lives on the stack of the step, so its destruction is timed too, unlike that of
        // the two windows above.
        Toplevel4 list(nullptr, &main);
        list.show();
        QCoreApplication::processEvents();
    });
    // Leaves the folder, because main removes the small one before it measures the large one.
    QDir::setCurrent(QDir::tempPath());
    return f;
}

// Puts a space before each group of three digits, working from the right so that positions still
// to come do not shift: 1000000 becomes 1000 000 and then 1 000 000. Up to three digits stay as
// they are.
QString thousands(int n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) {
        digits.insert(i, QLatin1Char(' '));
    }
    return digits;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which reads the variable when it is built. A platform already
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args[1].toInt() : 100000;
    const int runs = args.size() > 2 ? args[2].toInt() : 7;
    // The optional arguments are the rows, the runs and the larger row count, in that order. A
    // third value no greater than the first leaves out the second half of the program.
    const int large = args.size() > 3 ? args[3].toInt() : rows * 10;

    QTemporaryDir dir;
    logger().open(dir.filePath(QStringLiteral("logs")));
    const TextTable ca = load_language(QStringLiteral("ca_ES"), QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"));
    // Set before measure builds any window. The same Catalan table fills all four places.
    set_startup_texts({ca, ca, ca, ca});
    const QString small = dir.filePath(QStringLiteral("small"));
    const QString db = small + QStringLiteral("/bd/veltrumbd.db");

    std::printf("%d tempdia rows and %d temps rows of one project; median of %d runs, milliseconds\n\n", rows, rows,
                runs);
    const Figures f = measure(small, rows, runs, true);
    // Warm the file cache and the engine once before the tool is measured.
    sqlite3_read(1, db, QStringLiteral("SELECT * FROM tempdia"));
    const double sqliteDaily = sqlite3_read(runs, db, QStringLiteral("SELECT * FROM tempdia"));
    // Reads the same rows the project hours window lists, so the two times can be compared.
    const double sqliteSessions = sqlite3_read(runs, db, QStringLiteral("SELECT * FROM temps WHERE projecte = 'Alfa'"));

    auto line = [](const char *what, double value, const QString &note = QString()) {
        std::printf("  %-44s %8.1f  %s\n", what, value, qPrintable(note));
    };
    // Both conditions must hold. Against a reference of 60 ms, a window of 150 ms is 2.50x and ok;
    // against 40 ms it is 3.75x and missed; and 210 ms is missed whatever the reference.
    auto verdict = [](double window, double reference) {
        const bool ok = window <= 3.0 * reference && window < 200.0;
        return QStringLiteral("%1x sqlite3 (target: within 3x and under 200 ms) %2")
            .arg(window / reference, 0, 'f', 2)
            .arg(ok ? QStringLiteral("ok") : QStringLiteral("MISSED"));
    };
    std::printf("Daily hours window\n");
    line("sqlite3 reading every tempdia row", sqliteDaily);
    line("open until the table is filled", f.dailyOpen, verdict(f.dailyOpen, sqliteDaily));
    line("full total", f.dailyFull, f.dailyFullText);
    line("selection total over every row", f.dailySelection, f.dailySelectionText);
    std::printf("\nProject hours window\n");
    line("sqlite3 reading the project's temps rows", sqliteSessions);
    line("open and choose the project until filled", f.hoursOpen, verdict(f.hoursOpen, sqliteSessions));
    line("full total", f.hoursFull, f.hoursFullText);
    line("selection total over every row", f.hoursSelection);
    std::printf("\nProject list window\n");
    line("open with its projects listed", f.listOpen);
    // The larger database takes a while to build, so the figures so far are pushed out first, even
    // into a pipe.
    std::fflush(stdout);

    if (large <= rows) {
        return 0;
    }
    // The same windows over ten times the rows: each must grow no faster than its rows.
    QDir(small).removeRecursively();
    // Fewer runs for the slower measurement, but at least one: 7 becomes 3, and 2 stays 2.
    const int largeRuns = qMax(1, qMin(runs, 3));
    // Without totals, since only the opening times are compared below.
    const Figures g = measure(dir.filePath(QStringLiteral("large")), large, largeRuns, false);
    constexpr double kLimitMs = 1500;
    // With the default sizes this is 1000000 / 100000 = 10.
    const double growthLimit = double(large) / double(rows);
    // From 40 ms to 380 ms is 9.50x and ok with a limit of 10; 450 ms is 11.25x and missed. A time
    // of 1500 ms or more is missed even if the ratio holds.
    auto growth = [&](double big, double base) {
        const double ratio = big / base;
        const bool ok = ratio <= growthLimit && big < kLimitMs;
        return QStringLiteral("%1x its time over %2 rows (target: within %3x and under %4 ms) %5")
            .arg(ratio, 0, 'f', 2)
            .arg(thousands(rows))
            .arg(growthLimit, 0, 'f', 0)
            .arg(kLimitMs, 0, 'f', 0)
            .arg(ok ? QStringLiteral("ok") : QStringLiteral("MISSED"));
    };
    std::printf("\nThe same windows over %s rows; median of %d runs, milliseconds\n", qPrintable(thousands(large)),
                largeRuns);
    const QString over = thousands(large);
    // qPrintable points into a temporary string that lives until the call to line returns, so line
    // must print the text at once and not keep the pointer.
    line(qPrintable(QStringLiteral("daily hours, %1 rows: open, filled").arg(over)), g.dailyOpen,
         growth(g.dailyOpen, f.dailyOpen));
    line(qPrintable(QStringLiteral("project hours, %1 rows: open, chosen").arg(over)), g.hoursOpen,
         growth(g.hoursOpen, f.hoursOpen));
    // Held to the same limit as the others, though the number of projects is the same in both
    // databases.
    line(qPrintable(QStringLiteral("project list, %1 sessions: open").arg(over)), g.listOpen,
         growth(g.listOpen, f.listOpen));
    return 0;
}
