/*
 * Builds a modal window in steps, then keeps its total box matched to the rows it lists. The
 * heading step creates the frame that holds captions and choice boxes, the list step creates the
 * table and total box, and finish comes last because it uses widgets from both. A chosen month
 * passes through select_mes and carrega_dades to list_rows, which swaps in a new set of rows
 * before they are totalled. Selecting rows or pressing the button only sums again over m_rows, the
 * same object the table reads.
 */
#include "review/hours_window.h"

#include "review/duration_sum.h"
#include "review/review_look.h"
#include "shell/guard.h"
#include "shell/look.h"
#include "shell/placer.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include <utility>

// The label sheet is built from m_look because window_look has already been moved from; this
// relies on m_look being declared before m_label_sheet.
HoursWindow::HoursWindow(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts, Source source,
                         Counting counting, Look window_look)
    : QMainWindow(parent)
    , toplevel1_instance(main_window)
    , m_texts(texts)
    , m_source(std::move(source))
    , m_counting(std::move(counting))
    , m_look(std::move(window_look))
    , m_label_sheet(look::accent_label_sheet(m_look.grey_when_disabled))
{
}

Placer *HoursWindow::add_heading_and_choices(const QString &name, const QString &heading_key)
{
    QWidget *area = review_look::set_up_window(this, name, review_look::Modality::Modal);
    Placer *place = Placer::of(area);

    Label1 = look::make_label(area, QStringLiteral("Label1"), look::arial(12, true), Qt::AlignLeft);
    Label1->setStyleSheet(m_label_sheet);
    Label1->setText(m_texts.get(heading_key));
    place->place(Label1, 0.017, 0.044, 184, 21);

    Frame1 = look::make_frame(area, QStringLiteral("Frame1"));
    place->placeRelative(Frame1, 0.017, 0.111, 0.342, 0.611);
    return Placer::of(Frame1);
}

QLabel *HoursWindow::add_caption(const QString &name, const QString &key, double rely, int width)
{
    auto *caption = new QLabel(m_texts.get(key), Frame1);
    caption->setObjectName(name);
    if (m_look.choice_font) {
        caption->setFont(*m_look.choice_font);
    }
    caption->setStyleSheet(m_label_sheet);
    caption->setAlignment(Qt::AlignCenter);
    Placer::of(Frame1)->place(caption, 0.049, rely, width, 35);
    return caption;
}

QComboBox *HoursWindow::add_choice_box(const QString &name, double rely, double relh)
{
    auto *box = new QComboBox(Frame1);
    box->setObjectName(name);
    if (m_look.choice_font) {
        box->setFont(*m_look.choice_font);
    }
    Placer::of(Frame1)->placeRelative(box, 0.049, rely, 0.854, relh);
    return box;
}

void HoursWindow::add_month_box(const QString &caption_key, double caption_rely, double rely, double relh)
{
    Label3 = add_caption(QStringLiteral("Label3"), caption_key, caption_rely, 34);
    TCombobox2 = add_choice_box(QStringLiteral("TCombobox2"), rely, relh);
    TCombobox2->setEditable(true);
    // A typed text never joins the list; only a month of the list filters.
    TCombobox2->setInsertPolicy(QComboBox::NoInsert);
    // textActivated is emitted for a user's choice, not for changes made by code, so fill_months
    // can refill the box without starting a load.
    connect(TCombobox2, &QComboBox::textActivated, this,
            review_look::slot(this, QStringLiteral("Error en triar el mes: "), &HoursWindow::select_mes));
}

void HoursWindow::fill_months(const QStringList &months)
{
    TCombobox2->clear();
    TCombobox2->addItems(months);
    // Adding items to an empty combo box makes the first one current, so the index is put back to
    // -1. mesSeleccionat is not touched here.
    TCombobox2->setCurrentIndex(-1);
    TCombobox2->setEditText(QString());
}

