#include "shell/module.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>

#include <mutex>

ModuleLoad load_module(const QString &fileName, const QString &part, int version)
{
    static std::mutex mutex;
    static QHash<QString, const void *> loaded;
    const std::lock_guard lock(mutex);
    if (const auto found = loaded.constFind(fileName); found != loaded.constEnd()) {
        return {found.value(), QString()};
    }
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
    const auto failed = [&](const QString &why) {
        return ModuleLoad{nullptr, QStringLiteral("%1 part of the program (%2) cannot be loaded: %3")
                                       .arg(part, QDir::toNativeSeparators(path), why)};
    };
    // Every symbol resolved now: a module that cannot be used fails here, not at its first call.
    QLibrary library(path);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        return failed(library.errorString());
    }
    const auto entry = reinterpret_cast<ModuleEntry>(library.resolve(kModuleEntry));
    if (!entry) {
        library.unload();
        return failed(QStringLiteral("it has no entry point"));
    }
    const void *table = entry(version);
    if (!table) {
        library.unload();
        return failed(QStringLiteral("it belongs to another version of the program"));
    }
    // Never unloaded: its functions may be in use until the program ends.
    loaded.insert(fileName, table);
    return {table, QString()};
}
