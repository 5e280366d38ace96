#include "review/gestio_projectes.h"

#include "review/project_store.h"
#include "review/review_look.h"
#include "shell/guard.h"
#include "shell/look.h"
#include "shell/notifications.h"
#include "shell/placer.h"
#include "shell/startup.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using review_look::kThemedFrame;
using review_look::kThemedLabel;
using review_look::mark_themed;

namespace {
const QString kAddFailed = QStringLiteral("Error afegint el projecte: ");
}

Toplevel4::Toplevel4(QWidget *parent, ProjectsChanged *main_window)
    : Toplevel4(parent, main_window, startup_texts().projectes)
{
}

Toplevel4::Toplevel4(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts)
    : QMainWindow(parent)
    , toplevel1_instance(main_window)
    , m_texts(texts)
{
    // The looks of themed widgets are set before any widget of this window is built.
    review_look::apply_themed_styles();
    build();
    carrega_projectes();
}

void Toplevel4::build()
{
    QWidget *area = review_look::set_up_window(this, QStringLiteral("Toplevel4"), review_look::Modality::Modeless);
    Placer *place = Placer::of(area);

    Label1 = look::make_label(area, QStringLiteral("Label1"), look::arial(12, true), Qt::AlignLeft);
    Label1->setText(m_texts.get(QStringLiteral("proj_text")));
    place->place(Label1, 0.017, 0.044, 184, 21);

    Frame1 = look::make_frame(area, QStringLiteral("Frame1"));
    mark_themed(Frame1, kThemedFrame);
    place->placeRelative(Frame1, 0.05, 0.15, 0.35, 0.35);
    auto *grid = new QGridLayout(Frame1);
    // 10 px around the caption, 5 px above and below the entry, 10 px around the button.
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(15);

    Label2 = new QLabel(m_texts.get(QStringLiteral("proj_nou_text")), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    mark_themed(Label2, kThemedLabel);
    Label2->setFont(look::arial(11));
    // A caption longer than the frame is wide (the Spanish one) goes on to a second line instead of losing its end.
    Label2->setWordWrap(true);
    // Across the whole column, so that the layout gives it the height its lines take at that width.
    grid->addWidget(Label2, 0, 0);

    Entry1 = new QLineEdit(Frame1);
    Entry1->setObjectName(QStringLiteral("Entry1"));
    Entry1->setFont(look::arial(11));
    grid->addWidget(Entry1, 1, 0);
    connect(Entry1, &QLineEdit::returnPressed, this, review_look::slot(this, kAddFailed, &Toplevel4::entra_projecte));

    Button1 = new QPushButton(m_texts.get(QStringLiteral("proj_btn_entrar")), Frame1);
    Button1->setObjectName(QStringLiteral("Button1"));
    grid->addWidget(Button1, 2, 0, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, review_look::slot(this, kAddFailed, &Toplevel4::entra_projecte));
    grid->setRowStretch(3, 1);

    Frame2 = look::make_frame(area, QStringLiteral("Frame2"));
    mark_themed(Frame2, kThemedFrame);
    place->placeRelative(Frame2, 0.45, 0.15, 0.5, 0.7);
    auto *column = new QVBoxLayout(Frame2);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    m_model = new TableModel({{m_texts.get(QStringLiteral("proj_taula1")), Qt::AlignCenter},
                              {m_texts.get(QStringLiteral("proj_taula2")), Qt::AlignLeft}},
                             this);
    treelistp = review_look::make_table(Frame2, QStringLiteral("treelistp"), m_model, {50, 200});
    column->addWidget(treelistp, 1);
    connect(treelistp->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            review_look::slot(this, QStringLiteral("Error en triar el projecte: "), &Toplevel4::selec_projecte));

    Button2 = new QPushButton(QStringLiteral("Eliminar"), Frame2);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setEnabled(false);
    column->addWidget(Button2, 0, Qt::AlignHCenter);
    connect(Button2, &QPushButton::clicked, this,
            review_look::slot(this, QStringLiteral("Error eliminant el projecte: "), &Toplevel4::elimina_projecte));

    menubar2 = review_look::add_exit_menu(this, m_texts.get(QStringLiteral("menu_file")),
                                          m_texts.get(QStringLiteral("menu_exit")), false);
    connect(menubar2->findChild<QAction *>(QStringLiteral("menu_exit")), &QAction::triggered, this,
            review_look::slot(this, QStringLiteral("Error en tancar la finestra: "), &Toplevel4::onExit));

    review_look::name_after(Entry1, Label2);
    review_look::name_after(treelistp, Label1);

    setTabOrder(Entry1, Button1);
    setTabOrder(Button1, treelistp);
    setTabOrder(treelistp, Button2);
    Entry1->setFocus();

    // No size limits: the window starts at 600 x 450 below its menu bar and the frames follow its size.
    resize(600, 450 + menubar2->sizeHint().height());
}

void Toplevel4::carrega_projectes()
{
    std::vector<ProjectRow> projects;
    if (!guarded(QStringLiteral("Error carregant els projectes: "), [&] { projects = read_projects(); })) {
        return;
    }
    std::vector<QString> cells;
    cells.reserve(projects.size() * 2);
    m_names.clear();
    m_names.reserve(projects.size());
    for (const ProjectRow &p : projects) {
        cells.push_back(QString::number(p.id));
        cells.push_back(p.nom.value_or(QString()));
        m_names.push_back(p.nom);
    }
    m_model->setRows(std::move(cells));
    projecte_seleccionat.clear();
    m_selectedName.reset();
}

void Toplevel4::selec_projecte()
{
    Button2->setEnabled(true);
    const std::vector<int> rows = review_look::selected_rows(treelistp);
    // Walking the selected rows top to bottom leaves the lowest one remembered.
    if (rows.empty() || size_t(rows.back()) >= m_names.size()) {
        return;
    }
    const int lowest = rows.back();
    projecte_seleccionat = m_model->cell(lowest, 0);
    m_selectedName = m_names[size_t(lowest)];
}

void Toplevel4::entra_projecte()
{
    const QString nom = Entry1->text();
    if (nom.isEmpty()) {
        return;
    }
    // A failure to store it ends the operation here, at the slot's boundary: the entry keeps the name.
    add_project(nom);
    Entry1->clear();
    notify(QStringLiteral("proj_not_nou_titol"), QStringLiteral("proj_not_nou_text"), nom);
    toplevel1_instance->dades_combobox();
    carrega_projectes();
}

void Toplevel4::elimina_projecte()
{
    if (projecte_seleccionat.isEmpty()) {
        return;
    }
    const QString id = projecte_seleccionat;
    // A failure to delete it ends the operation here, at the slot's boundary, with the list as it was.
    const bool removed = delete_project(id.toLongLong(), m_selectedName);
    std::vector<int> rows = review_look::selected_rows(treelistp);
    if (removed && !rows.empty()) {
        std::reverse(rows.begin(), rows.end());
        for (const int row : rows) {
            m_names.erase(m_names.begin() + row);
            m_model->removeRows(row, 1);
        }
        notify(QStringLiteral("proj_not_del_titol"), QStringLiteral("proj_not_del_text"), id);
    }
    Button2->setEnabled(false);
    toplevel1_instance->dades_combobox();
    carrega_projectes();
}

void Toplevel4::notify(const QString &title_key, const QString &text_key, const QString &projecte)
{
    QString title;
    QString text;
    // A broken text costs the notification only: the change it tells of is made.
    if (!guarded(QStringLiteral("Error a la notificació: "), [&] {
            title = m_texts.get(title_key);
            text = fill(m_texts.get(text_key), {{QStringLiteral("projecte"), projecte}});
        })) {
        return;
    }
    notificacio(title, text);
}

void Toplevel4::notificacio(const QString &titol, const QString &txt, int t)
{
    show_notification(titol, txt, t);
}

void Toplevel4::onExit()
{
    close();
}
