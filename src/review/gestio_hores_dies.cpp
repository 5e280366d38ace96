#include "review/gestio_hores_dies.h"

#include "review/duration_sum.h"
#include "review/review_look.h"
#include "shell/guard.h"
#include "shell/look.h"
#include "shell/placer.h"
#include "shell/startup.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

namespace {
const QString kLabelSheet = look::accent_label_sheet(true);
}

const QStringList &Toplevel3::month_keys()
{
    static const QStringList keys = {
        QStringLiteral("horesdies_gener"),   QStringLiteral("horesdies_febrer"),   QStringLiteral("horesdies_marc"),
        QStringLiteral("horesdies_abril"),   QStringLiteral("horesdies_maig"),     QStringLiteral("horesdies_juny"),
        QStringLiteral("horesdies_juliol"),  QStringLiteral("horesdies_agost"),    QStringLiteral("horesdies_setembre"),
        QStringLiteral("horesdies_octubre"), QStringLiteral("horesdies_novembre"), QStringLiteral("horesdies_desembre"),
    };
    return keys;
}

Toplevel3::Toplevel3(QWidget *parent, ProjectsChanged *main_window)
    : Toplevel3(parent, main_window, startup_texts().horesdies)
{
}

Toplevel3::Toplevel3(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts)
    : QMainWindow(parent)
    , toplevel1_instance(main_window)
    , m_texts(texts)
{
    build();
    dades_combobox();
    // The window opens on every row with its total box empty: no total has been asked for yet.
    list_rows();
}

void Toplevel3::build()
{
    QWidget *area = review_look::set_up_window(this, QStringLiteral("Toplevel3"), review_look::Modality::Modal);
    Placer *place = Placer::of(area);

    Label1 = look::make_label(area, QStringLiteral("Label1"), look::arial(12, true), Qt::AlignLeft);
    Label1->setStyleSheet(kLabelSheet);
    Label1->setText(m_texts.get(QStringLiteral("horesdies_titol")));
    place->place(Label1, 0.017, 0.044, 184, 21);

    Frame1 = look::make_frame(area, QStringLiteral("Frame1"));
    place->placeRelative(Frame1, 0.017, 0.111, 0.342, 0.611);
    Placer *inFrame1 = Placer::of(Frame1);

    Label3 = new QLabel(m_texts.get(QStringLiteral("horesdies_mes")), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(kLabelSheet);
    Label3->setAlignment(Qt::AlignCenter);
    inFrame1->place(Label3, 0.049, 0.036, 34, 35);

    TCombobox2 = new QComboBox(Frame1);
    TCombobox2->setObjectName(QStringLiteral("TCombobox2"));
    TCombobox2->setEditable(true);
    // A typed text never joins the list; only a month of the list filters.
    TCombobox2->setInsertPolicy(QComboBox::NoInsert);
    inFrame1->placeRelative(TCombobox2, 0.049, 0.145, 0.854, 0.076);
    connect(TCombobox2, &QComboBox::textActivated, this,
            review_look::slot(this, QStringLiteral("Error en triar el mes: "), &Toplevel3::select_mes));

    logo = new QLabel(Frame1);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setStyleSheet(kLabelSheet);
    logo->setAlignment(Qt::AlignCenter);
    // Without its picture the window works all the same.
    const QPixmap picture(QStringLiteral("img/icon2024.png"));
    if (!picture.isNull()) {
        logo->setPixmap(picture);
    }
    inFrame1->place(logo, 0.049, 0.327, 184, 171);

    Frame2 = look::make_frame(area, QStringLiteral("Frame2"));
    place->placeRelative(Frame2, 0.383, 0.044, 0.592, 0.922124);
    Placer *inFrame2 = Placer::of(Frame2);

    m_model = new TableModel({{m_texts.get(QStringLiteral("horesdies_taula1")), Qt::AlignCenter},
                              {m_texts.get(QStringLiteral("horesdies_taula2")), Qt::AlignCenter}},
                             this);
    treelist = review_look::make_table(Frame2, QStringLiteral("treelist"), m_model, {60, 80});
    inFrame2->placeRelative(treelist, 0.028, 0.024, 0.93, 0.812164);
    connect(treelist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            review_look::slot(this, QStringLiteral("Error en sumar les hores triades: "), &Toplevel3::selec_dades));

    Text2 = review_look::make_total_box(Frame2, QStringLiteral("Text2"));
    Text2->setFont(look::arial(16));
    Text2->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: white; }"));
    inFrame2->placeRelative(Text2, 0.056, 0.892, 0.885, 0.082);

    total_button = new QPushButton(m_texts.get(QStringLiteral("horesdies_calcula")), Frame2);
    total_button->setObjectName(QStringLiteral("total_button"));
    total_button->setFont(look::arial(11, true));
    total_button->setStyleSheet(look::total_button_sheet());
    inFrame2->place(total_button, 0.4, 0.8, total_button->sizeHint().width(), total_button->sizeHint().height());
    connect(total_button, &QPushButton::clicked, this,
            review_look::slot(this, QStringLiteral("Error en calcular el total: "), &Toplevel3::calcula_total_hores));

    menubar2 = review_look::add_exit_menu(this, QStringLiteral("File"), QStringLiteral("Exit"));
    connect(menubar2->findChild<QAction *>(QStringLiteral("menu_exit")), &QAction::triggered, this,
            review_look::slot(this, QStringLiteral("Error en tancar la finestra: "), &Toplevel3::onExit));

    review_look::name_after(TCombobox2, Label3);
    review_look::name_after(treelist, Label1);
    review_look::name_after(Text2, total_button->text());

    setTabOrder(TCombobox2, treelist);
    setTabOrder(treelist, total_button);
    setTabOrder(total_button, Text2);
    TCombobox2->setFocus();

    review_look::fix_size(this);
}

