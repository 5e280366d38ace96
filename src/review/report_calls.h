#pragma once
// What the project hours window hands to the report writers: the target path, the project's name and the rows it
// lists. Each writer returns the reason when the file could not be written, nothing on success.

#include <QString>

#include <optional>
#include <vector>

struct ReportRow {
    QString dia;   // day text, as listed
    QString temps; // duration text, as listed
};

// Spreadsheet: a header row, the listed rows and a total row.
std::optional<QString> write_xlsx_report(const QString &path, const QString &project,
                                         const std::vector<ReportRow> &rows);
// One-page PDF: `title` on top, one line per row ending in `row_word`, then `total_line` ("TOTAL: ...").
std::optional<QString> write_pdf_report(const QString &path, const QString &project, const std::vector<ReportRow> &rows,
                                        const QString &title, const QString &row_word, const QString &total_line);
// Web page with the project's name, its total and a bar chart titled `chart_title`.
std::optional<QString> write_html_report(const QString &path, const QString &project,
                                         const std::vector<ReportRow> &rows, const QString &chart_title);
