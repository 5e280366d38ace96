#pragma once
// Parts of the program that are loaded on first use: a module beside the executable whose one entry point gives
// a table of functions. The archive (libzip) and the spreadsheet (libxlsxwriter) live in such modules, so that
// their libraries, and all those they bring, are loaded only when the user first exports or imports.
//
// The table holds C++ functions: the module is built with the program, by the same compiler and against the same
// Qt, and its version is checked before the table is used. A module that is missing, cannot be loaded (a library
// of its own is missing) or is of another version is told in the result, never a crash.

#include <QString>

#if defined(_WIN32)
#define VELTRUM_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define VELTRUM_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The entry point every module defines: its table when `version` is the one it was built for, null otherwise.
using ModuleEntry = const void *(*)(int version);
inline constexpr const char *kModuleEntry = "veltrum_module_table";

struct ModuleLoad {
    const void *table = nullptr; // the module's table; null on failure
    QString error;               // why it could not be loaded
};

// Loads the module file `fileName` from the program's own folder (once; it stays loaded) and returns its table.
// A failure is not remembered: the next call tries again. `part` names the module in the error: "the archive".
ModuleLoad load_module(const QString &fileName, const QString &part, int version);
