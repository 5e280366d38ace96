#pragma once
// The project list window: lists the projects with their ids, adds one by name and deletes the selected one,
// asking the main window to reload its project selector after each change. Not modal; several may be open.

#include "review/projects_changed.h"
#include "review/table_model.h"
#include "shell/texts.h"

#include <QMainWindow>

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTreeView;

// Toplevel4: the project list window (Management > Projects): add and delete projects.
class Toplevel4 : public QMainWindow
{
  public:
    // Builds the window with the project list's own text table and loads the list. Throws TextError when a text
    // the widgets need is missing from the table.
    Toplevel4(QWidget *parent, ProjectsChanged *main_window);
    Toplevel4(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts);
    Toplevel4(const Toplevel4 &) = delete;
    Toplevel4 &operator=(const Toplevel4 &) = delete;

    void carrega_projectes();
    void selec_projecte();
    // Store the typed name and delete the remembered project; a database failure throws, with nothing changed, and
    // the boundary of the button or key that ran them logs it.
    void entra_projecte();
    void elimina_projecte();
    void notificacio(const QString &titol, const QString &txt, int t = 5);
    void onExit();

    ProjectsChanged *toplevel1_instance;
    // The id of the project to delete, as listed; empty when none is remembered.
    QString projecte_seleccionat;

    QLabel *Label1 = nullptr; // the window's heading
    QFrame *Frame1 = nullptr; // a new project: Label2, the name field and the add button
    QLabel *Label2 = nullptr;
    QLineEdit *Entry1 = nullptr;
    QPushButton *Button1 = nullptr;
    QFrame *Frame2 = nullptr;
    QTreeView *treelistp = nullptr;
    QPushButton *Button2 = nullptr;
    QMenuBar *menubar2 = nullptr;

    TableModel *model() const { return m_model; }

  private:
    void build();
    // The notification of a change; a text the table lacks or cannot fill costs the notification only.
    void notify(const QString &title_key, const QString &text_key, const QString &projecte);

    TextTable m_texts;
    TableModel *m_model = nullptr;
    // The name listed beside the remembered id: a delete removes the row only while it still has both.
    std::optional<QString> m_selectedName;
    // The listed names by row; none for a NULL name.
    std::vector<std::optional<QString>> m_names;
};
