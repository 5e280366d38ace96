#pragma once
// The main window's database commands: the archive export and import, the year-end rollover and the pre-update
// copy. They run over the boxes of the data-safety flows and a small interface to the window, so that they can be
// driven without the whole main window.

#include "db/db_manager.h"
#include "safety/boxes.h"
#include "safety/db_files.h"
#include "shell/texts.h"

class QWidget;

// What the database commands ask of the window they belong to.
class DatabaseWindow
{
  public:
    virtual ~DatabaseWindow() = default;
    // The window the boxes and file dialogs show over; the import's worker hands its result back to it.
    virtual QWidget *window_widget() = 0;
    // A running session is recorded, as Stop records it, before the database file is replaced or cleared.
    virtual void finish_running_session() = 0;
    // Today's total as the database now holds it (after an import or a rollover replaced the records).
    virtual void reload_daily_total() = 0;
    // Reloads the project selector from a thread of its own: the window never waits for the read.
    virtual void reload_projects_in_background() = 0;
    // A notification from the window's text table; a text that cannot be filled is logged and not shown.
    virtual void notify(const QString &title_key, const QString &text_key, Fields fields, int t) = 0;
};

// The data-safety flows' boxes, shown modally over `parent`.
Boxes boxes_over(QWidget *parent);

class DatabaseCommands
{
  public:
    // `texts` and `db` are the window's and outlive the commands.
    DatabaseCommands(DatabaseWindow &window, const TextTable &texts, const Connexio &db);

    // Database > export: the database into a ZIP archive the user names.
    void export_bd();
    // Database > import: an archive's database in place of the live one, read and checked on a worker; the menu's
    // entry waits for it to end.
    void import_bd();
    // Database > close the year: the year-end rollover of safety/rollover.h.
    void canvi_any();
    // The pre-update copy of the database; option 2 then opens the download page.
    void fer_copia_seguretat(int opcio);

  private:
    // The import once its worker has extracted and checked the archive's database: the swap, the boxes, the reloads.
    void finish_import(const safety::FileResult &extracted);
    void set_import_enabled(bool enabled);

    DatabaseWindow &m_window;
    const TextTable &m_texts;
    const Connexio &m_db;
};
