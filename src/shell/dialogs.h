#pragma once
// Message boxes and file dialogs, through one replaceable implementation so that tests can answer them.

#include <QString>

#include <memory>

class QWidget;

class Dialogs
{
public:
    virtual ~Dialogs() = default;

    virtual void information(QWidget *parent, const QString &title, const QString &text);
    virtual void error(QWidget *parent, const QString &title, const QString &text);
    // Yes/no question; true for yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text);
    // Empty when cancelled.
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter);
    virtual QString openFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter);

    static Dialogs &instance();
    // Replaces the implementation; nullptr restores the real one.
    static void install(std::unique_ptr<Dialogs> dialogs);
};
