#pragma once
// What the tests share: a scripted dialog implementation and a fresh working directory.

#include "shell/dialogs.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <source_location>

// Answers boxes and file dialogs from a script and records every one shown.
class ScriptedDialogs : public Dialogs
{
public:
    struct Shown {
        QString kind; // "information", "error", "question", "save", "open"
        QString title;
        QString text;
    };

    void information(QWidget *parent, const QString &title, const QString &text) override;
    void error(QWidget *parent, const QString &title, const QString &text) override;
    bool question(QWidget *parent, const QString &title, const QString &text) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;
    QString openFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;

    QList<bool> answers;      // taken in order by question(); no answer left means "no"
    QStringList fileNames;    // taken in order by saveFile()/openFile(); none left means cancelled
    QList<Shown> shown;

    // Installs a fresh instance and returns it (owned by Dialogs).
    static ScriptedDialogs *install();
};

// A temporary directory made the working directory for as long as it lives.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Writes a file (creating folders) relative to the directory; a failure fails the running test at the caller's
    // line.
    void write(const QString &name, const QByteArray &content,
               std::source_location where = std::source_location::current()) const;
    // Copies data/lang (and data/img) of the source tree into the directory; a failure fails the running test.
    void installData(std::source_location where = std::source_location::current()) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The settings file as installed, with the given values replaced (or removed with an empty optional).
QByteArray config_ini(const QList<QPair<QString, std::optional<QString>>> &overrides = {});
