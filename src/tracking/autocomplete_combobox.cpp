#include "tracking/autocomplete_combobox.h"

#include "shell/guard.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// Keys the type-ahead leaves alone: the list's own navigation and the keys that close or leave it.
bool is_navigation_key(int key)
{
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Tab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

// The single printable character a key produced, if it produced exactly one. A space counts; control characters
// (Return's "\r", Ctrl+A's "\x01", Delete's "\x7f") and keys without a character (Shift, F1) do not.
std::optional<QString> printable_character(const QString &text)
{
    const QList<uint> codes = text.toUcs4();
    if (codes.size() != 1 || !QChar::isPrint(codes.front())) {
        return std::nullopt;
    }
    return text;
}

// Whether the type-ahead consumes the key press, so that the base class's own keyboard search (which would make a
// choice) never sees it.
bool is_type_ahead_key(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace) {
        return true;
    }
    return !is_navigation_key(event->key()) && printable_character(event->text()).has_value();
}

QStringList names_beginning_with(const QStringList &names, const QString &lower_prefix)
{
    QStringList found;
    for (const QString &name : names) {
        if (name.toLower().startsWith(lower_prefix)) {
            found.append(name);
        }
    }
    return found;
}

// Removes the last character, keeping a surrogate pair whole.
void chop_last_character(QString &text)
{
    if (text.isEmpty()) {
        return;
    }
    const qsizetype n = text.size();
    if (n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate()) {
        text.chop(2);
    } else {
        text.chop(1);
    }
}

} // namespace

AutocompleteCombobox::AutocompleteCombobox(QWidget *parent, const QStringList &values)
    : QComboBox(parent)
    , _all_values(values)
{
    setEditable(false);
    addItems(_all_values);
    // A fresh selector shows nothing until a name is chosen or typed.
    setCurrentIndex(-1);

    // Connected before anybody else can connect: a choice from the list updates the shown text before the base
    // class's activated and textActivated signals (emitted in that order) reach the owner.
    connect(this, &QComboBox::activated, this, [this](int index) {
        guarded(QStringLiteral("Error mostrant el projecte triat: "), [&] {
            if (index >= 0) {
                m_text = itemText(index);
                announce_text();
                update();
            }
        });
    });
}

void AutocompleteCombobox::showPopup()
{
    // The open list takes the keyboard; its key events go to the same handlers as the selector's own. The list is
    // made at its first opening, not with the selector: the main window's first frame does not wait for it.
    if (QAbstractItemView *list = view(); list != m_list) {
        list->installEventFilter(this);
        m_list = list;
    }
    QComboBox::showPopup();
}

void AutocompleteCombobox::set_values(const QStringList &values)
{
    _all_values = values;
    set_items(_all_values);
}

void AutocompleteCombobox::_reset_buffer()
{
    _buffer.clear();
}

void AutocompleteCombobox::_on_keypress(const QKeyEvent *event)
{
    // A disabled selector (a session is running, or the list is being reloaded) must not move the project.
    if (!isEnabled()) {
        return;
    }

    if (event->key() == Qt::Key_Backspace) {
        chop_last_character(_buffer);
    } else if (is_navigation_key(event->key())) {
        return;
    } else {
        const std::optional<QString> typed = printable_character(event->text());
        if (!typed) {
            return;
        }
        _buffer += typed->toLower();
    }

    const QStringList found = names_beginning_with(_all_values, _buffer);
    if (found.isEmpty() && !_buffer.isEmpty()) {
        // Nothing begins with what was typed: list and text stay, the character stays in the buffer.
        return;
    }

    set_items(found.isEmpty() ? _all_values : found);
    if (!found.isEmpty()) {
        setText(found.front());
    }
    // Also re-lays out a list that is already open, so that it shows the new items. (The base class shows no list
    // at all while it has no items.)
    showPopup();
}

QString AutocompleteCombobox::text() const
{
    return m_text;
}

