/*
 * Lets the user pick a project, then a month, lists the matching sessions through the shared hours
 * window and writes the listed rows to an Excel, PDF or HTML file. Choosing a project stores its
 * name in projecteSeleccionat, which the reader handed to the base class uses at each load. The
 * three exports follow one path: gather rows and total, ask for a file name, write, then report a
 * failure.
 */
#include "review/gestio_hores_projectes.h"

#include "review/duration_sum.h"
#include "review/mesos.h"
#include "review/project_store.h"
#include "review/review_look.h"
#include "safety/own_files.h"
#include "shell/dialogs.h"
#include "shell/failure_text.h"
#include "shell/guard.h"
#include "shell/log.h"
#include "shell/look.h"
#include "shell/placer.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

// The reader captures this and looks up projecteSeleccionat when it is called, so later choices
// take effect without a new callback. That member is constructed after the HoursWindow base, so
// the reader must not run from the base constructor.
Toplevel2::Toplevel2(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts)
    : HoursWindow(parent, main_window, texts,
                  {[this](const QString &mes) { return read_project_sessions(projecteSeleccionat, mes); },
                   QStringLiteral("Error carregant les hores del projecte: "),
                   [](const QString &text) -> std::optional<int> {
                       const std::optional<Mesos> mes = mes_from_text(text);
                       // The enum's own value is passed on as the month number, so renumbering
                       // Mesos would change which month is asked for.
                       return mes ? std::optional<int>(int(*mes)) : std::nullopt;
                   }},
                  {false, &duration_sum_text, QStringLiteral("projhores_sense_comptar")},
                  {false, look::arial(11), look::arial(12), look::accent_text_sheet(), true})
{
    setup_ui();
    dades_combobox();
}

void Toplevel2::setup_ui()
{
    Placer *inFrame1 = add_heading_and_choices(QStringLiteral("Toplevel2"), QStringLiteral("projhores_titol"));

    Label2 = add_caption(QStringLiteral("Label2"), QStringLiteral("projhores_sel_text"), 0.036, 60);
    projectes2 = add_choice_box(QStringLiteral("projectes2"), 0.182, 0.1);
    connect(projectes2, &QComboBox::textActivated, this,
            review_look::slot(this, QStringLiteral("Error en triar el projecte: "), &Toplevel2::select_projecte));

    add_month_box(QStringLiteral("projhores_mes_text"), 0.364, 0.473, 0.1);

    // The lambda captures local variables by reference and is used only inside setup_ui(). What
    // outlives it is the connection, which gets its own error prefix and the export method to run.
    auto exportButton = [&](const QString &name, const QString &text, double relx, const QString &failed,
                            void (Toplevel2::*run)()) {
        auto *button = new QPushButton(text, Frame1);
        button->setObjectName(name);
        button->setFont(look::arial(10));
        inFrame1->place(button, relx, 0.7, 50, 25);
        connect(button, &QPushButton::clicked, this, review_look::slot(this, failed, run));
        return button;
    };
    btn_excel = exportButton(QStringLiteral("btn_excel"), QStringLiteral("Excel"), 0.05,
                             QStringLiteral("Error en exportar l'XLSX: "), &Toplevel2::export_to_excel);
    btn_pdf = exportButton(QStringLiteral("btn_pdf"), QStringLiteral("PDF"), 0.35,
                           QStringLiteral("Error en exportar el PDF: "), &Toplevel2::export_to_pdf);
    btn_html = exportButton(QStringLiteral("btn_html"), QStringLiteral("Html"), 0.65,
                            QStringLiteral("Error en exportar l'HTML: "), &Toplevel2::export_to_html);

    add_list_and_total({{QStringLiteral("projhores_taula1"), Column::Shows::Dia, 60},
                        {QStringLiteral("projhores_taula2"), Column::Shows::Projecte, 120},
                        {QStringLiteral("projhores_taula3"), Column::Shows::Temps, 80}},
                       QStringLiteral("projhores_calcula"));

    review_look::name_after(projectes2, Label2);
    finish({projectes2, TCombobox2, btn_excel, btn_pdf, btn_html});
}

void Toplevel2::dades_combobox()
{
    // Emptied before the read: if read_project_names() throws, addItems() is never reached and no
    // old names stay in the box.
    projectes2->clear();
    guarded(QStringLiteral("Error carregant els projectes: "), [this] { projectes2->addItems(read_project_names()); });
    // QComboBox selects the first item added to an empty box, which would look like a choice
    // nobody made. Resetting the index does not run select_projecte(), since textActivated is sent
    // only when the user picks an entry.
    projectes2->setCurrentIndex(-1);
    fill_months(mesos_shown());
    // The month box stays disabled until select_projecte() has a project to go with the month.
    TCombobox2->setEnabled(false);
}

