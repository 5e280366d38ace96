/*
 * Shows one day's recorded sessions beside its stored total and lets the user edit, add, delete,
 * undo and redo. A changed date in the picker calls load_day, and show_day reads that day into
 * m_day and copies it into the table. Selecting a row fills the form; typed_values turns the form
 * back into values, from which save_session and add_session build a Correction. Writing goes
 * through run, which performs the step on m_history, passes the deltas to m_corrected and reads
 * the day again. Table rows and m_day.sessions must keep the same order, because a selected row is
 * used as an index.
 */
#include "review/correction_window.h"

#include "review/review_look.h"
#include "shell/clock.h"
#include "shell/dialogs.h"
#include "shell/failure_text.h"
#include "shell/guard.h"
#include "shell/log.h"
#include "shell/look.h"
#include "shell/placer.h"
#include "shell/startup.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

using review_look::kThemedFrame;
using review_look::kThemedLabel;
using review_look::mark_themed;

namespace {

// The log lines of the operations more than one control starts.
const QString kSaveFailed = QStringLiteral("Error en desar la sessió: ");
const QString kAddFailed = QStringLiteral("Error en afegir la sessió: ");
const QString kRemoveFailed = QStringLiteral("Error en eliminar les sessions: ");
const QString kUndoFailed = QStringLiteral("Error en desfer: ");
const QString kRedoFailed = QStringLiteral("Error en refer: ");

// The accessible name is passed apart from the text, because the text may carry a mnemonic mark or
// be just an arrow symbol.
QPushButton *make_button(QWidget *parent, const QString &name, const QString &text, const QString &accessible)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    return button;
}

// Makes the label of a form field. The buddy link sends the label's Alt letter to the field, and
// the field takes the unmarked text as its accessible name. `taken` goes on to the next caller
// with this label's letter accounted for.
QLabel *caption(QWidget *parent, const QString &name, const QString &text, QWidget *buddy, QString &taken)
{
    auto *label = new QLabel(look::mnemonic(text, taken), parent);
    label->setObjectName(name);
    mark_themed(label, kThemedLabel);
    label->setFont(look::arial(11));
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

} // namespace

CorrectionWindow::CorrectionWindow(QWidget *parent, Corrected corrected, const QDate &day)
    : CorrectionWindow(parent, std::move(corrected), day, startup_texts().main)
{
}

CorrectionWindow::CorrectionWindow(QWidget *parent, Corrected corrected, const QDate &day, const TextTable &texts)
    : QMainWindow(parent)
    , m_corrected(std::move(corrected))
    , m_texts(texts)
{
    // Has to come first: it creates the picker, the project box and the table model that the calls
    // below fill.
    build();
    {
        // The day is listed once, below, not also by the picker's change.
        const QSignalBlocker quiet(day_picker);
        // setDate signals only when the date differs from the one the picker already holds, so
        // relying on the signal would leave the list empty for that one date. Hence the blocked
        // signal and the explicit load_day.
        day_picker->setDate(day);
    }
    fill_projects();
    load_day();
}