void Toplevel3::dades_combobox()
{
    QStringList months;
    for (const QString &key : month_keys()) {
        months.append(m_texts.get(key));
    }
    TCombobox2->clear();
    TCombobox2->addItems(months);
    TCombobox2->setCurrentIndex(-1);
    TCombobox2->setEditText(QString());
}

void Toplevel3::select_mes()
{
    const QString text = TCombobox2->currentText();
    for (int i = 0; i < month_keys().size(); ++i) {
        if (m_texts.get(month_keys().at(i)) == text) {
            mesSeleccionat = QString::number(i + 1);
            carrega_dades();
            return;
        }
    }
    // A text that names no month leaves the filter as it was.
}

void Toplevel3::carrega_dades()
{
    if (!list_rows()) {
        return;
    }
    // The total box always sums what the list shows: a total of the rows listed before would stand beside rows it
    // never counted.
    calcula_total_hores();
}

bool Toplevel3::list_rows()
{
    ListedRows rows;
    if (!guarded(QStringLiteral("Error carregant les hores per dia: "),
                 [&] { rows = read_daily_totals(mesSeleccionat); })) {
        return false;
    }
    // The table shows the rows read, as they stand: nothing is copied for it, and it holds them as long as it
    // shows them (also while the window is being taken down).
    auto held = std::make_shared<const ListedRows>(std::move(rows));
    m_rows = held;
    m_model->setSource(int(held->size()), [held](int row, int column) {
        if (row < 0 || size_t(row) >= held->size()) {
            return QString();
        }
        return column == 0 ? held->dia(size_t(row)) : held->temps(size_t(row));
    });
    return true;
}

void Toplevel3::selec_dades()
{
    const std::vector<int> positions = review_look::selected_rows(treelist);
    // The hours of the sum in full, not turned into days.
    review_look::show_total(Text2, QStringLiteral("TOTAL: ") + duration_text(sum_days_once(*m_rows, positions)) +
                                       review_look::left_out_note(m_texts, QStringLiteral("horesdies_sense_comptar"),
                                                                  count_left_out(*m_rows, positions)));
}

void Toplevel3::calcula_total_hores()
{
    review_look::show_total(Text2, QStringLiteral("TOTAL: ") + duration_sum_text(sum_days_once(*m_rows)) +
                                       review_look::left_out_note(m_texts, QStringLiteral("horesdies_sense_comptar"),
                                                                  count_left_out(*m_rows)));
}

void Toplevel3::onExit()
{
    close();
}
