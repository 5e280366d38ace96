#pragma once
// The live language switch: the main window relabelled from the new language's table, and the choice recorded for
// the next start.

#include "shell/texts.h"

#include <QString>

class Toplevel1;

// The language switch: relabels the main window from the new language's table and records the choice.
void canviar_idioma(Toplevel1 &window, const QString &code);
void actualitza_textos(Toplevel1 &window, const TextTable &switch_table);
// The texts of the first start's hint and of the tray icon in the new language.
void relabel_guides(Toplevel1 &window, const TextTable &switch_table);
// Writes the language into config.ini; on failure prints the failure line on standard output.
void actualitzar_config_idioma(const QString &code);
