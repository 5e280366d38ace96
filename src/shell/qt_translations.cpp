/*
 * Switches Qt's own texts to another language by replacing the translator held here. The old one
 * is removed before the new file is tried, so a failed switch leaves neither of them installed.
 */
#include "shell/qt_translations.h"

#include "shell/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

#include <memory>

namespace {
// The one translator installed by the program, owned here; only the UI thread switches it.
std::unique_ptr<QTranslator> g_installed;
} // namespace

QString qt_translations_folder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
}

bool use_qt_translations(const QString &language_code, const QString &folder)
{
    if (g_installed) {
        QCoreApplication::removeTranslator(g_installed.get());
        g_installed.reset();
    }
    // "ca_ES" -> qtbase_ca.qm: Qt's files are named by language only.
    const QString language = language_code.section(QLatin1Char('_'), 0, 0).toLower();
    const QString file = QDir(folder).filePath(QStringLiteral("qtbase_%1.qm").arg(language));
    auto translator = std::make_unique<QTranslator>();
    // The file check comes before the load because QTranslator::load also tries shortened names
    // when the exact one is absent. A code such as "_ES" leaves no language and fails here too.
    if (language.isEmpty() || !QFileInfo(file).isFile() || !translator->load(file)) {
        logger().error(QStringLiteral("No s'han pogut carregar els textos de Qt per a %1: %2")
                           .arg(language_code, QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
        return false;
    }
    if (!QCoreApplication::installTranslator(translator.get())) {
        logger().error(QStringLiteral("No s'han pogut instal·lar els textos de Qt per a %1").arg(language_code));
        return false;
    }
    // Qt keeps only a pointer to an installed translator, so the object must stay alive until it
    // is removed.
    g_installed = std::move(translator);
    return true;
}
