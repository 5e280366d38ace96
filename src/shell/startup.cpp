#include "shell/startup.h"

#include "shell/log.h"
#include "shell/qt_translations.h"
#include "shell/variables.h"

#include <QDir>

namespace {
StartupTexts g_texts;
} // namespace

StartupTexts load_startup(const QString &log_folder)
{
    if (const Outcome opened = logger().open(log_folder); !opened) {
        throw StartupError(QStringLiteral("cannot open the log: %1").arg(opened.error).toStdString());
    }
    try {
        load_variables(QStringLiteral("config.ini"));
        // Every window unit picks its table by the same key of the same reading, so the table is read once and
        // each unit is given its own copy.
        const TextTable table = load_language(startup_window_language());
        // Qt's own texts (boxes, file dialogs) in the same language; without them Qt speaks English.
        use_qt_translations(startup_window_language());
        StartupTexts texts;
        texts.horesdies = table;
        texts.projhores = table;
        texts.projectes = table;
        texts.main = table;
        return texts;
    } catch (const std::exception &e) {
        throw StartupError(e.what());
    }
}

const StartupTexts &startup_texts()
{
    return g_texts;
}

void set_startup_texts(StartupTexts texts)
{
    g_texts = std::move(texts);
}
