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

// A label with a keyboard mnemonic on its first letter that no other label of the window has taken ('&' in the
// text itself kept); none when every letter is taken.
QString unique_mnemonic(const QString &text, QString &taken)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c != QLatin1Char('&') && c.isLetterOrNumber() && !taken.contains(c.toLower())) {
            taken += c.toLower();
            return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
        }
    }
    return escaped;
}

QPushButton *make_button(QWidget *parent, const QString &name, const QString &text, const QString &accessible)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    return button;
}

QLabel *caption(QWidget *parent, const QString &name, const QString &text, QWidget *buddy, QString &taken)
{
    auto *label = new QLabel(unique_mnemonic(text, taken), parent);
    label->setObjectName(name);
    mark_themed(label, kThemedLabel);
    label->setFont(look::arial(11));
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

} // namespace

Toplevel5::Toplevel5(QWidget *parent, Corrected corrected, const QDate &day)
    : Toplevel5(parent, std::move(corrected), day, startup_texts().main)
{
}

Toplevel5::Toplevel5(QWidget *parent, Corrected corrected, const QDate &day, const TextTable &texts)
    : QMainWindow(parent)
    , m_corrected(std::move(corrected))
    , m_texts(texts)
{
    build();
    {
        // The day is listed once, below, not also by the picker's change.
        const QSignalBlocker quiet(dia_sel);
        dia_sel->setDate(day);
    }
    fill_projects();
    carrega_dia();
}

