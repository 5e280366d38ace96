// The program's write_excel_report: the spreadsheet's module is loaded at the first call, and a module that cannot
// be loaded is the report's failure, with its reason, for the window to tell.

#include "review/xlsx_module.h"

#include "shell/module.h"

ReportResult write_excel_report(const ExcelReport &report, const QString &path)
{
    const ModuleLoad load =
        load_module(QStringLiteral(VELTRUM_XLSX_MODULE), QStringLiteral("the spreadsheet"), kXlsxModuleVersion);
    if (!load.table) {
        return ReportResult::failure(load.error);
    }
    return static_cast<const XlsxModule *>(load.table)->write_excel_report(report, path);
}
