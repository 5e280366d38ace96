#pragma once
// The correction window: the sessions of one day (today at first) beside the day's stored total, where the user
// edits a session's project, duration or day, deletes sessions and adds one by hand, and undoes and redoes what
// was changed while the window is open. Not modal; it tells the main window how much each day's total moved.

#include "review/correction.h"
#include "review/table_model.h"
#include "shell/texts.h"

#include <QDate>
#include <QMainWindow>

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTreeView;

// The correction window (Management > Correct the time): a day's sessions, corrected with undo and redo.
class CorrectionWindow : public QMainWindow
{
  public:
    // Told after every correction that committed, with the amount each touched day's stored total moved.
    using Corrected = std::function<void(const DayDeltas &)>;

    // Builds the window with the start-up language's text table and lists `day`. Throws TextError when a text the
    // widgets need is missing from the table.
    CorrectionWindow(QWidget *parent, Corrected corrected, const QDate &day);
    CorrectionWindow(QWidget *parent, Corrected corrected, const QDate &day, const TextTable &texts);
    CorrectionWindow(const CorrectionWindow &) = delete;
    CorrectionWindow &operator=(const CorrectionWindow &) = delete;

    // Lists the day chosen in the day picker.
    void load_day();
    void previous_day();
    void next_day();
    void today();
    // The fields take the values of the first selected session.
    void select_session();
    // The selected session takes the project, duration and day in the fields.
    void save_session();
    // A new session from the fields.
    void add_session();
    // The selected sessions go, once the user confirmed.
    void delete_sessions();
    void undo();
    void redo();
    void onExit();

    const DaySessions &day() const { return m_day; }

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QDateEdit *day_picker = nullptr;
    QPushButton *btn_previous = nullptr;
    QPushButton *btn_next = nullptr;
    QPushButton *btn_today = nullptr;
    QFrame *Frame2 = nullptr;
    QTreeView *treelist = nullptr;
    QLabel *summary = nullptr;
    QFrame *Frame1 = nullptr;
    QComboBox *project_field = nullptr;
    QLineEdit *duration_field = nullptr;
    QLineEdit *day_field = nullptr;
    QPushButton *btn_save = nullptr;
    QPushButton *btn_add = nullptr;
    QPushButton *btn_delete = nullptr;
    QPushButton *btn_undo = nullptr;
    QPushButton *btn_redo = nullptr;
    QMenuBar *menubar2 = nullptr;
    QAction *action_undo = nullptr;
    QAction *action_redo = nullptr;

  private:
    void build();
    void fill_projects();
    void show_day(qint64 keep_selected);
    void update_buttons();
    // The values typed in the fields, or none after telling the user what is wrong. `keep_temps` is the stored
    // duration text the field started from: left as it was, it is kept even when it does not read.
    std::optional<SessionValues> typed_values(const std::optional<QString> &keep_temps);
    // Runs one step of the history: on success the main window hears of it and the day is listed again; a failure
    // is told and nothing is written.
    void run(const std::function<DayDeltas()> &step, qint64 keep_selected);
    void tell_error(const QString &key, Fields fields);
    std::vector<const StoredSession *> selected_sessions() const;

    Corrected m_corrected;
    TextTable m_texts;
    TableModel *m_model = nullptr;
    DaySessions m_day;
    CorrectionHistory m_history;
};