void Toplevel5::build()
{
    QWidget *area = review_look::set_up_window(this, QStringLiteral("Toplevel5"), review_look::Modality::Modeless);
    // The review windows' look for this window's own widgets: the program's look holds it only once a project list
    // has been opened, and this window may come first.
    setStyleSheet(styleSheet() + review_look::themed_style_sheet());
    Placer *place = Placer::of(area);
    // Alt and a letter reaches every control; the menu bar's cascades take theirs first.
    QString taken;
    const QString fileTitle = unique_mnemonic(m_texts.get(QStringLiteral("menu_file")), taken);
    const QString editTitle = unique_mnemonic(m_texts.get(QStringLiteral("corr_menu_edita")), taken);

    Label1 = look::make_label(area, QStringLiteral("Label1"), look::arial(12, true), Qt::AlignLeft);
    Label1->setText(m_texts.get(QStringLiteral("corr_titol")));
    place->place(Label1, 0.017, 0.03, 340, 21);

    dia_sel = new QDateEdit(area);
    dia_sel->setObjectName(QStringLiteral("dia_sel"));
    dia_sel->setDisplayFormat(QStringLiteral("d/M/yyyy"));
    dia_sel->setCalendarPopup(true);
    dia_sel->setFont(look::arial(11));
    Label2 = look::make_label(area, QStringLiteral("Label2"), look::arial(11), Qt::AlignLeft);
    Label2->setText(unique_mnemonic(m_texts.get(QStringLiteral("corr_dia")), taken));
    Label2->setBuddy(dia_sel);
    dia_sel->setAccessibleName(m_texts.get(QStringLiteral("corr_dia")));
    place->place(Label2, 0.017, 0.11, 50, 26);
    place->place(dia_sel, 0.11, 0.105, 130, 28);
    connect(dia_sel, &QDateEdit::dateChanged, this,
            review_look::slot(this, QStringLiteral("Error en mostrar el dia: "), &Toplevel5::carrega_dia));

    btn_anterior = make_button(area, QStringLiteral("btn_anterior"), QStringLiteral("\u25C0"),
                               m_texts.get(QStringLiteral("corr_anterior")));
    btn_anterior->setToolTip(m_texts.get(QStringLiteral("corr_anterior")));
    place->place(btn_anterior, 0.345, 0.105, 34, 28);
    connect(btn_anterior, &QPushButton::clicked, this,
            review_look::slot(this, QStringLiteral("Error en anar al dia anterior: "), &Toplevel5::dia_anterior));
    btn_seguent = make_button(area, QStringLiteral("btn_seguent"), QStringLiteral("\u25B6"),
                              m_texts.get(QStringLiteral("corr_seguent")));
    btn_seguent->setToolTip(m_texts.get(QStringLiteral("corr_seguent")));
    place->place(btn_seguent, 0.408, 0.105, 34, 28);
    connect(btn_seguent, &QPushButton::clicked, this,
            review_look::slot(this, QStringLiteral("Error en anar al dia següent: "), &Toplevel5::dia_seguent));
    btn_avui =
        make_button(area, QStringLiteral("btn_avui"), unique_mnemonic(m_texts.get(QStringLiteral("corr_avui")), taken),
                    m_texts.get(QStringLiteral("corr_avui")));
    place->place(btn_avui, 0.475, 0.105, 80, 28);
    connect(btn_avui, &QPushButton::clicked, this,
            review_look::slot(this, QStringLiteral("Error en anar al dia d'avui: "), &Toplevel5::avui));

    // The day's sessions and their sum beside the stored total.
    Frame2 = look::make_frame(area, QStringLiteral("Frame2"));
    mark_themed(Frame2, kThemedFrame);
    place->placeRelative(Frame2, 0.017, 0.19, 0.58, 0.70);
    auto *column = new QVBoxLayout(Frame2);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    m_model = new TableModel({{m_texts.get(QStringLiteral("corr_taula1")), Qt::AlignLeft},
                              {m_texts.get(QStringLiteral("corr_taula2")), Qt::AlignCenter}},
                             this);
    treelist = review_look::make_table(Frame2, QStringLiteral("treelist"), m_model, {200, 90});
    treelist->setAccessibleName(m_texts.get(QStringLiteral("corr_titol")));
    column->addWidget(treelist, 1);
    connect(treelist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            review_look::slot(this, QStringLiteral("Error en triar la sessió: "), &Toplevel5::selec_sessio));
    resum = new QLabel(Frame2);
    resum->setObjectName(QStringLiteral("resum"));
    mark_themed(resum, kThemedLabel);
    resum->setFont(look::arial(11, true));
    resum->setWordWrap(true);
    resum->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(resum);

    // The session being edited or added.
    Frame1 = look::make_frame(area, QStringLiteral("Frame1"));
    mark_themed(Frame1, kThemedFrame);
    place->placeRelative(Frame1, 0.615, 0.19, 0.368, 0.70);
    auto *grid = new QGridLayout(Frame1);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(4);
    projecte_sel = new QComboBox(Frame1);
    projecte_sel->setObjectName(QStringLiteral("projecte_sel"));
    projecte_sel->setFont(look::arial(11));
    durada_txt = new QLineEdit(Frame1);
    durada_txt->setObjectName(QStringLiteral("durada_txt"));
    durada_txt->setFont(look::arial(11));
    durada_txt->setPlaceholderText(QStringLiteral("1:30:00"));
    dia_txt = new QLineEdit(Frame1);
    dia_txt->setObjectName(QStringLiteral("dia_txt"));
    dia_txt->setFont(look::arial(11));
    grid->addWidget(
        caption(Frame1, QStringLiteral("Label3"), m_texts.get(QStringLiteral("corr_taula1")), projecte_sel, taken), 0,
        0);
    grid->addWidget(projecte_sel, 1, 0);
    grid->addWidget(
        caption(Frame1, QStringLiteral("Label4"), m_texts.get(QStringLiteral("corr_durada")), durada_txt, taken), 2, 0);
    grid->addWidget(durada_txt, 3, 0);
    grid->addWidget(
        caption(Frame1, QStringLiteral("Label5"), m_texts.get(QStringLiteral("corr_dia_sessio")), dia_txt, taken), 4,
        0);
    grid->addWidget(dia_txt, 5, 0);
    grid->setRowMinimumHeight(6, 8);
    auto button = [this, &taken](const QString &name, const QString &key) {
        return make_button(Frame1, name, unique_mnemonic(m_texts.get(key), taken), m_texts.get(key));
    };
    btn_desa = button(QStringLiteral("btn_desa"), QStringLiteral("corr_desa"));
    btn_afegeix = button(QStringLiteral("btn_afegeix"), QStringLiteral("corr_afegeix"));
    btn_elimina = button(QStringLiteral("btn_elimina"), QStringLiteral("corr_elimina"));
    grid->addWidget(btn_desa, 7, 0);
    grid->addWidget(btn_afegeix, 8, 0);
    grid->addWidget(btn_elimina, 9, 0);
    grid->setRowStretch(10, 1);
    connect(btn_desa, &QPushButton::clicked, this, review_look::slot(this, kSaveFailed, &Toplevel5::desa_sessio));
    connect(btn_afegeix, &QPushButton::clicked, this, review_look::slot(this, kAddFailed, &Toplevel5::afegeix_sessio));
    connect(btn_elimina, &QPushButton::clicked, this,
            review_look::slot(this, kRemoveFailed, &Toplevel5::elimina_sessions));
    // Return in a field saves the selected session; with none selected it adds one.
    for (QLineEdit *field : {durada_txt, dia_txt}) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (btn_desa->isEnabled()) {
                guarded(kSaveFailed, [this] { desa_sessio(); });
            } else {
                guarded(kAddFailed, [this] { afegeix_sessio(); });
            }
        });
    }

    btn_desfes = make_button(area, QStringLiteral("btn_desfes"), QString(), m_texts.get(QStringLiteral("corr_desfes")));
    btn_desfes->setText(unique_mnemonic(m_texts.get(QStringLiteral("corr_desfes")), taken));
    place->place(btn_desfes, 0.017, 0.915, 120, 30);
    connect(btn_desfes, &QPushButton::clicked, this, review_look::slot(this, kUndoFailed, &Toplevel5::desfes));
    btn_refes = make_button(area, QStringLiteral("btn_refes"), QString(), m_texts.get(QStringLiteral("corr_refes")));
    btn_refes->setText(unique_mnemonic(m_texts.get(QStringLiteral("corr_refes")), taken));
    place->place(btn_refes, 0.23, 0.915, 120, 30);
    connect(btn_refes, &QPushButton::clicked, this, review_look::slot(this, kRedoFailed, &Toplevel5::refes));

    menubar2 = review_look::add_exit_menu(this, m_texts.get(QStringLiteral("menu_file")),
                                          m_texts.get(QStringLiteral("menu_exit")), false);
    menubar2->findChild<QMenu *>(QStringLiteral("filemenu"))->setTitle(fileTitle);
    connect(menubar2->findChild<QAction *>(QStringLiteral("menu_exit")), &QAction::triggered, this,
            review_look::slot(this, QStringLiteral("Error en tancar la finestra: "), &Toplevel5::onExit));
    auto *edit = new QMenu(editTitle, menubar2);
    edit->setObjectName(QStringLiteral("editmenu"));
    menubar2->addMenu(edit);
    accio_desfes = edit->addAction(m_texts.get(QStringLiteral("corr_desfes")));
    accio_desfes->setObjectName(QStringLiteral("corr_desfes"));
    accio_desfes->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    accio_refes = edit->addAction(m_texts.get(QStringLiteral("corr_refes")));
    accio_refes->setObjectName(QStringLiteral("corr_refes"));
    accio_refes->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The shortcuts hold in the whole window; a text field keeps Ctrl+Z for its own typing.
    accio_desfes->setShortcutContext(Qt::WindowShortcut);
    accio_refes->setShortcutContext(Qt::WindowShortcut);
    connect(accio_desfes, &QAction::triggered, this, review_look::slot(this, kUndoFailed, &Toplevel5::desfes));
    connect(accio_refes, &QAction::triggered, this, review_look::slot(this, kRedoFailed, &Toplevel5::refes));

    auto *remove = new QShortcut(QKeySequence::Delete, treelist, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, review_look::slot(this, kRemoveFailed, &Toplevel5::elimina_sessions));

    setTabOrder(dia_sel, btn_anterior);
    setTabOrder(btn_anterior, btn_seguent);
    setTabOrder(btn_seguent, btn_avui);
    setTabOrder(btn_avui, treelist);
    setTabOrder(treelist, projecte_sel);
    setTabOrder(projecte_sel, durada_txt);
    setTabOrder(durada_txt, dia_txt);
    setTabOrder(dia_txt, btn_desa);
    setTabOrder(btn_desa, btn_afegeix);
    setTabOrder(btn_afegeix, btn_elimina);
    setTabOrder(btn_elimina, btn_desfes);
    setTabOrder(btn_desfes, btn_refes);
    treelist->setFocus();

    resize(600, 450 + menubar2->sizeHint().height());
}

