#include "scripted_dialogs.h"

void ScriptedDialogs::information(QWidget *, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("information"), title, text});
}

void ScriptedDialogs::error(QWidget *, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("error"), title, text});
}

bool ScriptedDialogs::question(QWidget *, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("question"), title, text});
    return answers.isEmpty() ? false : answers.takeFirst();
}

QString ScriptedDialogs::saveFile(QWidget *, const QString &title, const QString &, const QString &)
{
    shown.append({QStringLiteral("save"), title, QString()});
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString ScriptedDialogs::openFile(QWidget *, const QString &title, const QString &, const QString &)
{
    shown.append({QStringLiteral("open"), title, QString()});
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

ScriptedDialogs *ScriptedDialogs::install()
{
    auto owned = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs *raw = owned.get();
    Dialogs::install(std::move(owned));
    return raw;
}
