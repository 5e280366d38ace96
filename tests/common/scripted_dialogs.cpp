/*
 * Stands in for the user in window tests: every box is turned into a Shown entry, passed to
 * record(), and only then answered. The visibility of the parent's window is read at that moment,
 * so later changes to the window do not alter the entry. Questions and file dialogs take the front
 * item of their queue, so a test must queue answers in the order the boxes will come. Both file
 * dialogs draw on the same list of names.
 */
#include "scripted_dialogs.h"

#include <QWidget>

void ScriptedDialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    record({QStringLiteral("information"), title, text, parent && parent->window()->isVisible(), QString()});
}

void ScriptedDialogs::error(QWidget *parent, const QString &title, const QString &text)
{
    record({QStringLiteral("error"), title, text, parent && parent->window()->isVisible(), QString()});
}

void ScriptedDialogs::error_without_focus(QWidget *parent, const QString &title, const QString &text)
{
    record({QStringLiteral("error"), title, text, parent && parent->window()->isVisible(), QString(), false});
}

bool ScriptedDialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    record({QStringLiteral("question"), title, text, parent && parent->window()->isVisible(), QString()});
    return answers.isEmpty() ? false : answers.takeFirst();
}

QString ScriptedDialogs::saveFile(QWidget *parent, const QString &title, const QString &, const QString &filter)
{
    record({QStringLiteral("save"), title, QString(), parent && parent->window()->isVisible(), filter});
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString ScriptedDialogs::openFile(QWidget *parent, const QString &title, const QString &, const QString &filter)
{
    record({QStringLiteral("open"), title, QString(), parent && parent->window()->isVisible(), filter});
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

void ScriptedDialogs::record(const Shown &box)
{
    shown.append(box);
    // Runs after the append and before the caller takes its answer, so the callback can still
    // queue the reply to this very box.
    if (onShown) {
        onShown(box);
    }
}

ScriptedDialogs *ScriptedDialogs::install()
{
    auto owned = std::make_unique<ScriptedDialogs>();
    // Taken before the move, which leaves `owned` empty.
    ScriptedDialogs *raw = owned.get();
    Dialogs::install(std::move(owned));
    return raw;
}