// Creates the widgets and connects them; no data is read here. The order matters for the Alt
// letters: `taken` is handed to each look::mnemonic call in turn, so moving a control up or down
// can change the letters of those after it.
void CorrectionWindow::build()
{
    QWidget *area =
        review_look::set_up_window(this, QStringLiteral("CorrectionWindow"), review_look::Modality::Modeless);
    // The review windows' look for this window's own widgets: the program's look holds it only once a project list
    // has been opened, and this window may come first.
    setStyleSheet(styleSheet() + review_look::themed_style_sheet());
    Placer *place = Placer::of(area);
    // Alt and a letter reaches every control; the menu bar's cascades take theirs first.
    QString taken;
    // Both titles are worked out here to reserve their letters, although the menus that use them
    // are only made near the end.
    const QString fileTitle = look::mnemonic(m_texts.get(QStringLiteral("menu_file")), taken);
    const QString editTitle = look::mnemonic(m_texts.get(QStringLiteral("corr_menu_edita")), taken);

    Label1 = look::make_label(area, QStringLiteral("Label1"), look::arial(12, true), Qt::AlignLeft);
    Label1->setText(m_texts.get(QStringLiteral("corr_titol")));
    place->place(Label1, 0.017, 0.03, 340, 21);

    day_picker = new QDateEdit(area);
    day_picker->setObjectName(QStringLiteral("day_picker"));
    day_picker->setDisplayFormat(QStringLiteral("d/M/yyyy"));
    day_picker->setCalendarPopup(true);
    day_picker->setFont(look::arial(11));
    Label2 = look::make_label(area, QStringLiteral("Label2"), look::arial(11), Qt::AlignLeft);
    Label2->setText(look::mnemonic(m_texts.get(QStringLiteral("corr_dia")), taken));
    Label2->setBuddy(day_picker);
    day_picker->setAccessibleName(m_texts.get(QStringLiteral("corr_dia")));
    place->place(Label2, 0.017, 0.11, 50, 26);
    place->place(day_picker, 0.11, 0.105, 130, 28);
    // This connection is what lists another day: the previous, next and today buttons merely set
    // the picker's date and leave the loading to it.
    connect(day_picker, &QDateEdit::dateChanged, this,
            review_look::slot(this, QStringLiteral("Error en mostrar el dia: "), &CorrectionWindow::load_day));

    btn_previous = make_button(area, QStringLiteral("btn_previous"), QStringLiteral("\u25C0"),
                               m_texts.get(QStringLiteral("corr_anterior")));
    btn_previous->setToolTip(m_texts.get(QStringLiteral("corr_anterior")));
    place->place(btn_previous, 0.345, 0.105, 34, 28);
    connect(
        btn_previous, &QPushButton::clicked, this,
        review_look::slot(this, QStringLiteral("Error en anar al dia anterior: "), &CorrectionWindow::previous_day));
    btn_next = make_button(area, QStringLiteral("btn_next"), QStringLiteral("\u25B6"),
                           m_texts.get(QStringLiteral("corr_seguent")));
    btn_next->setToolTip(m_texts.get(QStringLiteral("corr_seguent")));
    place->place(btn_next, 0.408, 0.105, 34, 28);
    connect(btn_next, &QPushButton::clicked, this,
            review_look::slot(this, QStringLiteral("Error en anar al dia següent: "), &CorrectionWindow::next_day));
    btn_today =
        make_button(area, QStringLiteral("btn_today"), look::mnemonic(m_texts.get(QStringLiteral("corr_avui")), taken),
                    m_texts.get(QStringLiteral("corr_avui")));
    place->place(btn_today, 0.475, 0.105, 80, 28);
    connect(btn_today, &QPushButton::clicked, this,
            review_look::slot(this, QStringLiteral("Error en anar al dia d'avui: "), &CorrectionWindow::today));

    // The day's sessions and their sum beside the stored total.
    Frame2 = look::make_frame(area, QStringLiteral("Frame2"));
    mark_themed(Frame2, kThemedFrame);
    place->placeRelative(Frame2, 0.017, 0.19, 0.58, 0.70);
    auto *column = new QVBoxLayout(Frame2);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    // Two columns, project and duration. show_day must supply two cells for each session, in this
    // order.
    m_model = new TableModel({{m_texts.get(QStringLiteral("corr_taula1")), Qt::AlignLeft},
                              {m_texts.get(QStringLiteral("corr_taula2")), Qt::AlignCenter}},
                             this);
    treelist = review_look::make_table(Frame2, QStringLiteral("treelist"), m_model, {200, 90});
    treelist->setAccessibleName(m_texts.get(QStringLiteral("corr_titol")));
    column->addWidget(treelist, 1);
    // Connected after the table has its model, because a view gets a new selection model whenever
    // a model is set on it. Giving treelist another model later would lose this connection.
    connect(treelist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            review_look::slot(this, QStringLiteral("Error en triar la sessió: "), &CorrectionWindow::select_session));
    summary = new QLabel(Frame2);
    summary->setObjectName(QStringLiteral("summary"));
    mark_themed(summary, kThemedLabel);
    summary->setFont(look::arial(11, true));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(summary);

    // The session being edited or added.
    Frame1 = look::make_frame(area, QStringLiteral("Frame1"));
    mark_themed(Frame1, kThemedFrame);
    place->placeRelative(Frame1, 0.615, 0.19, 0.368, 0.70);
    auto *grid = new QGridLayout(Frame1);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(4);
    project_field = new QComboBox(Frame1);
    project_field->setObjectName(QStringLiteral("project_field"));
    project_field->setFont(look::arial(11));
    duration_field = new QLineEdit(Frame1);
    duration_field->setObjectName(QStringLiteral("duration_field"));
    duration_field->setFont(look::arial(11));
    duration_field->setPlaceholderText(QStringLiteral("1:30:00"));
    day_field = new QLineEdit(Frame1);
    day_field->setObjectName(QStringLiteral("day_field"));
    day_field->setFont(look::arial(11));
    grid->addWidget(
        caption(Frame1, QStringLiteral("Label3"), m_texts.get(QStringLiteral("corr_taula1")), project_field, taken), 0,
        0);
    grid->addWidget(project_field, 1, 0);
    grid->addWidget(
        caption(Frame1, QStringLiteral("Label4"), m_texts.get(QStringLiteral("corr_durada")), duration_field, taken), 2,
        0);
    grid->addWidget(duration_field, 3, 0);
    grid->addWidget(
        caption(Frame1, QStringLiteral("Label5"), m_texts.get(QStringLiteral("corr_dia_sessio")), day_field, taken), 4,
        0);
    grid->addWidget(day_field, 5, 0);
    grid->setRowMinimumHeight(6, 8);
    // Takes `taken` by reference, so the three buttons reserve their letters one after the other.
    // The text of one key serves as both the label and the accessible name.
    auto button = [this, &taken](const QString &name, const QString &key) {
        return make_button(Frame1, name, look::mnemonic(m_texts.get(key), taken), m_texts.get(key));
    };
    btn_save = button(QStringLiteral("btn_save"), QStringLiteral("corr_desa"));
    btn_add = button(QStringLiteral("btn_add"), QStringLiteral("corr_afegeix"));
    btn_delete = button(QStringLiteral("btn_delete"), QStringLiteral("corr_elimina"));
    grid->addWidget(btn_save, 7, 0);
    grid->addWidget(btn_add, 8, 0);
    grid->addWidget(btn_delete, 9, 0);
    grid->setRowStretch(10, 1);
    connect(btn_save, &QPushButton::clicked, this,
            review_look::slot(this, kSaveFailed, &CorrectionWindow::save_session));
    connect(btn_add, &QPushButton::clicked, this, review_look::slot(this, kAddFailed, &CorrectionWindow::add_session));
    connect(btn_delete, &QPushButton::clicked, this,
            review_look::slot(this, kRemoveFailed, &CorrectionWindow::delete_sessions));
    // Return in a field saves the selected session; with none selected it adds one.
    for (QLineEdit *field : {duration_field, day_field}) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // The button's state stands in for the selection: update_buttons enables it for
            // exactly one selected row. Any other count, none or several, takes the add branch.
            if (btn_save->isEnabled()) {
                guarded(kSaveFailed, [this] { save_session(); });
            } else {
                guarded(kAddFailed, [this] { add_session(); });
            }
        });
    }

    btn_undo = make_button(area, QStringLiteral("btn_undo"), QString(), m_texts.get(QStringLiteral("corr_desfes")));
    btn_undo->setText(look::mnemonic(m_texts.get(QStringLiteral("corr_desfes")), taken));
    place->place(btn_undo, 0.017, 0.915, 120, 30);
    connect(btn_undo, &QPushButton::clicked, this, review_look::slot(this, kUndoFailed, &CorrectionWindow::undo));
    btn_redo = make_button(area, QStringLiteral("btn_redo"), QString(), m_texts.get(QStringLiteral("corr_refes")));
    btn_redo->setText(look::mnemonic(m_texts.get(QStringLiteral("corr_refes")), taken));
    place->place(btn_redo, 0.23, 0.915, 120, 30);
    connect(btn_redo, &QPushButton::clicked, this, review_look::slot(this, kRedoFailed, &CorrectionWindow::redo));

    menubar2 = review_look::add_exit_menu(this, m_texts.get(QStringLiteral("menu_file")),
                                          m_texts.get(QStringLiteral("menu_exit")), false);
    // The menu is made with the plain title and then given the one whose letter was reserved
    // above. The lookups here and below go by object name, so these names must match the ones
    // add_exit_menu gives.
    menubar2->findChild<QMenu *>(QStringLiteral("filemenu"))->setTitle(fileTitle);
    connect(menubar2->findChild<QAction *>(QStringLiteral("menu_exit")), &QAction::triggered, this,
            review_look::slot(this, QStringLiteral("Error en tancar la finestra: "), &CorrectionWindow::onExit));
    auto *edit = new QMenu(editTitle, menubar2);
    edit->setObjectName(QStringLiteral("editmenu"));
    menubar2->addMenu(edit);
    action_undo = edit->addAction(m_texts.get(QStringLiteral("corr_desfes")));
    action_undo->setObjectName(QStringLiteral("corr_desfes"));
    // Undo and redo exist both as buttons and as menu actions. update_buttons has to switch both,
    // since a disabled action also stops answering to its shortcut.
    action_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    action_redo = edit->addAction(m_texts.get(QStringLiteral("corr_refes")));
    action_redo->setObjectName(QStringLiteral("corr_refes"));
    action_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The shortcuts hold in the whole window; a text field keeps Ctrl+Z for its own typing.
    action_undo->setShortcutContext(Qt::WindowShortcut);
    action_redo->setShortcutContext(Qt::WindowShortcut);
    connect(action_undo, &QAction::triggered, this, review_look::slot(this, kUndoFailed, &CorrectionWindow::undo));
    connect(action_redo, &QAction::triggered, this, review_look::slot(this, kRedoFailed, &CorrectionWindow::redo));

    // Limited to the list itself: while a text field has the focus, Delete must erase a character
    // and not ask to delete sessions.
    auto *remove = new QShortcut(QKeySequence::Delete, treelist, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this,
            review_look::slot(this, kRemoveFailed, &CorrectionWindow::delete_sessions));

    // Each call puts its second widget right after its first, so the pairs form one chain and have
    // to stay in this sequence. A new control is added by splitting the pair around it.
    setTabOrder(day_picker, btn_previous);
    setTabOrder(btn_previous, btn_next);
    setTabOrder(btn_next, btn_today);
    setTabOrder(btn_today, treelist);
    setTabOrder(treelist, project_field);
    setTabOrder(project_field, duration_field);
    setTabOrder(duration_field, day_field);
    setTabOrder(day_field, btn_save);
    setTabOrder(btn_save, btn_add);
    setTabOrder(btn_add, btn_delete);
    setTabOrder(btn_delete, btn_undo);
    setTabOrder(btn_undo, btn_redo);
    treelist->setFocus();

    // The menu bar's height is added on top, so that it does not take room from the 450 pixels
    // meant for the placed controls.
    resize(600, 450 + menubar2->sizeHint().height());
}

