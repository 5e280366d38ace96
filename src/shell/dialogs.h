#pragma once
// Message boxes and file dialogs, through one replaceable implementation so that tests can answer them. The boxes show
// their texts as plain text: a project's or a file's name in them is never read as markup.

#include <QString>

#include <memory>

class QWidget;

class Dialogs
{
  public:
    virtual ~Dialogs() = default;

    virtual void information(QWidget *parent, const QString &title, const QString &text);
    virtual void error(QWidget *parent, const QString &title, const QString &text);
    // An error box the program shows on its own while the user may be at another program (after an automatic
    // stop): it comes in front over `parent` without taking the keyboard, which it gets once the user goes to it.
    virtual void error_without_focus(QWidget *parent, const QString &title, const QString &text);
    // Yes/no question; true for yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text);
    // Empty when cancelled. The save dialog asks before it replaces a file and adds the filter's extension to a name
    // typed without one.
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter);
    virtual QString openFile(QWidget *parent, const QString &title, const QString &dir, const QString &filter);

    static Dialogs &instance();
    // Replaces the implementation; nullptr restores the real one.
    static void install(std::unique_ptr<Dialogs> dialogs);
};

// The name with the extension of a one-type filter ("ZIP Files (*.zip)") added when it has no extension of its own;
// an empty name stays empty.
QString with_default_suffix(const QString &path, const QString &filter);
