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
#include "shell/startup.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

namespace {
const QString kLabelSheet = look::accent_label_sheet(false);
}

Toplevel2::Toplevel2(QWidget *parent, ProjectsChanged *main_window)
    : Toplevel2(parent, main_window, startup_texts().projhores)
{
}

Toplevel2::Toplevel2(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts)
    : QMainWindow(parent)
    , toplevel1_instance(main_window)
    , m_texts(texts)
{
    setup_ui();
    dades_combobox();
}

void Toplevel2::setup_ui()
{
    QWidget *area = review_look::set_up_window(this, QStringLiteral("Toplevel2"), review_look::Modality::Modal);
    Placer *place = Placer::of(area);

    Label1 = look::make_label(area, QStringLiteral("Label1"), look::arial(12, true), Qt::AlignLeft);
    Label1->setText(m_texts.get(QStringLiteral("projhores_titol")));
    place->place(Label1, 0.017, 0.044, 184, 21);

    Frame1 = look::make_frame(area, QStringLiteral("Frame1"));
    place->placeRelative(Frame1, 0.017, 0.111, 0.342, 0.611);
    Placer *inFrame1 = Placer::of(Frame1);

    Label2 = new QLabel(m_texts.get(QStringLiteral("projhores_sel_text")), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(look::arial(11));
    Label2->setStyleSheet(kLabelSheet);
    Label2->setAlignment(Qt::AlignCenter);
    inFrame1->place(Label2, 0.049, 0.036, 60, 35);

    projectes2 = new QComboBox(Frame1);
    projectes2->setObjectName(QStringLiteral("projectes2"));
    projectes2->setFont(look::arial(11));
    inFrame1->placeRelative(projectes2, 0.049, 0.182, 0.854, 0.1);
    connect(projectes2, &QComboBox::textActivated, this,
            review_look::slot(this, QStringLiteral("Error en triar el projecte: "), &Toplevel2::select_projecte));

    Label3 = new QLabel(m_texts.get(QStringLiteral("projhores_mes_text")), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(look::arial(11));
    Label3->setStyleSheet(kLabelSheet);
    Label3->setAlignment(Qt::AlignCenter);
    inFrame1->place(Label3, 0.049, 0.364, 34, 35);

    TCombobox2 = new QComboBox(Frame1);
    TCombobox2->setObjectName(QStringLiteral("TCombobox2"));
    TCombobox2->setFont(look::arial(11));
    TCombobox2->setEditable(true);
    // A typed text never joins the list; only a month of the list filters.
    TCombobox2->setInsertPolicy(QComboBox::NoInsert);
    inFrame1->placeRelative(TCombobox2, 0.049, 0.473, 0.854, 0.1);
    connect(TCombobox2, &QComboBox::textActivated, this,
            review_look::slot(this, QStringLiteral("Error en triar el mes: "), &Toplevel2::select_mes));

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

    Frame2 = look::make_frame(area, QStringLiteral("Frame2"));
    place->placeRelative(Frame2, 0.383, 0.044, 0.592, 0.922124);
    Placer *inFrame2 = Placer::of(Frame2);

    m_model = new TableModel({{m_texts.get(QStringLiteral("projhores_taula1")), Qt::AlignCenter},
                              {m_texts.get(QStringLiteral("projhores_taula2")), Qt::AlignCenter},
                              {m_texts.get(QStringLiteral("projhores_taula3")), Qt::AlignCenter}},
                             this);
    treelist = review_look::make_table(Frame2, QStringLiteral("treelist"), m_model, {60, 120, 80});
    inFrame2->placeRelative(treelist, 0.028, 0.024, 0.93, 0.812164);
    connect(treelist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            review_look::slot(this, QStringLiteral("Error en sumar les hores triades: "), &Toplevel2::selec_dades));

    Text2 = review_look::make_total_box(Frame2, QStringLiteral("Text2"));
    Text2->setFont(look::arial(12));
    Text2->setWordWrapMode(QTextOption::WordWrap);
    Text2->setStyleSheet(look::accent_text_sheet());
    inFrame2->placeRelative(Text2, 0.056, 0.892, 0.885, 0.082);

    total_button = new QPushButton(m_texts.get(QStringLiteral("projhores_calcula")), Frame2);
    total_button->setObjectName(QStringLiteral("total_button"));
    total_button->setFont(look::arial(11, true));
    total_button->setStyleSheet(look::total_button_sheet());
    inFrame2->place(total_button, 0.4, 0.8, total_button->sizeHint().width(), total_button->sizeHint().height());
    connect(total_button, &QPushButton::clicked, this,
            review_look::slot(this, QStringLiteral("Error en calcular el total: "), &Toplevel2::calcula_total_hores));

    menubar2 = review_look::add_exit_menu(this, QStringLiteral("File"), QStringLiteral("Exit"));
    connect(menubar2->findChild<QAction *>(QStringLiteral("menu_exit")), &QAction::triggered, this,
            review_look::slot(this, QStringLiteral("Error en tancar la finestra: "), &Toplevel2::onExit));

    review_look::name_after(projectes2, Label2);
    review_look::name_after(TCombobox2, Label3);
    review_look::name_after(treelist, Label1);
    review_look::name_after(Text2, total_button->text());

    setTabOrder(projectes2, TCombobox2);
    setTabOrder(TCombobox2, btn_excel);
    setTabOrder(btn_excel, btn_pdf);
    setTabOrder(btn_pdf, btn_html);
    setTabOrder(btn_html, treelist);
    setTabOrder(treelist, total_button);
    setTabOrder(total_button, Text2);
    projectes2->setFocus();

    review_look::fix_size(this);
}

void Toplevel2::dades_combobox()
{
    projectes2->clear();
    guarded(QStringLiteral("Error carregant els projectes: "), [this] { projectes2->addItems(read_project_names()); });
    projectes2->setCurrentIndex(-1);
    TCombobox2->clear();
    TCombobox2->addItems(mesos_shown());
    TCombobox2->setCurrentIndex(-1);
    TCombobox2->setEditText(QString());
    TCombobox2->setEnabled(false);
}

void Toplevel2::select_projecte()
{
    projecteSeleccionat = projectes2->currentText();
    TCombobox2->setEnabled(true);
    carrega_dades();
}

void Toplevel2::select_mes()
{
    const std::optional<Mesos> mes = mes_from_text(TCombobox2->currentText());
    // A text that names no month leaves the filter as it was.
    if (!mes) {
        return;
    }
    mesSeleccionat = QString::number(int(*mes));
    carrega_dades();
}

void Toplevel2::carrega_dades()
{
    ListedRows rows;
    if (!guarded(QStringLiteral("Error carregant les hores del projecte: "),
                 [&] { rows = read_project_sessions(projecteSeleccionat, mesSeleccionat); })) {
        return;
    }
    // The table shows the rows read, as they stand: nothing is copied for it, and it holds them as long as it
    // shows them (also while the window is being taken down).
    auto held = std::make_shared<const ListedRows>(std::move(rows));
    m_rows = held;
    m_model->setSource(int(held->size()), [held](int row, int column) {
        if (row < 0 || size_t(row) >= held->size()) {
            return QString();
        }
        return column == 0 ? held->dia(size_t(row)) : column == 1 ? held->projecte() : held->temps(size_t(row));
    });
    // The total box always sums what the list shows: a total of the rows listed before would stand beside rows it
    // never counted.
    calcula_total_hores();
}

void Toplevel2::selec_dades()
{
    const std::vector<int> positions = review_look::selected_rows(treelist);
    review_look::show_total(Text2, QStringLiteral("TOTAL: ") + duration_sum_text(sum_durations(*m_rows, positions)) +
                                       review_look::left_out_note(m_texts, QStringLiteral("projhores_sense_comptar"),
                                                                  count_left_out(*m_rows, positions)));
}

void Toplevel2::calcula_total_hores()
{
    review_look::show_total(Text2, QStringLiteral("TOTAL: ") + duration_sum_text(sum_durations(*m_rows)) +
                                       review_look::left_out_note(m_texts, QStringLiteral("projhores_sense_comptar"),
                                                                  count_left_out(*m_rows)));
}

QList<ReportRow> Toplevel2::report_rows() const
{
    QList<ReportRow> rows;
    rows.reserve(qsizetype(m_rows->size()));
    for (size_t i = 0; i < m_rows->size(); ++i) {
        rows.push_back({m_rows->dia(i), m_rows->projecte(), m_rows->temps(i)});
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
            path, m_texts, QStringLiteral("Error desant l'informe: "),
            [this](const QString &title, const QString &text) { Dialogs::instance().error(this, title, text); })) {
        return std::nullopt;
    }
    return path;
}

void Toplevel2::report_written(const QString &path, const ReportResult &result)
{
    if (result.ok) {
        return;
    }
    logger().error(QStringLiteral("Error desant l'informe %1: %2").arg(path, result.error));
    Dialogs::instance().error(this, QStringLiteral("Error"),
                              fill(QStringLiteral("No s'ha pogut desar l'informe {fitxer}: {e}"),
                                   {{QStringLiteral("fitxer"), QFileInfo(path).fileName()},
                                    {QStringLiteral("e"), failure_text(m_texts, result.error)}}));
}

void Toplevel2::export_to_excel()
{
    const QList<ReportRow> rows = report_rows();
    const QString total = duration_sum_text(sum_durations(*m_rows));
    const std::optional<QString> path = ask_report_path(m_texts.get(QStringLiteral("projhores_filtre_excel")),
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
    const QString total_line = Text2->toPlainText().trimmed();
    const std::optional<QString> path = ask_report_path(m_texts.get(QStringLiteral("projhores_filtre_pdf")),
                                                        QStringLiteral("*.pdf"), QStringLiteral(".pdf"));
    if (!path) {
        return;
    }
    report_written(*path, write_pdf_report({m_texts.get(QStringLiteral("projhores_pdf_titol")),
                                            m_texts.get(QStringLiteral("projhores_pdf_text")), rows, total_line},
                                           *path));
}

void Toplevel2::export_to_html()
{
    const QList<ReportRow> rows = report_rows();
    const QString project = projectes2->currentText();
    const QString total = duration_sum_text(sum_durations(*m_rows));
    const std::optional<QString> path = ask_report_path(m_texts.get(QStringLiteral("projhores_filtre_html")),
                                                        QStringLiteral("*.html"), QStringLiteral(".html"));
    if (!path) {
        return;
    }
    report_written(
        *path, write_html_report({project, m_texts.get(QStringLiteral("projhores_html_titol")), rows, total}, *path));
}

void Toplevel2::onExit()
{
    close();
}