void HoursWindow::add_list_and_total(const QList<Column> &columns, const QString &button_key)
{
    Frame2 = look::make_frame(centralWidget(), QStringLiteral("Frame2"));
    Placer::of(centralWidget())->placeRelative(Frame2, 0.383, 0.044, 0.592, 0.922124);
    Placer *inFrame2 = Placer::of(Frame2);

    QList<TableModel::Column> headings;
    QList<int> widths;
    for (const Column &column : columns) {
        headings.append({m_texts.get(column.heading_key), Qt::AlignCenter});
        widths.append(column.width);
        // The position in m_shows is the column number the table asks for later. list_rows copies
        // this list, so the columns must be set up before the first load.
        m_shows.append(column.shows);
    }
    m_model = new TableModel(headings, this);
    treelist = review_look::make_table(Frame2, QStringLiteral("treelist"), m_model, widths);
    inFrame2->placeRelative(treelist, 0.028, 0.024, 0.93, 0.812164);
    // The selection model belongs to the view's current model. Giving the view another model later
    // would create a new selection model without this connection, and selecting rows would no
    // longer update the total.
    connect(treelist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            review_look::slot(this, QStringLiteral("Error en sumar les hores triades: "), &HoursWindow::selec_dades));

    Text2 = review_look::make_total_box(Frame2, QStringLiteral("Text2"));
    Text2->setFont(m_look.total_font);
    if (m_look.total_wraps) {
        Text2->setWordWrapMode(QTextOption::WordWrap);
    }
    Text2->setStyleSheet(m_look.total_sheet);
    inFrame2->placeRelative(Text2, 0.056, 0.892, 0.885, 0.082);

    total_button = new QPushButton(m_texts.get(button_key), Frame2);
    total_button->setObjectName(QStringLiteral("total_button"));
    total_button->setFont(look::arial(11, true));
    total_button->setStyleSheet(look::total_button_sheet());
    // The size hint depends on the font and style sheet, so both are set before it is read.
    inFrame2->place(total_button, 0.4, 0.8, total_button->sizeHint().width(), total_button->sizeHint().height());
    connect(total_button, &QPushButton::clicked, this,
            review_look::slot(this, QStringLiteral("Error en calcular el total: "), &HoursWindow::calcula_total_hores));

    menubar2 = review_look::add_exit_menu(this, QStringLiteral("File"), QStringLiteral("Exit"));
    connect(menubar2->findChild<QAction *>(QStringLiteral("menu_exit")), &QAction::triggered, this,
            review_look::slot(this, QStringLiteral("Error en tancar la finestra: "), &HoursWindow::onExit));
}

// Needs the month box, list and button to exist already. With one choice, the order has four
// widgets and is linked by three setTabOrder calls; with no choices, the list gets the first
// focus.
void HoursWindow::finish(const QList<QWidget *> &choices)
{
    review_look::name_after(TCombobox2, Label3);
    review_look::name_after(treelist, Label1);
    review_look::name_after(Text2, total_button->text());

    QList<QWidget *> order = choices;
    order << treelist << total_button << Text2;
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order.at(i - 1), order.at(i));
    }
    order.first()->setFocus();

    review_look::fix_size(this);
}

void HoursWindow::select_mes()
{
    const std::optional<int> month = m_source.month_of(TCombobox2->currentText());
    // A text that names no month leaves the filter as it was.
    if (!month) {
        return;
    }
    // Set before loading, because list_rows takes the filter from this member; month 3 is stored
    // as "3", without a leading zero.
    mesSeleccionat = QString::number(*month);
    carrega_dades();
}

void HoursWindow::carrega_dades()
{
    if (!list_rows()) {
        return;
    }
    // The total box always sums what the list shows: a total of the rows listed before would stand beside rows it
    // never counted.
    calcula_total_hores();
}

bool HoursWindow::list_rows()
{
    ListedRows rows;
    // Reading into a local keeps m_rows and the table untouched until the read has succeeded; a
    // throw ends here as false.
    if (!guarded(m_source.load_failed, [&] { rows = m_source.read(mesSeleccionat); })) {
        return false;
    }
    // The table shows the rows read, as they stand: nothing is copied for it, and it holds them as long as it
    // shows them (also while the window is being taken down).
    auto held = std::make_shared<const ListedRows>(std::move(rows));
    m_rows = held;
    // The function captures the shared rows and a copy of the column kinds, but not the window, so
    // it stays usable without reaching into members. A row or column out of range gives an empty
    // text.
    m_model->setSource(int(held->size()), [held, shows = m_shows](int row, int column) {
        if (row < 0 || size_t(row) >= held->size() || column < 0 || column >= shows.size()) {
            return QString();
        }
        switch (shows.at(column)) {
        case Column::Shows::Dia:
            return held->dia(size_t(row));
        case Column::Shows::Projecte:
            return held->projecte();
        case Column::Shows::Temps:
            break;
        }
        return held->temps(size_t(row));
    });
    return true;
}

void HoursWindow::selec_dades()
{
    const std::vector<int> positions = review_look::selected_rows(treelist);
    // Positions from the list index straight into m_rows, since both follow the same row order.
    // With days_once, one day stored as 3600 and then 9000 seconds counts as 9000; otherwise both
    // rows count, giving 12600.
    const qint64 sum = m_counting.days_once ? sum_days_once(*m_rows, positions) : sum_durations(*m_rows, positions);
    review_look::show_total(
        Text2, QStringLiteral("TOTAL: ") + m_counting.selection_text(sum) +
                   review_look::left_out_note(m_texts, m_counting.left_out_key, count_left_out(*m_rows, positions)));
}

// Ignores the selection and overwrites whatever selec_dades last wrote in Text2. The sum is
// written by duration_sum_text here, while a selection uses the window's own selection_text.
void HoursWindow::calcula_total_hores()
{
    const qint64 sum = m_counting.days_once ? sum_days_once(*m_rows) : sum_durations(*m_rows);
    review_look::show_total(Text2,
                            QStringLiteral("TOTAL: ") + duration_sum_text(sum) +
                                review_look::left_out_note(m_texts, m_counting.left_out_key, count_left_out(*m_rows)));
}

void HoursWindow::onExit()
{
    close();
}
