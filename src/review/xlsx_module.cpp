// The entry point of the spreadsheet's module.

#include "review/xlsx_module.h"

#include "shell/module.h"

VELTRUM_MODULE_EXPORT const void *veltrum_module_table(int version)
{
    static const XlsxModule table{&write_excel_report};
    return version == kXlsxModuleVersion ? &table : nullptr;
}
