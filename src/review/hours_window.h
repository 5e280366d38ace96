#pragma once
// What the two hours windows share: the modal frame with its heading, the choices frame with the month box and
// its caption, the list of hours, the total box with its button, the "File > Exit" menu, the keyboard order and
// the names a screen reader says, and the load that lists the rows read and totals what is listed.

#include "review/hours_data.h"
#include "review/projects_changed.h"
#include "review/table_model.h"
#include "shell/texts.h"

#include <QFont>
#include <QList>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Placer;
class QComboBox;
class QFrame;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

// An hours window: a list of stored hours, filtered by month, and the totals of the selected or the listed rows.
// Modal; reads the database and writes nothing to it.
class HoursWindow : public QMainWindow
{
  public:
    HoursWindow(const HoursWindow &) = delete;
    HoursWindow &operator=(const HoursWindow &) = delete;

    // A choice from the month box's list: filters the list by that month; a text that names no month leaves the
    // filter as it was.
    void select_mes();
    // Reads the rows of the filter again and lists them; the total box then sums them. A load that fails keeps the
    // list and the total box as they were.
    void carrega_dades();
    // Writes the total of the rows selected now.
    void selec_dades();
    // Writes the total of every row listed now.
    void calcula_total_hores();
    void onExit();

    // Kept, never called: this window changes nothing the main window shows.
    ProjectsChanged *toplevel1_instance;
    // The month filter: empty for every month, otherwise "1" to "12".
    QString mesSeleccionat;

    QLabel *Label1 = nullptr; // the window's heading
    QFrame *Frame1 = nullptr; // the choices: the month box with its caption, and what else the window offers
    QLabel *Label3 = nullptr; // the caption of the month box
    QComboBox *TCombobox2 = nullptr;
    QFrame *Frame2 = nullptr; // the list, the total box and its button
    QTreeView *treelist = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QPushButton *total_button = nullptr;
    QMenuBar *menubar2 = nullptr;

    TableModel *model() const { return m_model; }
    // The rows listed now, in list order.
    const ListedRows &listed() const { return *m_rows; }

  protected:
    // Where a window's rows come from.
    struct Source {
        // The rows of a month filter ("" for every month); throws on a failure.
        std::function<ListedRows(const QString &mes)> read;
        // What the log line of a failed load starts with.
        QString load_failed;
        // The month number ("1" to "12") a text of the month box names; none when it names no month.
        std::function<std::optional<int>(const QString &text)> month_of;
    };
    // How a window adds up its rows.
    struct Counting {
        // Each day once, with its largest stored total (a day's running total is stored at every Stop), or every
        // row as it is (sessions).
        bool days_once = false;
        // How the selection total writes its sum.
        QString (*selection_text)(qint64 seconds) = nullptr;
        // The note of how many rows a total left out ({n}).
        QString left_out_key;
    };
    // How a window looks where the two differ.
    struct Look {
        // The captions' text turns grey while they are disabled.
        bool grey_when_disabled = false;
        // The font of the captions and boxes of the choices; none for the default font.
        std::optional<QFont> choice_font;
        // The total box's font and style sheet, and whether its lines wrap at word boundaries.
        QFont total_font;
        QString total_sheet;
        bool total_wraps = false;
    };
    // One column of the list: its heading's text key, what it shows and its starting width.
    struct Column {
        enum class Shows { Dia, Projecte, Temps };
        QString heading_key;
        Shows shows;
        int width;
    };

    // The building steps below are taken in this order, each window adding its own widgets between them.
    HoursWindow(QWidget *parent, ProjectsChanged *main_window, const TextTable &texts, Source source, Counting counting,
                Look window_look);

    // The modal window named `name` with its heading and the choices frame; returns the placer inside that frame.
    Placer *add_heading_and_choices(const QString &name, const QString &heading_key);
    // A caption in the choices frame, `width` px wide, at `rely`.
    QLabel *add_caption(const QString &name, const QString &key, double rely, int width);
    // A combo box in the choices frame, as wide as the frame's captions run, at `rely` and `relh`.
    QComboBox *add_choice_box(const QString &name, double rely, double relh);
    // The month box (its caption `caption_key` above it): typed text never joins its list, and a choice from the
    // list runs `select_mes`.
    void add_month_box(const QString &caption_key, double caption_rely, double rely, double relh);
    // Puts `months` into the month box, none of them chosen.
    void fill_months(const QStringList &months);
    // The list frame: the list with `columns`, the total box and the total button (`button_key`); then the menu.
    void add_list_and_total(const QList<Column> &columns, const QString &button_key);
    // The keyboard goes through `choices`, then the list, the total button and the total box; it starts on the
    // first choice. Names the month box, the list and the total box after their captions, and fixes the size.
    void finish(const QList<QWidget *> &choices);

    // Reads the rows of the filter and lists them, leaving the total box as it is; false, with the list as it was,
    // when they cannot be read (logged).
    bool list_rows();

    const TextTable &texts() const { return m_texts; }
    const QString &label_sheet() const { return m_label_sheet; }

  private:
    TextTable m_texts;
    Source m_source;
    Counting m_counting;
    Look m_look;
    QString m_label_sheet;
    QList<Column::Shows> m_shows;
    TableModel *m_model = nullptr;
    // The rows listed, shared with the table that shows them.
    std::shared_ptr<const ListedRows> m_rows = std::make_shared<const ListedRows>();
};
