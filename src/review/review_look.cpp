/*
 * Builds the windows, tables and total boxes that the review windows share, and adds one themed
 * style sheet to the application. A window goes through set_up_window first, because fix_size
 * works on the central widget made there. Tables and total boxes each get a small event filter
 * object, owned by the view or box it watches, which reacts to size changes for as long as that
 * widget lives. Marked widgets get their colours from the application's style sheet through a
 * property. The only state shared across windows is the flag saying that this sheet has been
 * added.
 */
#include "review/review_look.h"

#include "shell/ico_icon.h"
#include "shell/look.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace review_look {

namespace {

// Goes from false to true once and is never reset, so the themed sheet is appended to the
// application's sheet a single time.
bool g_applied = false;

// Shares the space a table view has beyond its columns' starting widths evenly among them, whenever the view's
// size changes; the user may still drag a column wider between resizes.
class ColumnFitter : public QObject
{
  public:
    ColumnFitter(QTreeView *view, QList<int> widths)
        : QObject(view)
        , m_view(view)
        , m_viewport(view->viewport())
        , m_widths(std::move(widths))
    {
        // The viewport is watched rather than the view because the columns share its width, which
        // also changes when a vertical scroll bar comes or goes.
        m_viewport->installEventFilter(this);
        fit();
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport is compared by its address alone: while the view is being destroyed it is no longer a view.
        if (watched == m_viewport && event->type() == QEvent::Resize) {
            fit();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void fit()
    {
        // Without widths there is no column to share among, and the division by the count below
        // would be by zero.
        if (m_widths.isEmpty()) {
            return;
        }
        int sum = 0;
        for (const int w : m_widths) {
            sum += w;
        }
        // With widths 100, 200 and 100 in a viewport of 611, 211 are spare: each column gains 70
        // and the last one 1 more, giving 170, 270 and 171. In a viewport narrower than the sum
        // the spare is 0 and the columns keep their starting widths.
        const int spare = qMax(0, m_view->viewport()->width() - sum);
        const int count = int(m_widths.size());
        for (int i = 0; i < count; ++i) {
            // The last column also takes what the even shares leave over.
            const int share = spare / count + (i == count - 1 ? spare % count : 0);
            m_view->header()->resizeSection(i, m_widths.at(i) + share);
        }
    }

    QTreeView *m_view;
    QObject *m_viewport;
    QList<int> m_widths;
};

// The total box's own font size, taken when its text is first fitted (the window sets the font after making it).
const char *const kTotalSize = "veltrumTotalPointSize";
constexpr double kSmallestTotalSize = 8;

// Each fit starts again from the recorded own size, not from the present one, so a text that was
// shrunk grows back when a shorter one follows.
void fit_total(QPlainTextEdit *box)
{
    bool known = false;
    double own = box->property(kTotalSize).toDouble(&known);
    // A font set in pixels reports a point size of -1. That value is stored but never accepted as
    // known, so the next call reads the font again.
    if (!known || own <= 0) {
        own = box->font().pointSizeF();
        box->setProperty(kTotalSize, own);
    }
    // Before the box has its size there is nothing to fit to; its first resize fits it.
    const double room = box->viewport()->width() - 2 * box->document()->documentMargin() - 1;
    if (room <= 0 || own <= 0) {
        return;
    }
    const QString text = box->toPlainText();
    QFont font = box->font();
    double size = own;
    // Goes down a point at a time and stops at the floor: 10.5 becomes 9.5, 8.5 and then 8, not
    // 7.5. An own size of 8 or less is left as it is, even if the text is too wide.
    for (font.setPointSizeF(size); size > kSmallestTotalSize && QFontMetricsF(font).horizontalAdvance(text) > room;
         font.setPointSizeF(size)) {
        size = std::max(kSmallestTotalSize, size - 1);
    }
    if (font.pointSizeF() != box->font().pointSizeF()) {
        box->setFont(font);
    }
}

// Fits a total box's text again when the box changes size.
class TotalFitter : public QObject
{
  public:
    explicit TotalFitter(QPlainTextEdit *box)
        : QObject(box)
        , m_box(box)
    {
        box->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Until show_total has recorded a size, a resize is ignored; otherwise the font could be
        // recorded before the window has set it.
        if (watched == m_box && event->type() == QEvent::Resize && m_box->property(kTotalSize).isValid()) {
            fit_total(m_box);
        }
        return false;
    }

  private:
    QPlainTextEdit *m_box;
};

} // namespace

// Mark a widget before it is first shown: a style sheet does not look at a property again when it
// changes later, and nothing here makes it do so.
void mark_themed(QWidget *widget, const char *kind)
{
    widget->setProperty(kThemedProperty, QString::fromLatin1(kind));
}

QString themed_style_sheet()
{
    const QString bg = QLatin1String(look::kBackgroundName);
    const QString fg = QLatin1String(look::kAccentName);
    const QString field = QLatin1String(look::kDarkFieldName);
    // Each rule asks for both the widget class and the property value, so a kind put on a widget
    // of another class has no effect.
    return QStringLiteral("QLabel[themed=\"TLabel\"] { background-color: %1; color: %2; }\n"
                          "QFrame[themed=\"TFrame\"] { background-color: %1; }\n"
                          "QTreeView[themed=\"Treeview\"] { background-color: %3; color: %2; }\n"
                          "QTreeView[themed=\"Treeview\"] QHeaderView { background-color: %1; }\n"
                          "QTreeView[themed=\"Treeview\"] QHeaderView::section { font-family: \"Arial\"; "
                          "font-size: 11pt; font-weight: bold; background-color: %1; color: %2; "
                          "border: 1px solid %4; padding: 2px 4px; }\n")
        .arg(bg, fg, field, QLatin1String(colours::kBorder));
}

void apply_themed_styles()
{
    if (g_applied) {
        return;
    }
    g_applied = true;
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        look::use_flat_theme(*qApp);
    }
    // The present sheet is read after the theme step and extended, so rules already set on the
    // application stay in force.
    qApp->setStyleSheet(qApp->styleSheet() + themed_style_sheet());
}

bool themed_styles_applied()
{
    return g_applied;
}

// The window must be created with new, since closing it deletes it, and pointers to it or its
// children are invalid afterwards. Call this before showing the window, because a change of
// modality does not affect a visible one.
QWidget *set_up_window(QMainWindow *window, const QString &name, Modality modality)
{
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (modality == Modality::Modal) {
        window->setWindowModality(Qt::ApplicationModal);
    }
    window->setObjectName(name);
    window->setWindowTitle(look::kTitle);
    const QIcon icon = icon_from_ico(QStringLiteral("img/veltrum.ico"));
    if (!icon.isNull()) {
        window->setWindowIcon(icon);
    }
    auto *central = new QWidget(window);
    central->setObjectName(QStringLiteral("central"));
    window->setCentralWidget(central);
    // The name becomes part of a selector, so it has to be a valid style sheet identifier.
    // Selecting by object name keeps the background from spreading to the other child widgets.
    window->setStyleSheet(QStringLiteral("QMainWindow#%1, QWidget#central { background-color: %2; }")
                              .arg(name, QLatin1String(look::kBackgroundName)));
    look::fill_background(window);
    return central;
}

void fix_size(QMainWindow *window)
{
    window->centralWidget()->setFixedSize(600, 450);
    window->setMinimumSize(120, 1);
    window->setMaximumSize(1370, 729);
    // The layout now holds the window at its size hint, which is the fixed central widget plus the
    // menu bar's height.
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QMenuBar *add_exit_menu(QMainWindow *window, const QString &cascade, const QString &entry, bool arial)
{
    auto *bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("menubar2"));
    QString taken;
    auto *menu = new QMenu(look::mnemonic(cascade, taken), bar);
    menu->setObjectName(QStringLiteral("filemenu"));
    if (arial) {
        bar->setFont(look::arial(10));
        menu->setFont(look::arial(10));
    }
    bar->addMenu(menu);
    // A separate string from the cascade's, so the entry's mnemonic is chosen without regard to
    // the one in the bar.
    QString entryTaken;
    auto *exit = new QAction(look::mnemonic(entry, entryTaken), menu);
    exit->setObjectName(QStringLiteral("menu_exit"));
    menu->addAction(exit);
    window->setMenuBar(bar);
    return bar;
}

QTreeView *make_table(QWidget *parent, const QString &name, TableModel *model, const QList<int> &widths)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(name);
    mark_themed(view, kThemedTable);
    view->setFont(look::arial(11));
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // Every row has the same height: the view then never measures rows it does not show.
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The model must be set before the fitter is made: the fitter sizes the header's sections at
    // once, and they exist only with a model. The view does not take ownership of the model.
    view->setModel(model);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    view->header()->setDefaultAlignment(Qt::AlignCenter);
    new ColumnFitter(view, widths);
    return view;
}

