#pragma once
// The main window's start-up steps over the database, in their order: once the window is on the screen, the
// clean-up of what killed writes left and the restore of a pending pre-update copy; then the check of the file on a
// worker; then what the check found, the year question with the recovery of a session a crash cut off, and the
// start-up loads. The steps may replace, refuse or complete the database before anything reads it.

#include "db/db_manager.h"
#include "shell/texts.h"
#include "tracking/checkpoint.h"

class QWidget;
struct DbHealth;

// What the start-up steps ask of the window they start.
class StartupWindow
{
  public:
    virtual ~StartupWindow() = default;
    // The window the boxes show over; the check's worker hands its result back to it.
    virtual QWidget *window_widget() = 0;
    // A notification from the window's text table; a text that cannot be filled is logged and not shown.
    virtual void notify(const QString &title_key, const QString &text_key, Fields fields, int t) = 0;
    // Records the sessions a crash cut off, from their checkpoints.
    virtual CheckpointRecovery recover_checkpoints() = 0;
    // The start-up loads: the project list and today's stored total, each on a worker.
    virtual void start_loads() = 0;
};

class StartupSteps
{
  public:
    // `texts` and `db` are the window's and outlive the steps.
    StartupSteps(StartupWindow &window, const TextTable &texts, const Connexio &db);

    // The restore, then the check of the file on a worker, whose end comes back to the window's thread as finish().
    void start();
    // After the check of the database file: what it found, the year question and the recovery, then the loads.
    void finish(const DbHealth &health);

  private:
    void restore_pending_copy();
    void prepare_database(const DbHealth &health);

    StartupWindow &m_window;
    const TextTable &m_texts;
    const Connexio &m_db;
};
