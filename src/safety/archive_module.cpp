// The entry point of the archive's module.

#include "safety/archive_module.h"

#include "safety/backup.h"
#include "shell/module.h"

VELTRUM_MODULE_EXPORT const void *veltrum_module_table(int version)
{
    static const ArchiveModule table{&export_database, &import_database, &extract_for_import, &place_import};
    return version == kArchiveModuleVersion ? &table : nullptr;
}
