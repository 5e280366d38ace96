#pragma once
// Boxes and file dialogs answered from a script, for the tests of windows.

#include "shell/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Answers boxes and file dialogs from a script and records every one shown.
class ScriptedDialogs : public Dialogs
{
  public:
    struct Shown {
        QString kind; // "information", "error", "question", "save", "open"
        QString title;
        QString text;
        // The parent's window was on the screen when the box came (a box with no parent: false).
        bool overVisibleWindow = false;
        QString filter; // the file types a file dialog offers
        // The box takes the keyboard as it comes (false: error_without_focus).
        bool takesKeyboard = true;
    };

    void information(QWidget *parent, const QString &title, const QString &text) override;
    void error(QWidget *parent, const QString &title, const QString &text) override;
    void error_without_focus(QWidget *parent, const QString &title, const QString &text) override;
    bool question(QWidget *parent, const QString &title, const QString &text) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;
    QString openFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;

    QList<bool> answers;   // taken in order by question(); no answer left means "no"
    QStringList fileNames; // taken in order by saveFile()/openFile(); none left means cancelled
    QList<Shown> shown;
    // Called as each box or dialog comes, before it is answered: what a test sees at that moment.
    std::function<void(const Shown &)> onShown;

    // Installs a fresh instance and returns it (owned by Dialogs).
    static ScriptedDialogs *install();

  private:
    void record(const Shown &box);
};
