#pragma once
// What the hours windows' tests share: choosing from a combo box's list as the user does, selecting rows, and
// reading the colours a table view paints.

#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QTreeView>

namespace review_test {

// Opens the combo box's list, moves to the entry and takes it with Return, as a choice from the list.
inline bool choose(QComboBox *combo, const QString &text)
{
    const int row = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row < 0) {
        qWarning("no entry %s", qPrintable(text));
        return false;
    }
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); })) {
        qWarning("the list did not open");
        return false;
    }
    list->setCurrentIndex(list->model()->index(row, combo->modelColumn()));
    QTest::keyClick(list, Qt::Key_Return);
    return QTest::qWaitFor([list] { return !list->isVisible(); });
}

// Types into an editable combo box's entry and presses Return.
inline void type_into(QComboBox *combo, const QString &text)
{
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
}

// Whether a total box shows its whole text on its one line.
inline bool shown_whole(const QPlainTextEdit *box)
{
    const double room = box->viewport()->width() - 2 * box->document()->documentMargin();
    return room > 0 && QFontMetricsF(box->font()).horizontalAdvance(box->toPlainText()) <= room;
}

inline void click_row(QTreeView *view, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// The colour of the table's field below its rows (the corner farthest from the heading).
inline QColor field_colour(QTreeView *view)
{
    const QImage image = view->viewport()->grab().toImage();
    return image.pixelColor(image.width() - 4, image.height() - 4);
}

// How many pixels of the rows' area are painted exactly in `colour`.
inline int pixels_of(QWidget *widget, const QColor &colour)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                ++count;
            }
        }
    }
    return count;
}

// The colour of the heading row beside its first caption.
inline QColor heading_colour(QTreeView *view)
{
    const QImage image = view->header()->grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

} // namespace review_test