void Toplevel2::select_projecte()
{
    // The name must be stored before carrega_dades(), because the reader takes the project from
    // this field; the other way round, the previous project's sessions would be listed.
    projecteSeleccionat = projectes2->currentText();
    TCombobox2->setEnabled(true);
    carrega_dades();
}

QList<ReportRow> Toplevel2::report_rows() const
{
    QList<ReportRow> rows;
    const ListedRows &shown = listed();
    rows.reserve(qsizetype(shown.size()));
    for (size_t i = 0; i < shown.size(); ++i) {
        // Only the day and the time are asked for by index; the project name is the same for the
        // whole list and is repeated in each row.
        rows.push_back({shown.dia(i), shown.projecte(), shown.temps(i)});
    }
    return rows;
}

std::optional<QString> Toplevel2::ask_report_path(const QString &label, const QString &pattern, const QString &suffix)
{
    Dialogs &dialogs = Dialogs::instance();
    QString path = dialogs.saveFile(this, QString(), QString(), QStringLiteral("%1 (%2)").arg(label, pattern));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Only a name without any extension gets one: "hores" becomes "hores.pdf" for a PDF, while
    // "hores.txt" stays as typed.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += suffix;
        // The dialog asked about the name as typed; the name with its extension may be a file of its own.
        if (QFileInfo::exists(path) &&
            !dialogs.question(this, look::kTitle,
                              fill(QStringLiteral("El fitxer {fitxer} ja existeix. Vols substituir-lo?"),
                                   {{QStringLiteral("fitxer"), QFileInfo(path).fileName()}}))) {
            return std::nullopt;
        }
    }
    // A report never takes the place of a file the program keeps for itself (the database, the settings).
    if (safety::refuse_own_file(
            path, texts(), QStringLiteral("Error desant l'informe: "),
            [this](const QString &title, const QString &text) { Dialogs::instance().error(this, title, text); })) {
        // The check comes after the extension is added, so it judges the name that would really be
        // written.
        return std::nullopt;
    }
    return path;
}

void Toplevel2::report_written(const QString &path, const ReportResult &result)
{
    // Success is silent. On failure the log gets the full path and the raw error, while the user
    // sees the file name and the wording from failure_text().
    if (result.ok) {
        return;
    }
    logger().error(QStringLiteral("Error desant l'informe %1: %2").arg(path, result.error));
    Dialogs::instance().error(this, QStringLiteral("Error"),
                              fill(QStringLiteral("No s'ha pogut desar l'informe {fitxer}: {e}"),
                                   {{QStringLiteral("fitxer"), QFileInfo(path).fileName()},
                                    {QStringLiteral("e"), failure_text(texts(), result.error)}}));
}

void Toplevel2::export_to_excel()
{
    // Rows and total are taken before the save dialog opens, so both describe the list as it stood
    // when the button was pressed. The total covers every listed row, and duration_sum_text()
    // writes 26 hours as "1 day, 2:00:00".
    const QList<ReportRow> rows = report_rows();
    const QString total = duration_sum_text(sum_durations(listed()));
    const std::optional<QString> path = ask_report_path(texts().get(QStringLiteral("projhores_filtre_excel")),
                                                        QStringLiteral("*.xlsx"), QStringLiteral(".xlsx"));
    if (!path) {
        return;
    }
    report_written(*path, write_excel_report({rows, total}, *path));
}

void Toplevel2::export_to_pdf()
{
    const QList<ReportRow> rows = report_rows();
    // The total line is the one the total box shows.
    calcula_total_hores();
    // The box is read only after calcula_total_hores() has refreshed it; otherwise the PDF could
    // carry the total of an earlier list. The box keeps the new total even if the dialog is then
    // cancelled.
    const QString total_line = Text2->toPlainText().trimmed();
    const std::optional<QString> path = ask_report_path(texts().get(QStringLiteral("projhores_filtre_pdf")),
                                                        QStringLiteral("*.pdf"), QStringLiteral(".pdf"));
    if (!path) {
        return;
    }
    report_written(*path, write_pdf_report({texts().get(QStringLiteral("projhores_pdf_titol")),
                                            texts().get(QStringLiteral("projhores_pdf_text")), rows, total_line},
                                           *path));
}

void Toplevel2::export_to_html()
{
    const QList<ReportRow> rows = report_rows();
    // The project name goes to the HTML report separately, besides being in each row.
    const QString project = projectes2->currentText();
    const QString total = duration_sum_text(sum_durations(listed()));
    const std::optional<QString> path = ask_report_path(texts().get(QStringLiteral("projhores_filtre_html")),
                                                        QStringLiteral("*.html"), QStringLiteral(".html"));
    if (!path) {
        return;
    }
    report_written(
        *path, write_html_report({project, texts().get(QStringLiteral("projhores_html_titol")), rows, total}, *path));
}
