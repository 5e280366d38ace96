#pragma once
// The spreadsheet's module: write_excel_report (reports.h) with libxlsxwriter, loaded on first use. The program
// links xlsx_loader.cpp, whose write_excel_report loads the module and calls its table; tests and tools link
// report_xlsx.cpp itself.

#include "review/reports.h"

struct XlsxModule {
    ReportResult (*write_excel_report)(const ExcelReport &report, const QString &path);
};
inline constexpr int kXlsxModuleVersion = 1;
