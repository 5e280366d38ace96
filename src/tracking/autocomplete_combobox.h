#pragma once
// The project selector: a read-only combo box with type-ahead. Each key press narrows the drop-down list to the
// names that begin with everything typed since the selector last gained the focus; key releases are handed to the
// owner (the main window steps through the projects by initial letter).
//
// The selector keeps the text it shows itself: a read-only selector may show a name that is not (or no longer) in
// its list, so the shown text is not tied to the current item. A choice from the drop-down list sets it before the
// base class's activated/textActivated signals reach anybody else; the type-ahead sets it without a choice. Read it
// with text(), not QComboBox::currentText(). Its accessible name is always the text shown.

#include <QAbstractItemView>
#include <QComboBox>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QKeyEvent;

class AutocompleteCombobox : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutocompleteCombobox)

  public:
    explicit AutocompleteCombobox(QWidget *parent = nullptr, const QStringList &values = {});

    // Replaces the list offered and the full list the filter works on; keeps the buffer and the shown text.
    void set_values(const QStringList &values);
    void _reset_buffer();
    void _on_keypress(const QKeyEvent *event);

    // The text shown, which a read-only selector may hold even when it is not in the list.
    QString text() const;
    // Shows `text` without making a choice (no activated/textActivated).
    void setText(const QString &text);
    void showPopup() override;

    // Called with every key release on the selector or its open drop-down list, after the selector's own handling.
    std::function<void(const QKeyEvent *)> on_key_release;
    // Called with every key press the selector or its open list sees before anything else, Escape on the closed
    // selector among them; Escape in the open list only closes the list and is not handed on.
    std::function<void(const QKeyEvent *)> on_key_press;
    // Called when the selector gains the keyboard focus anew, not back from a popup (its own list, a menu).
    std::function<void()> on_focus_in;

    QStringList _all_values;
    QString _buffer;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    // Offers the press to the owner, then to the type-ahead; true when the type-ahead took the key (the base class
    // must then not see it). Sets `gone` when the owner destroyed the selector meanwhile.
    bool handle_press(QKeyEvent *event, bool &gone);
    // Replaces the items offered; the shown text stays, and the current item follows it when it is in the list.
    void set_items(const QStringList &items);
    void sync_current_item();
    // Gives assistive technology the name shown as the accessible name.
    void announce_text();

    QString m_text;
    // The open list, once it has been made and its keys come here.
    QPointer<QAbstractItemView> m_list;
};

// The stepping choice of a released key: among `names` that begin (ignoring case) with the letter `key_text` (the
// released key's character), the one after `index`, advancing `index` modulo their number. No value, and `index`
// unchanged, when `key_text` is not a single letter or no name begins with it.
std::optional<QString> next_by_initial(const QStringList &names, int &index, const QString &key_text);
