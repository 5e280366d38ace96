#pragma once
// Qt's own texts (the buttons of boxes, the file dialogs and their questions) in the program's language: Qt's
// translation files shipped in the folder "translations" beside the program.

#include <QString>

// The folder "translations" beside the program.
QString qt_translations_folder();

// Puts Qt's texts for a language of the program ("ca_ES", "es_ES") in place of the ones used so far: qtbase_ca.qm
// or qtbase_es.qm from `folder`. When the file cannot be loaded, Qt speaks its own English from now on (never the
// previous language), the log says why, and the result is false.
bool use_qt_translations(const QString &language_code, const QString &folder = qt_translations_folder());
