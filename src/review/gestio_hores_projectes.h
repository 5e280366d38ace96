#pragma once
// The project hours window: lists one project's sessions, all of them or one month's, totals the selected or the
// listed rows and saves the listed rows as a report. Modal; reads the database and writes nothing to it.

#include "review/hours_window.h"
#include "review/reports.h"
#include "shell/startup.h"

#include <optional>

// Toplevel2: the project hours window (Management > Hours per project): a project's sessions by month, their sum
// and the three reports. The heading, the month box, the list and its totals, `mesSeleccionat`, `select_mes`,
// `carrega_dades`, `selec_dades`, `calcula_total_hores` and `onExit` are those of every hours window.
class Toplevel2 : public HoursWindow
{
  public:
    // Builds the window with its text table (the project hours window's own unless given) and fills the two combo
    // boxes. Throws TextError when a text the widgets need is missing from the table.
    Toplevel2(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts = startup_texts().projhores);

    void setup_ui();
    void dades_combobox();
    void select_projecte();
    void export_to_excel();
    void export_to_pdf();
    void export_to_html();

    QString projecteSeleccionat;

    // In the choices frame, above the month box: the project box and its caption; below it, the export buttons.
    QLabel *Label2 = nullptr;
    QComboBox *projectes2 = nullptr;
    QPushButton *btn_excel = nullptr;
    QPushButton *btn_pdf = nullptr;
    QPushButton *btn_html = nullptr;

  private:
    // The save dialog of one report kind; none when it was cancelled or the user keeps an existing file.
    std::optional<QString> ask_report_path(const QString &label, const QString &pattern, const QString &suffix);
    QList<ReportRow> report_rows() const;
    void report_written(const QString &path, const ReportResult &result);
};
