/*
 * Sets up the shared hours window for daily totals by handing the base class a reader, the rules
 * for counting and a month lookup. The constructor then lays out the widgets, fills the month box
 * and lists the rows. A month travels as its displayed text, and month_of() turns it back into a
 * number through the same text table that filled the box.
 */
#include "review/gestio_hores_dies.h"

#include "db/db_manager.h"
#include "shell/look.h"
#include "shell/placer.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPixmap>

const QStringList &Toplevel3::month_keys()
{
    // The order matters: month_of() takes a key's index plus one as the month number, so moving or
    // inserting an entry shifts the months.
    static const QStringList keys = {
        QStringLiteral("horesdies_gener"),   QStringLiteral("horesdies_febrer"),   QStringLiteral("horesdies_marc"),
        QStringLiteral("horesdies_abril"),   QStringLiteral("horesdies_maig"),     QStringLiteral("horesdies_juny"),
        QStringLiteral("horesdies_juliol"),  QStringLiteral("horesdies_agost"),    QStringLiteral("horesdies_setembre"),
        QStringLiteral("horesdies_octubre"), QStringLiteral("horesdies_novembre"), QStringLiteral("horesdies_desembre"),
    };
    return keys;
}

Toplevel3::Toplevel3(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts)
    : HoursWindow(parent, main_window, texts,
                  {&read_daily_totals, QStringLiteral("Error carregant les hores per dia: "),
                   [this](const QString &text) { return month_of(text); }},
                  // A day stored several times counts once; the hours of a selection in full, not turned into days.
                  {true, &duration_text, QStringLiteral("horesdies_sense_comptar")},
                  {true, std::nullopt, look::arial(16), QStringLiteral("QPlainTextEdit { background-color: white; }")})
{
    build();
    dades_combobox();
    // The window opens on every row with its total box empty: no total has been asked for yet.
    list_rows();
}

void Toplevel3::build()
{
    Placer *inFrame1 = add_heading_and_choices(QStringLiteral("Toplevel3"), QStringLiteral("horesdies_titol"));
    add_month_box(QStringLiteral("horesdies_mes"), 0.036, 0.145, 0.076);

    logo = new QLabel(Frame1);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setStyleSheet(label_sheet());
    logo->setAlignment(Qt::AlignCenter);
    // Without its picture the window works all the same.
    const QPixmap picture(QStringLiteral("img/icon2024.png"));
    // QPixmap is null when the file can't be loaded. The path is relative, so it is looked up from
    // the process's working directory.
    if (!picture.isNull()) {
        logo->setPixmap(picture);
    }
    inFrame1->place(logo, 0.049, 0.327, 184, 171);

    add_list_and_total({{QStringLiteral("horesdies_taula1"), Column::Shows::Dia, 60},
                        {QStringLiteral("horesdies_taula2"), Column::Shows::Temps, 80}},
                       QStringLiteral("horesdies_calcula"));

    finish({TCombobox2});
}

void Toplevel3::dades_combobox()
{
    QStringList months;
    for (const QString &key : month_keys()) {
        months.append(texts().get(key));
    }
    fill_months(months);
}

std::optional<int> Toplevel3::month_of(const QString &text) const
{
    // The third key, at index 2, gives month 3. If two months shared a text the earlier one would
    // win; an unmatched text gives no number.
    for (int i = 0; i < month_keys().size(); ++i) {
        if (texts().get(month_keys().at(i)) == text) {
            return i + 1;
        }
    }
    return std::nullopt;
}
