#pragma once
// The daily hours window: lists the stored daily totals, all of them or one month's, and totals the selected or
// the listed rows. Modal; reads the database and writes nothing.

#include "review/hours_window.h"
#include "shell/startup.h"

// Toplevel3: the daily hours window (Management > Daily hours): the day totals of a month and their sum. The
// heading, the month box, the list and its totals, `mesSeleccionat`, `select_mes`, `carrega_dades`, `selec_dades`,
// `calcula_total_hores` and `onExit` are those of every hours window.
class Toplevel3 : public HoursWindow
{
  public:
    // Builds the window with its text table (the daily hours window's own unless given) and lists every row.
    // Throws TextError when a text the widgets need is missing from the table.
    Toplevel3(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts = startup_texts().horesdies);

    void dades_combobox();

    QLabel *logo = nullptr;

    // The month texts in list order, January first, and the month number each stands for.
    static const QStringList &month_keys();

  private:
    void build();
    std::optional<int> month_of(const QString &text) const;
};
