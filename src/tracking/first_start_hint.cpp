#include "tracking/first_start_hint.h"

#include "shell/guard.h"
#include "shell/look.h"
#include "shell/placer.h"
#include "tracking/autocomplete_combobox.h"

#include <QLabel>
#include <QPushButton>

void show_first_start_hint(FirstStartHint &hint, AutocompleteCombobox *selector, bool no_projects,
                           const TextTable &texts, const std::function<void()> &open_list)
{
    // The keyboard goes to the project area when nothing else of the window has it: with projects the selector
    // takes it, so typing a project's first letters chooses it at once.
    QWidget *window = selector->window();
    QWidget *focused = window->focusWidget();
    const bool hadFocus = !focused || focused == window || focused == selector || focused == hint.button;
    if (!hint.label) {
        if (!no_projects) {
            if (hadFocus) {
                selector->setFocus(Qt::OtherFocusReason);
            }
            return;
        }
        // Both texts first: the two widgets are made together or not at all.
        const QString none = texts.get(QStringLiteral("inici_sense_projectes"));
        const QString open = texts.get(QStringLiteral("inici_obre_projectes"));
        QWidget *area = selector->parentWidget();
        hint.label = look::make_label(area, QStringLiteral("sense_projectes"), look::arial(10), Qt::AlignLeft);
        hint.label->setText(none);
        Placer::of(area)->place(hint.label, 0.059, 0.56, 230, 18);
        hint.button = new QPushButton(open, area);
        hint.button->setObjectName(QStringLiteral("btn_projectes"));
        hint.button->setFont(look::arial(11, true));
        hint.button->setCursor(Qt::PointingHandCursor);
        hint.button->setFlat(true);
        // Looks like a link and answers Return as well as Space.
        hint.button->setAutoDefault(true);
        hint.button->setStyleSheet(QStringLiteral("QPushButton#btn_projectes { color: %1; background: transparent; "
                                                  "border: none; text-decoration: underline; text-align: left; "
                                                  "padding: 2px; }"
                                                  "QPushButton#btn_projectes:focus { border: 1px dotted %1; }")
                                       .arg(QLatin1String(look::kAccentName)));
        Placer::of(area)->place(hint.button, 0.052, 0.645, 240, 26);
        QObject::connect(hint.button, &QPushButton::clicked, window,
                         guard(QStringLiteral("Error a gestio_projectes: "), open_list));
    }
    hint.label->setVisible(no_projects);
    hint.button->setVisible(no_projects);
    selector->setVisible(!no_projects);
    if (no_projects) {
        // A project deleted while chosen is not shown again when projects come back: nothing is chosen.
        selector->setText(QString());
    }
    if (hadFocus) {
        (no_projects ? static_cast<QWidget *>(hint.button) : selector)->setFocus();
    }
}

void relabel_first_start_hint(const FirstStartHint &hint, const TextTable &texts)
{
    if (hint.label) {
        hint.label->setText(texts.get(QStringLiteral("inici_sense_projectes")));
        hint.button->setText(texts.get(QStringLiteral("inici_obre_projectes")));
    }
}
