#pragma once
// The project hours window: lists one project's sessions, all of them or one month's, totals the selected or the
// listed rows and saves the listed rows as a report. Modal; reads the database and writes nothing to it.

#include "review/hours_data.h"
#include "review/projects_changed.h"
#include "review/reports.h"
#include "review/table_model.h"
#include "shell/texts.h"

#include <QMainWindow>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

// Toplevel2: the project hours window (Management > Hours per project): a project's sessions by month, their sum
// and the three reports.
class Toplevel2 : public QMainWindow
{
  public:
    // Builds the window with the project hours window's own text table and fills the two combo boxes. Throws
    // TextError when a text the widgets need is missing from the table.
    Toplevel2(QWidget *parent, ProjectsChanged *main_window);
    Toplevel2(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts);
    Toplevel2(const Toplevel2 &) = delete;
    Toplevel2 &operator=(const Toplevel2 &) = delete;

    void setup_ui();
    void dades_combobox();
    void select_projecte();
    void select_mes();
    void carrega_dades();
    void selec_dades();
    void calcula_total_hores();
    void export_to_excel();
    void export_to_pdf();
    void export_to_html();
    void onExit();

    // Kept, never called: this window changes nothing the main window shows.
    ProjectsChanged *toplevel1_instance;
    QString projecteSeleccionat;
    // The month filter: empty for every month, otherwise "1" to "12".
    QString mesSeleccionat;

    QLabel *Label1 = nullptr; // the window's heading
    QFrame *Frame1 = nullptr; // the choices: the project and month boxes with their captions, the export buttons
    QLabel *Label2 = nullptr;
    QComboBox *projectes2 = nullptr;
    QLabel *Label3 = nullptr; // the caption of the month box
    QComboBox *TCombobox2 = nullptr;
    QPushButton *btn_excel = nullptr;
    QPushButton *btn_pdf = nullptr;
    QPushButton *btn_html = nullptr;
    QFrame *Frame2 = nullptr;
    QTreeView *treelist = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QPushButton *total_button = nullptr;
    QMenuBar *menubar2 = nullptr;

    TableModel *model() const { return m_model; }
    const ListedRows &listed() const { return *m_rows; }

  private:
    // The save dialog of one report kind; none when it was cancelled or the user keeps an existing file.
    std::optional<QString> ask_report_path(const QString &label, const QString &pattern, const QString &suffix);
    QList<ReportRow> report_rows() const;
    void report_written(const QString &path, const ReportResult &result);

    TextTable m_texts;
    TableModel *m_model = nullptr;
    // The rows listed, shared with the table that shows them.
    std::shared_ptr<const ListedRows> m_rows = std::make_shared<const ListedRows>();
};
