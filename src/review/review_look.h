#pragma once
// What the three review windows share on top of the common look: their window frame, the "File > Exit" menu bar,
// their table views and total boxes, and the application-wide look of themed labels, frames and table views that
// the project list window sets when it first opens.

#include "review/table_model.h"
#include "shell/guard.h"
#include "shell/texts.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

class QLabel;
class QMainWindow;
class QMenuBar;
class QPlainTextEdit;
class QTreeView;
class QWidget;

namespace review_look {

// The themed kinds: a widget carries one as a property and the application style sheet matches on it.
inline constexpr const char *kThemedProperty = "themed";
inline constexpr const char *kThemedLabel = "TLabel";
inline constexpr const char *kThemedFrame = "TFrame";
inline constexpr const char *kThemedTable = "Treeview";

void mark_themed(QWidget *widget, const char *kind);
// The look of the themed kinds, as one style sheet.
QString themed_style_sheet();
// Selects the flat theme and adds the themed look to the application's style sheet. Only the first call does
// anything: the look then stays for every themed widget of every window until the program ends.
void apply_themed_styles();
bool themed_styles_applied();

enum class Modality { Modeless, Modal };

// A window of its own, destroyed when closed (modal: while it is open no other window of the program takes mouse or
// keyboard), with its title, icon, background and the central widget that its sizes refer to; returns the central
// widget.
QWidget *set_up_window(QMainWindow *window, const QString &name, Modality modality);
// A window of exactly 600 x 450 below its menu bar that cannot be resized.
void fix_size(QMainWindow *window);
// A menu bar with one cascade and one entry that closes the window, in Arial or in the default font.
QMenuBar *add_exit_menu(QMainWindow *window, const QString &cascade, const QString &entry, bool arial = true);

// A themed table view over `model`: a heading row, whole rows selected, several at once, rows in Arial 11.
// `widths` are the columns' starting widths; space left over is shared out evenly and follows the view's size.
QTreeView *make_table(QWidget *parent, const QString &name, TableModel *model, const QList<int> &widths);
// The rows selected in a table view, each once, top to bottom.
std::vector<int> selected_rows(const QTreeView *view);
// A total box: a text box that shows one line and takes no typing.
QPlainTextEdit *make_total_box(QWidget *parent, const QString &name);
// Shows `text` in a total box on its one line: a text too wide for the box at the box's own font size is shown
// smaller, down to a size still easy to read, and again whenever the box changes size.
void show_total(QPlainTextEdit *box, const QString &text);

// Gives `widget` the caption shown beside it as its accessible name, so that a screen reader says what it is for;
// with a label as caption the label is also the widget's buddy.
void name_after(QWidget *widget, const QString &caption);
void name_after(QWidget *widget, QLabel *caption);

// What a total box adds after the total when rows were left out of it: a blank and the text `key` with {n} the
// number of rows; nothing when none was.
QString left_out_note(const TextTable &texts, const QString &key, qint64 count);

// A slot that runs one operation of a window inside the failure boundary: a failure of any kind ends that operation
// alone, logged as `line_start` followed by what failed, and never reaches the event loop.
template <typename Window>
auto slot(Window *window, QString line_start, void (Window::*operation)())
{
    return guard(std::move(line_start), [window, operation] { (window->*operation)(); });
}

} // namespace review_look