void CorrectionWindow::fill_projects()
{
    QStringList names;
    // A failed read is logged and leaves `names` empty, and the window still opens. Sessions can
    // be edited even then, because select_session adds a project that the box lacks.
    guarded(QStringLiteral("Error carregant els projectes: "), [&] { names = Connexio().get_projects(); });
    names.removeDuplicates();
    project_field->addItems(names);
}

void CorrectionWindow::load_day()
{
    // Zero means that no session is to be selected again.
    show_day(0);
}

// Reads the picker's day afresh and rebuilds the table, the summary line and the day field from
// it. `keep_selected` is the id of the session to select again, if the day still has it. Pointers
// obtained earlier from selected_sessions are invalid after this call.
void CorrectionWindow::show_day(qint64 keep_selected)
{
    const QString dia = day_text(day_picker->date());
    try {
        m_day = read_day(dia);
    } catch (const std::exception &e) {
        // The old sessions are dropped along with the table rows. Otherwise the window would show
        // the new date while edits still worked on the sessions of the day before.
        m_day = DaySessions{dia, {}, 0, false, std::nullopt};
        m_model->clear();
        summary->clear();
        update_buttons();
        // The box gives the cause in the user's words; the log keeps the library's.
        logger().error(QStringLiteral("Correcció del temps: ") + QString::fromUtf8(e.what()));
        tell_error(QStringLiteral("corr_err_carrega"),
                   {{QStringLiteral("e"), failure_text(m_texts, QString::fromUtf8(e.what()))}});
        return;
    }
    std::vector<QString> cells;
    cells.reserve(m_day.sessions.size() * 2);
    int keep_row = -1;
    for (const StoredSession &s : m_day.sessions) {
        if (s.id == keep_selected) {
            // Two cells are stored per session, so half the cells so far is the row about to be
            // added: the third session finds 4 cells and gets row 2.
            keep_row = int(cells.size() / 2);
        }
        cells.push_back(s.projecte.value_or(QString()));
        cells.push_back(s.temps.value_or(QString()));
    }
    m_model->setRows(std::move(cells));
    // A day without a stored total shows a text saying so, which keeps it apart from a stored
    // total of zero. The sum beside it leaves out sessions whose duration does not read.
    const QString total = m_day.total ? *m_day.total : m_texts.get(QStringLiteral("corr_sense_total"));
    summary->setText(fill(m_texts.get(QStringLiteral("corr_resum")),
                          {{QStringLiteral("suma"), duration_text(m_day.sum)}, {QStringLiteral("total"), total}}));
    // Set before any row is selected: a session added without choosing a row goes to the day on
    // show, while a selection below fills the field again through select_session.
    day_field->setText(dia);
    // The id can be missing from the list, for instance after an edit that moved the session to
    // another day. Nothing is selected then, and only the keyboard position is set.
    if (keep_row >= 0) {
        treelist->setCurrentIndex(m_model->index(keep_row, 0));
        treelist->selectionModel()->select(m_model->index(keep_row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (!m_day.sessions.empty()) {
        // The keyboard starts on the first row without choosing it.
        treelist->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    // Called directly, because a day with no sessions or no row to select may bring no selection
    // signal, and the buttons would keep the state of the day before.
    update_buttons();
}

void CorrectionWindow::previous_day()
{
    // Loading follows from the picker's dateChanged. addDays works on the calendar, so 1/3/2024
    // goes back to 29/2/2024.
    day_picker->setDate(day_picker->date().addDays(-1));
}

void CorrectionWindow::next_day()
{
    day_picker->setDate(day_picker->date().addDays(1));
}

void CorrectionWindow::today()
{
    // When the picker already shows today, the date does not change, no signal follows and the
    // list is not read again.
    day_picker->setDate(Clock::now().date());
}

// The result points into m_day.sessions and is good only until show_day replaces m_day. Callers
// copy what they need before they call run.
std::vector<const StoredSession *> CorrectionWindow::selected_sessions() const
{
    std::vector<const StoredSession *> out;
    for (const int row : review_look::selected_rows(treelist)) {
        // show_day replaces m_day before it replaces the table's rows, so a selection seen in
        // between can name a row that the new day lacks. Such rows are skipped.
        if (size_t(row) < m_day.sessions.size()) {
            out.push_back(&m_day.sessions[size_t(row)]);
        }
    }
    return out;
}

// Fills the form from the first of the selected sessions. With nothing selected the fields keep
// their contents, so typed values are not lost when a selection is cleared.
void CorrectionWindow::select_session()
{
    const std::vector<const StoredSession *> chosen = selected_sessions();
    if (!chosen.empty()) {
        const StoredSession &s = *chosen.front();
        const QString project = s.projecte.value_or(QString());
        // A session's project may be missing from the list that was loaded, or be NULL and shown
        // as an empty entry. Without the added entry the box would go on showing another project,
        // and saving would book the session to that one.
        if (project_field->findText(project) < 0) {
            project_field->addItem(project);
        }
        project_field->setCurrentText(project);
        project_field->setCurrentIndex(project_field->findText(project));
        // The stored text goes in untouched, even when it is not a duration. typed_values compares
        // the field with this text to tell whether the user changed it.
        duration_field->setText(s.temps.value_or(QString()));
        day_field->setText(s.dia);
    }
    update_buttons();
}

// Saving needs exactly one session, deleting at least one. The undo and redo states come from
// m_history, so this has to run after each step on the history as well as after a change of
// selection.
void CorrectionWindow::update_buttons()
{
    const size_t chosen = selected_sessions().size();
    btn_save->setEnabled(chosen == 1);
    btn_delete->setEnabled(chosen > 0);
    btn_undo->setEnabled(m_history.canUndo());
    btn_redo->setEnabled(m_history.canRedo());
    action_undo->setEnabled(m_history.canUndo());
    action_redo->setEnabled(m_history.canRedo());
}

// Fills the text of `key` with the fields, logs it and shows it in a box. When the text cannot be
// filled in, the exception's own message is shown instead, so the user is still told that
// something failed.
void CorrectionWindow::tell_error(const QString &key, Fields fields)
{
    QString text;
    try {
        text = fill(m_texts.get(key), fields);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    }
    logger().error(QStringLiteral("Correcció del temps: ") + text);
    Dialogs::instance().error(this, m_texts.get(QStringLiteral("corr_titol")), text);
}

// Turns the form into the values to store, or returns none once the user has been told what is
// wrong. Project, duration and day are checked in that order and the first mistake ends the check
// with the focus on its field, so there is one box at a time. `keep_temps` is the duration stored
// for the session being edited, none for a new one.
std::optional<SessionValues> CorrectionWindow::typed_values(const std::optional<QString> &keep_temps)
{
    const QString project = project_field->currentText();
    if (project.isEmpty()) {
        tell_error(QStringLiteral("corr_err_projecte"), {});
        project_field->setFocus();
        return std::nullopt;
    }
    const QString duration = duration_field->text();
    std::optional<QString> temps;
    // An unchanged duration is passed on exactly as stored, without parsing. This lets the project
    // of a session with an unreadable duration be corrected: with the same day and the same text,
    // apply_correction moves no total and does not need to read it.
    if (keep_temps && duration == *keep_temps) {
        temps = keep_temps;
    } else if (const std::optional<qint64> seconds = typed_duration(duration)) {
        // What is stored is written by duration_text from the seconds, not copied from the field:
        // " 1:30:00 " with its blanks reads as 5400 seconds and is stored without them.
        temps = duration_text(*seconds);
    } else {
        tell_error(QStringLiteral("corr_err_durada"), {{QStringLiteral("valor"), duration}});
        duration_field->setFocus();
        duration_field->selectAll();
        return std::nullopt;
    }
    const std::optional<QString> dia = typed_day(day_field->text());
    if (!dia) {
        tell_error(QStringLiteral("corr_err_dia"), {{QStringLiteral("valor"), day_field->text()}});
        day_field->setFocus();
        day_field->selectAll();
        return std::nullopt;
    }
    return SessionValues{*dia, project, temps};
}

// Carries out one step on the history and brings the window up to date. The step either commits as
// a whole or throws, and after a throw the history is as it was, so the user can try again.
// `keep_selected` is the session to select afterwards, zero for none.
void CorrectionWindow::run(const std::function<DayDeltas()> &step, qint64 keep_selected)
{
    DayDeltas deltas;
    try {
        deltas = step();
    } catch (const CorrectionError &e) {
        if (e.kind() == CorrectionError::Kind::Unreadable) {
            tell_error(QStringLiteral("corr_err_llegir"), {{QStringLiteral("valor"), e.value()}});
        } else {
            tell_error(QStringLiteral("corr_err_canviat"), {{QStringLiteral("dia"), e.value()}});
            // The list no longer matches the database, so it is read again; repeating the edit on
            // the old values would fail in the same way. An unreadable duration needs no new read,
            // since nothing differs from what is listed.
            show_day(keep_selected);
        }
        update_buttons();
        return;
    } catch (const std::exception &e) {
        // The box gives the cause in the user's words; the log keeps the library's.
        logger().error(QStringLiteral("Correcció del temps: ") + QString::fromUtf8(e.what()));
        tell_error(QStringLiteral("corr_err_bd"),
                   {{QStringLiteral("e"), failure_text(m_texts, QString::fromUtf8(e.what()))}});
        update_buttons();
        return;
    }
    // Committed: only now is anyone told.
    if (m_corrected) {
        // The change is already committed, so a failure in the callback must not look like a
        // failed save. It is logged under its own line, and the list is still refreshed below.
        guarded(QStringLiteral("Error en posar al dia el comptador del dia: "), [&] { m_corrected(deltas); });
    }
    show_day(keep_selected);
    // The keyboard goes back to the list, where Ctrl+Z undoes what was just done (a text field keeps Ctrl+Z for
    // its own typing).
    treelist->setFocus();
}

void CorrectionWindow::save_session()
{
    const std::vector<const StoredSession *> chosen = selected_sessions();
    if (chosen.size() != 1) {
        return;
    }
    // A copy, because the pointer refers to m_day, which does not outlast the next show_day.
    const StoredSession session = *chosen.front();
    const std::optional<SessionValues> after = typed_values(session.temps);
    // Saving without a change stops here. Going on would add an undo step that does nothing and,
    // since perform clears the undone steps, would throw away what could be redone.
    if (!after || *after == values_of(session)) {
        return;
    }
    Correction c;
    // The values as listed go along as `before`. The update matches on them as well as on the id,
    // so a row changed meanwhile ends in the Changed error and is not overwritten. Moving a
    // session of 1:30:00 to another day gives deltas of -5400 and +5400.
    c.changes.push_back({session.id, values_of(session), *after});
    run([this, c] { return m_history.perform(c); }, session.id);
}

void CorrectionWindow::add_session()
{
    // There is no stored duration to keep, so the field has to hold one that typed_duration
    // accepts.
    const std::optional<SessionValues> after = typed_values(std::nullopt);
    if (!after) {
        return;
    }
    Correction c;
    // The id 0 is a placeholder: apply_correction sets the row's real id in the copy that the
    // history keeps, and undoing the addition depends on it. The new id does not come back here,
    // so the added row is not selected.
    c.changes.push_back({0, std::nullopt, *after});
    run([this, c] { return m_history.perform(c); }, 0);
}

void CorrectionWindow::delete_sessions()
{
    const std::vector<const StoredSession *> chosen = selected_sessions();
    if (chosen.empty()) {
        return;
    }
    QStringList named;
    Correction c;
    // The selected sessions go into a single Correction. One undo therefore puts them all back,
    // and if one of them has changed in the meantime, none is deleted.
    for (const StoredSession *s : chosen) {
        named.append(QStringLiteral("%1  %2").arg(s->projecte.value_or(QString()), s->temps.value_or(QString())));
        c.changes.push_back({s->id, values_of(*s), std::nullopt});
    }
    const QString question =
        fill(m_texts.get(QStringLiteral("corr_elimina_pergunta")),
             {{QStringLiteral("dia"), m_day.dia}, {QStringLiteral("sessions"), named.join(u'\n')}});
    // The correction was put together before asking, so it holds what the question shows. A
    // session changed while the box is open is then refused by the delete, not removed unseen.
    if (!Dialogs::instance().question(this, m_texts.get(QStringLiteral("corr_elimina_titol")), question)) {
        return;
    }
    run([this, c] { return m_history.perform(c); }, 0);
}

void CorrectionWindow::undo()
{
    // The check also covers calls with nothing to undo: run would otherwise announce an empty set
    // of deltas and read the day again for nothing.
    if (m_history.canUndo()) {
        // No row is selected afterwards, since a deleted session that is put back gets a new id.
        // The window stays on the day it shows, even when the step changed another one;
        // m_corrected still receives the deltas of the days touched.
        run([this] { return m_history.undo(); }, 0);
    }
}

void CorrectionWindow::redo()
{
    if (m_history.canRedo()) {
        // Works as undo does, on the steps taken back so far. These are gone once a new correction
        // has been performed.
        run([this] { return m_history.redo(); }, 0);
    }
}

void CorrectionWindow::onExit()
{
    close();
}
