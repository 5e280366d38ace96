// Times each project hours report for 10 000 listed rows: the total worked out and the file written in place of
// its target. Prints figures; the target is under 500 ms per report.

#include "review/duration_sum.h"
#include "review/reports.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Builds one list of synthetic rows, then runs the three report writers in turn, several times
// each, into the same temporary folder. Every run goes through the writer's closure, which also
// recomputes the total, and the sorted times give the printed figures. A failed write ends the
// program with 1, while a median over the target only changes the printed verdict and the exit
// code stays 0.
int main(int argc, char **argv)
{
    // Qt's font and text layout classes need a QGuiApplication; a QCoreApplication would not do.
    QGuiApplication app(argc, argv);
    constexpr int kRows = 10000;
    constexpr int kRuns = 5;
    constexpr double kTargetMs = 500;

    QList<ReportRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // Days stop at 28, so the date exists in every month. For i = 100 the row is 17/4/2024
        // with 02:40:40.
        rows.append({QStringLiteral("%1/%2/2024").arg(i % 28 + 1).arg(i / 28 % 12 + 1), QStringLiteral("Veltrum"),
                     QStringLiteral("%1:%2:%3")
                         .arg(i % 9 + 1, 2, 10, QLatin1Char('0'))
                         .arg(i % 60, 2, 10, QLatin1Char('0'))
                         .arg(i * 7 % 60, 2, 10, QLatin1Char('0'))});
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Summed afresh on each call, so its cost falls inside every timed run.
    auto total = [&] { return duration_sum_text(report_total_seconds(rows).seconds); };

    // The closures hold references to the rows, the total and the folder, so they must not outlive
    // them. Each file name is fixed: runs after the first find a file already there.
    const std::vector<std::pair<const char *, std::function<ReportResult()>>> reports{
        {"xlsx",
         [&] {
             return write_excel_report({rows, total()}, dir.filePath(QStringLiteral("hores.xlsx")));
         }},
        {"pdf",
         [&] {
             return write_pdf_report({QStringLiteral("Informe d'hores del projecte"), QStringLiteral("hores"), rows,
                                      QStringLiteral("TOTAL: ") + total()},
                                     dir.filePath(QStringLiteral("hores.pdf")));
         }},
        {"html",
         [&] {
             return write_html_report(
                 {QStringLiteral("Veltrum"), QStringLiteral("Hores dedicades per dia"), rows, total()},
                 dir.filePath(QStringLiteral("hores.html")));
         }},
    };

    std::printf("%d rows, %d runs each (target: under %.0f ms)\n", kRows, kRuns, kTargetMs);
    for (const auto &[name, write] : reports) {
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            const ReportResult result = write();
            // The clock is read before the result is checked, which keeps error handling out of
            // the figure.
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!result.ok) {
                std::fprintf(stderr, "%s: %s\n", name, qPrintable(result.error));
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        // Of five sorted times this takes index 2, the middle one; an even count would give the
        // upper of the two middle ones.
        const double median = times[times.size() / 2];
        std::printf("%-5s median %7.1f ms  min %7.1f ms  max %7.1f ms  %s\n", name, median, times.front(), times.back(),
                    median < kTargetMs ? "ok" : "OVER TARGET");
    }
    return 0;
}