void AutocompleteCombobox::setText(const QString &text)
{
    m_text = text;
    sync_current_item();
    announce_text();
    update();
}

void AutocompleteCombobox::announce_text()
{
    // The base class names a read-only combo box after its current item, and a shown name outside the list leaves
    // no current item: the accessible name, which assistive technology falls back to, carries the name shown.
    // Setting it announces the change.
    if (accessibleName() != m_text) {
        setAccessibleName(m_text);
    }
}

bool AutocompleteCombobox::handle_press(QKeyEvent *event, bool &gone)
{
    gone = false;
    if (!isEnabled()) {
        return false;
    }
    const QPointer<AutocompleteCombobox> self(this);
    if (on_key_press) {
        on_key_press(event);
        if (!self) {
            gone = true;
            return true;
        }
    }
    if (!is_type_ahead_key(event)) {
        return false;
    }
    _on_keypress(event);
    return true;
}

bool AutocompleteCombobox::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_list || watched != m_list || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) {
        return QComboBox::eventFilter(watched, event);
    }
    auto *key_event = static_cast<QKeyEvent *>(event);

    if (event->type() == QEvent::KeyPress) {
        // Escape in the open list closes the list, as in any combo box, and does nothing more.
        if (key_event->key() == Qt::Key_Escape) {
            return false;
        }
        bool gone = false;
        const bool taken = handle_press(key_event, gone);
        if (gone) {
            return true;
        }
        if (taken) {
            key_event->accept();
            return true;
        }
        // Up, Down, Return, Escape and the rest work the open list as usual.
        return false;
    }

    // The open list does nothing of its own with a release; the owner gets it as from the closed selector.
    if (isEnabled() && on_key_release) {
        const QPointer<QObject> self(this);
        on_key_release(key_event);
        if (!self) {
            return true;
        }
    }
    return false;
}

void AutocompleteCombobox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // The focus coming back when the drop-down list closes is not a new focus: what was typed with the list open
    // still counts.
    if (event->reason() != Qt::PopupFocusReason) {
        _reset_buffer();
        if (on_focus_in) {
            on_focus_in();
        }
    }
}

void AutocompleteCombobox::keyPressEvent(QKeyEvent *event)
{
    bool gone = false;
    const bool taken = handle_press(event, gone);
    if (gone) {
        return;
    }
    if (taken) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void AutocompleteCombobox::keyReleaseEvent(QKeyEvent *event)
{
    QComboBox::keyReleaseEvent(event);
    if (isEnabled() && on_key_release) {
        on_key_release(event);
    }
}

void AutocompleteCombobox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));

    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = m_text;
    if (currentIndex() < 0 || itemText(currentIndex()) != m_text) {
        option.currentIcon = QIcon();
    }
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void AutocompleteCombobox::set_items(const QStringList &items)
{
    // Neither clear() nor addItems() makes a choice, so the shown text is untouched; only the current item moves.
    clear();
    addItems(items);
    sync_current_item();
}

void AutocompleteCombobox::sync_current_item()
{
    // The current item follows the shown text, so that the open list highlights it and Return or Up/Down start
    // from it. A text that is not in the list leaves no current item.
    const int row = m_text.isEmpty() ? -1 : findText(m_text);
    setCurrentIndex(row);
    // An open list takes its highlight from the current item only when it opens; move it along, so that Return
    // chooses the name shown. A name not in the list leaves the list's own highlight.
    if (row >= 0 && view()->isVisible()) {
        view()->setCurrentIndex(model()->index(row, modelColumn(), rootModelIndex()));
    }
}

std::optional<QString> next_by_initial(const QStringList &names, int &index, const QString &key_text)
{
    const QList<uint> codes = key_text.toUcs4();
    if (codes.size() != 1 || !QChar::isLetter(codes.front())) {
        return std::nullopt;
    }
    const QStringList found = names_beginning_with(names, key_text.toLower());
    if (found.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype count = found.size();
    index = int(((index + 1) % count + count) % count);
    return found.at(index);
}
