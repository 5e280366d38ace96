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

// Toplevel5: the correction window (Management > Correct the time): a day's sessions, corrected with undo and redo.
class Toplevel5 : public QMainWindow
{
  public:
    // Told after every correction that committed, with the amount each touched day's stored total moved.
    using Corrected = std::function<void(const DayDeltas &)>;

    // Builds the window with the start-up language's text table and lists `day`. Throws TextError when a text the
    // widgets need is missing from the table.
    Toplevel5(QWidget *parent, Corrected corrected, const QDate &day);
    Toplevel5(QWidget *parent, Corrected corrected, const QDate &day, const TextTable &texts);
    Toplevel5(const Toplevel5 &) = delete;
    Toplevel5 &operator=(const Toplevel5 &) = delete;

    // Lists the day chosen in the day picker.
    void carrega_dia();
    void dia_anterior();
    void dia_seguent();
    void avui();
    // The fields take the values of the first selected session.
    void selec_sessio();
    // The selected session takes the project, duration and day in the fields.
    void desa_sessio();
    // A new session from the fields.
    void afegeix_sessio();
    // The selected sessions go, once the user confirmed.
    void elimina_sessions();
    void desfes();
    void refes();
    void onExit();

    const DaySessions &day() const { return m_day; }

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QDateEdit *dia_sel = nullptr;
    QPushButton *btn_anterior = nullptr;
    QPushButton *btn_seguent = nullptr;
    QPushButton *btn_avui = nullptr;
    QFrame *Frame2 = nullptr;
    QTreeView *treelist = nullptr;
    QLabel *resum = nullptr;
    QFrame *Frame1 = nullptr;
    QComboBox *projecte_sel = nullptr;
    QLineEdit *durada_txt = nullptr;
    QLineEdit *dia_txt = nullptr;
    QPushButton *btn_desa = nullptr;
    QPushButton *btn_afegeix = nullptr;
    QPushButton *btn_elimina = nullptr;
    QPushButton *btn_desfes = nullptr;
    QPushButton *btn_refes = nullptr;
    QMenuBar *menubar2 = nullptr;
    QAction *accio_desfes = nullptr;
    QAction *accio_refes = nullptr;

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
    std::vector<const Session *> selected_sessions() const;

    Corrected m_corrected;
    TextTable m_texts;
    TableModel *m_model = nullptr;
    DaySessions m_day;
    CorrectionHistory m_history;
};
