#pragma once
// The project hours reports: a spreadsheet, a PDF document and an HTML page with a bar chart, written from the
// rows the project hours window lists. The writers take plain data, show nothing and return whether the file was
// written; a report is put in place of its target only once it is complete, so a failure leaves the target as it
// was and no partial file behind.

#include "shell/outcome.h"

#include <QList>
#include <QString>

// One listed row as the window shows it.
struct ReportRow {
    QString dia;      // day text
    QString projecte; // project name
    QString temps;    // duration text
};

// Written, or why not.
using ReportResult = Outcome;

// The sum of a report's durations, or why there is none.
struct ReportTotal : Outcome {
    qint64 seconds = 0; // the sum; 0 when there is none

    static ReportTotal success(qint64 seconds) { return {{true, QString()}, seconds}; }
    static ReportTotal failure(const QString &why) { return {{false, why}, 0}; }
};

// The sum of the rows' durations in seconds. A failure when a duration text cannot be read or the sum leaves the
// 64-bit range; its reason then says which row.
ReportTotal report_total_seconds(const QList<ReportRow> &rows);

struct ExcelReport {
    QList<ReportRow> rows;
    QString total; // the report total as a duration sum text: "3:25:00"
};

struct PdfReport {
    QString title;   // the title line
    QString rowWord; // the word written after each row's duration
    QList<ReportRow> rows;
    QString totalLine; // the whole total line: "TOTAL: 3:25:00"
};

struct HtmlReport {
    QString projecte;   // the chosen project's name, empty when none is chosen
    QString chartTitle; // the chart's title
    QList<ReportRow> rows;
    QString total; // the report total as a duration sum text
};

// One worksheet: the header "Data", "Projecte", "Temps", the rows, then ("", "Total", total). Every cell is text.
ReportResult write_excel_report(const ExcelReport &report, const QString &path);

// US Letter pages, every line at x = 100 points: the title at 750 points from the bottom, the rows from 700 down by
// 20 points each, the total line 40 points below the last row (680 with no rows). A line that would come lower than
// kPdfBottom continues at 700 on a new page; a line wider than the page is cut short with an ellipsis (in a row, the
// project name and then the day give way, never the duration and the word after it).
ReportResult write_pdf_report(const PdfReport &report, const QString &path);
inline constexpr double kPdfBottom = 20;

// A UTF-8 page with the headings and an interactive bar chart: one bar per row, bars of one colour per project.
ReportResult write_html_report(const HtmlReport &report, const QString &path);

// The address the page loads the chart script from: one fixed version.
QString chart_script_address();