// The view needs its model set, since its selection model comes with it. Rows are marked first and
// collected in a second pass, so the order in which they were selected does not matter: ranges 5
// to 7 and 2 to 3 give 2, 3, 5, 6, 7.
std::vector<int> selected_rows(const QTreeView *view)
{
    const int count = view->model() ? view->model()->rowCount() : 0;
    std::vector<char> marked(size_t(qMax(count, 0)), 0);
    for (const QItemSelectionRange &range : view->selectionModel()->selection()) {
        for (int row = qMax(range.top(), 0); row <= range.bottom() && row < count; ++row) {
            marked[size_t(row)] = 1;
        }
    }
    std::vector<int> rows;
    for (int row = 0; row < count; ++row) {
        if (marked[size_t(row)]) {
            rows.push_back(row);
        }
    }
    return rows;
}

QPlainTextEdit *make_total_box(QWidget *parent, const QString &name)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    // Tab moves on to the next widget instead of being kept by the text box.
    box->setTabChangesFocus(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new TotalFitter(box);
    return box;
}

void show_total(QPlainTextEdit *box, const QString &text)
{
    // The text goes in first because the fit measures what the box holds.
    box->setPlainText(text);
    fit_total(box);
}

// The doubled marker is set aside as a control character while single ones are removed: "R&&D
// &hours" ends as "R&D hours".
void name_after(QWidget *widget, const QString &caption)
{
    QString name = caption;
    // A mnemonic's marker is not part of what the caption says.
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    name.remove(QLatin1Char('&'));
    name.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    widget->setAccessibleName(name.trimmed());
}

void name_after(QWidget *widget, QLabel *caption)
{
    caption->setBuddy(widget);
    // The caption is read once, so a label whose text changes later needs another call.
    name_after(widget, caption->text());
}

QString left_out_note(const TextTable &texts, const QString &key, qint64 count)
{
    if (count <= 0) {
        return {};
    }
    // The leading blank lets the note be appended directly to the total's text.
    return QLatin1Char(' ') + fill(texts.get(key), {{QStringLiteral("n"), QString::number(count)}});
}

} // namespace review_look
