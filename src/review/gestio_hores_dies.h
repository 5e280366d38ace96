#pragma once
// The daily hours window: lists the stored daily totals, all of them or one month's, and totals the selected or
// the listed rows. Modal; reads the database and writes nothing.

#include "review/hours_data.h"
#include "review/projects_changed.h"
#include "review/table_model.h"
#include "shell/texts.h"

#include <QMainWindow>

#include <memory>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

// Toplevel3: the daily hours window (Management > Daily hours): the day totals of a month and their sum.
class Toplevel3 : public QMainWindow
{
  public:
    // Builds the window with the daily hours window's own text table and lists every row. Throws TextError when a
    // text the widgets need is missing from the table.
    Toplevel3(QWidget *parent, ProjectsChanged *main_window);
    Toplevel3(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts);
    Toplevel3(const Toplevel3 &) = delete;
    Toplevel3 &operator=(const Toplevel3 &) = delete;

    void dades_combobox();
    void select_mes();
    void carrega_dades();
    void selec_dades();
    void calcula_total_hores();
    void onExit();

    // Kept, never called: this window changes nothing the main window shows.
    ProjectsChanged *toplevel1_instance;
    // The month filter: empty for every row, otherwise "1" to "12".
    QString mesSeleccionat;

    QLabel *Label1 = nullptr; // the window's heading
    QFrame *Frame1 = nullptr; // the month choice: Label3 and the month box
    QLabel *Label3 = nullptr; // the caption of the month box
    QComboBox *TCombobox2 = nullptr;
    QLabel *logo = nullptr;
    QFrame *Frame2 = nullptr;
    QTreeView *treelist = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QPushButton *total_button = nullptr;
    QMenuBar *menubar2 = nullptr;

    TableModel *model() const { return m_model; }
    // The rows listed now, in list order.
    const ListedRows &listed() const { return *m_rows; }

    // The month texts in list order, January first, and the month number each stands for.
    static const QStringList &month_keys();

  private:
    void build();
    // Reads the rows of the month filter and lists them; false, with the list as it was, when they cannot be read.
    bool list_rows();

    TextTable m_texts;
    TableModel *m_model = nullptr;
    // The rows listed, shared with the table that shows them.
    std::shared_ptr<const ListedRows> m_rows = std::make_shared<const ListedRows>();
};
