#include "scripted_dialogs.h"

#include <QWidget>

void ScriptedDialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("information"), title, text, parent && parent->window()->isVisible()});
}

void ScriptedDialogs::error(QWidget *parent, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("error"), title, text, parent && parent->window()->isVisible()});
}

void ScriptedDialogs::error_without_focus(QWidget *parent, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("error"), title, text, parent && parent->window()->isVisible(), false});
}

bool ScriptedDialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("question"), title, text, parent && parent->window()->isVisible()});
    return answers.isEmpty() ? false : answers.takeFirst();
}

QString ScriptedDialogs::saveFile(QWidget *parent, const QString &title, const QString &, const QString &)
{
    shown.append({QStringLiteral("save"), title, QString(), parent && parent->window()->isVisible()});
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString ScriptedDialogs::openFile(QWidget *parent, const QString &title, const QString &, const QString &)
{
    shown.append({QStringLiteral("open"), title, QString(), parent && parent->window()->isVisible()});
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

ScriptedDialogs *ScriptedDialogs::install()
{
    auto owned = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs *raw = owned.get();
    Dialogs::install(std::move(owned));
    return raw;
}
