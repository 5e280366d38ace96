#pragma once
// The first start's way to the project list: while there is no project, a line saying so and a button that looks
// like a link and opens the project list take the place of the project selector.

#include "shell/texts.h"

#include <functional>

class AutocompleteCombobox;
class QLabel;
class QPushButton;

// The hint's two widgets, made together the first time the hint shows (none until then).
struct FirstStartHint {
    QLabel *label = nullptr;       // "sense_projectes": no project yet
    QPushButton *button = nullptr; // "btn_projectes": opens the project list
};

// Shows the hint in place of `selector` while there is no project (`no_projects`), the selector otherwise; the hint's
// widgets are made in the selector's parent, with `open_list` behind the button, the first time. The keyboard goes
// to what shows when nothing else of the selector's window has it. Throws TextError when a text the hint needs is
// missing from `texts`; nothing is made then.
void show_first_start_hint(FirstStartHint &hint, AutocompleteCombobox *selector, bool no_projects,
                           const TextTable &texts, const std::function<void()> &open_list);
// The hint's texts in another language (the language switch); nothing while the hint was never made.
void relabel_first_start_hint(const FirstStartHint &hint, const TextTable &texts);