void Toplevel5::fill_projects()
{
    QStringList names;
    guarded(QStringLiteral("Error carregant els projectes: "), [&] { names = Connexio().get_projects(); });
    names.removeDuplicates();
    projecte_sel->addItems(names);
}

void Toplevel5::carrega_dia()
{
    show_day(0);
}

void Toplevel5::show_day(qint64 keep_selected)
{
    const QString dia = day_text(dia_sel->date());
    try {
        m_day = read_day(dia);
    } catch (const std::exception &e) {
        m_day = DaySessions{dia, {}, 0, false, std::nullopt};
        m_model->clear();
        resum->clear();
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
    for (const Session &s : m_day.sessions) {
        if (s.id == keep_selected) {
            keep_row = int(cells.size() / 2);
        }
        cells.push_back(s.projecte.value_or(QString()));
        cells.push_back(s.temps.value_or(QString()));
    }
    m_model->setRows(std::move(cells));
    const QString total = m_day.total ? *m_day.total : m_texts.get(QStringLiteral("corr_sense_total"));
    resum->setText(fill(m_texts.get(QStringLiteral("corr_resum")),
                        {{QStringLiteral("suma"), duration_text(m_day.sum)}, {QStringLiteral("total"), total}}));
    dia_txt->setText(dia);
    if (keep_row >= 0) {
        treelist->setCurrentIndex(m_model->index(keep_row, 0));
        treelist->selectionModel()->select(m_model->index(keep_row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (!m_day.sessions.empty()) {
        // The keyboard starts on the first row without choosing it.
        treelist->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    update_buttons();
}

void Toplevel5::dia_anterior()
{
    dia_sel->setDate(dia_sel->date().addDays(-1));
}

void Toplevel5::dia_seguent()
{
    dia_sel->setDate(dia_sel->date().addDays(1));
}

void Toplevel5::avui()
{
    dia_sel->setDate(Clock::now().date());
}

std::vector<const Session *> Toplevel5::selected_sessions() const
{
    std::vector<const Session *> out;
    for (const int row : review_look::selected_rows(treelist)) {
        if (size_t(row) < m_day.sessions.size()) {
            out.push_back(&m_day.sessions[size_t(row)]);
        }
    }
    return out;
}

void Toplevel5::selec_sessio()
{
    const std::vector<const Session *> chosen = selected_sessions();
    if (!chosen.empty()) {
        const Session &s = *chosen.front();
        const QString project = s.projecte.value_or(QString());
        if (projecte_sel->findText(project) < 0) {
            projecte_sel->addItem(project);
        }
        projecte_sel->setCurrentText(project);
        projecte_sel->setCurrentIndex(projecte_sel->findText(project));
        durada_txt->setText(s.temps.value_or(QString()));
        dia_txt->setText(s.dia);
    }
    update_buttons();
}

void Toplevel5::update_buttons()
{
    const size_t chosen = selected_sessions().size();
    btn_desa->setEnabled(chosen == 1);
    btn_elimina->setEnabled(chosen > 0);
    btn_desfes->setEnabled(m_history.canUndo());
    btn_refes->setEnabled(m_history.canRedo());
    accio_desfes->setEnabled(m_history.canUndo());
    accio_refes->setEnabled(m_history.canRedo());
}

void Toplevel5::tell_error(const QString &key, Fields fields)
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

std::optional<SessionValues> Toplevel5::typed_values(const std::optional<QString> &keep_temps)
{
    const QString project = projecte_sel->currentText();
    if (project.isEmpty()) {
        tell_error(QStringLiteral("corr_err_projecte"), {});
        projecte_sel->setFocus();
        return std::nullopt;
    }
    const QString duration = durada_txt->text();
    std::optional<QString> temps;
    if (keep_temps && duration == *keep_temps) {
        temps = keep_temps;
    } else if (const std::optional<qint64> seconds = typed_duration(duration)) {
        temps = duration_text(*seconds);
    } else {
        tell_error(QStringLiteral("corr_err_durada"), {{QStringLiteral("valor"), duration}});
        durada_txt->setFocus();
        durada_txt->selectAll();
        return std::nullopt;
    }
    const std::optional<QString> dia = typed_day(dia_txt->text());
    if (!dia) {
        tell_error(QStringLiteral("corr_err_dia"), {{QStringLiteral("valor"), dia_txt->text()}});
        dia_txt->setFocus();
        dia_txt->selectAll();
        return std::nullopt;
    }
    return SessionValues{*dia, project, temps};
}

void Toplevel5::run(const std::function<DayDeltas()> &step, qint64 keep_selected)
{
    DayDeltas deltas;
    try {
        deltas = step();
    } catch (const CorrectionError &e) {
        if (e.kind() == CorrectionError::Kind::Unreadable) {
            tell_error(QStringLiteral("corr_err_llegir"), {{QStringLiteral("valor"), e.value()}});
        } else {
            tell_error(QStringLiteral("corr_err_canviat"), {{QStringLiteral("dia"), e.value()}});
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
        guarded(QStringLiteral("Error en posar al dia el comptador del dia: "), [&] { m_corrected(deltas); });
    }
    show_day(keep_selected);
    // The keyboard goes back to the list, where Ctrl+Z undoes what was just done (a text field keeps Ctrl+Z for
    // its own typing).
    treelist->setFocus();
}

void Toplevel5::desa_sessio()
{
    const std::vector<const Session *> chosen = selected_sessions();
    if (chosen.size() != 1) {
        return;
    }
    const Session session = *chosen.front();
    const std::optional<SessionValues> after = typed_values(session.temps);
    if (!after || *after == values_of(session)) {
        return;
    }
    Correction c;
    c.changes.push_back({session.id, values_of(session), *after});
    run([this, c] { return m_history.perform(c); }, session.id);
}

void Toplevel5::afegeix_sessio()
{
    const std::optional<SessionValues> after = typed_values(std::nullopt);
    if (!after) {
        return;
    }
    Correction c;
    c.changes.push_back({0, std::nullopt, *after});
    run([this, c] { return m_history.perform(c); }, 0);
}

void Toplevel5::elimina_sessions()
{
    const std::vector<const Session *> chosen = selected_sessions();
    if (chosen.empty()) {
        return;
    }
    QStringList named;
    Correction c;
    for (const Session *s : chosen) {
        named.append(QStringLiteral("%1  %2").arg(s->projecte.value_or(QString()), s->temps.value_or(QString())));
        c.changes.push_back({s->id, values_of(*s), std::nullopt});
    }
    const QString question =
        fill(m_texts.get(QStringLiteral("corr_elimina_pergunta")),
             {{QStringLiteral("dia"), m_day.dia}, {QStringLiteral("sessions"), named.join(u'\n')}});
    if (!Dialogs::instance().question(this, m_texts.get(QStringLiteral("corr_elimina_titol")), question)) {
        return;
    }
    run([this, c] { return m_history.perform(c); }, 0);
}

void Toplevel5::desfes()
{
    if (m_history.canUndo()) {
        run([this] { return m_history.undo(); }, 0);
    }
}

void Toplevel5::refes()
{
    if (m_history.canRedo()) {
        run([this] { return m_history.redo(); }, 0);
    }
}

void Toplevel5::onExit()
{
    close();
}
