#include "shell/startup.h"

#include "shell/log.h"
#include "shell/variables.h"

#include <QDir>

namespace {
StartupTexts g_texts;

TextTable load_window_table()
{
    return load_language(window_language());
}
} // namespace

StartupTexts load_startup(const QString &log_folder)
{
    QString error;
    if (!logger().open(log_folder, &error)) {
        throw StartupError(QStringLiteral("cannot open the log: %1").arg(error).toStdString());
    }
    try {
        load_variables(QStringLiteral("config.ini"));
        StartupTexts texts;
        texts.horesdies = load_window_table();
        texts.projhores = load_window_table();
        texts.projectes = load_window_table();
        texts.main = load_window_table();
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
