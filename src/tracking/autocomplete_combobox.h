#pragma once
// The project selector: a read-only combo box with type-ahead. Each key press narrows the drop-down list to the
// names that begin with everything typed since the selector last gained the focus; key releases are handed to the
// owner (the main window steps through the projects by initial letter).

#include <QComboBox>
#include <QStringList>

#include <functional>
#include <optional>

class QKeyEvent;

class AutocompleteCombobox : public QComboBox
{
public:
    explicit AutocompleteCombobox(QWidget *parent = nullptr, const QStringList &values = {});

    // Replaces the list offered and the full list the filter works on; keeps the buffer and the shown text.
    void set_values(const QStringList &values);
    void _reset_buffer();
    void _on_keypress(const QKeyEvent *event);

    // The text shown, which a read-only selector may hold even when it is not in the list.
    QString text() const;
    void setText(const QString &text);

    // Called with every key release on the selector or its open drop-down list, after the selector's own handling.
    std::function<void(const QKeyEvent *)> on_key_release;
    // Called with every key press the selector or its open list sees before anything else (Escape among them).
    std::function<void(const QKeyEvent *)> on_key_press;

    QStringList _all_values;
    QString _buffer;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};

// The stepping choice of a released key: among `names` that begin (ignoring case) with the letter `key_text` (the
// released key's character), the one after `index`, advancing `index` modulo their number. No value, and `index`
// unchanged, when `key_text` is not a single letter or no name begins with it.
std::optional<QString> next_by_initial(const QStringList &names, int &index, const QString &key_text);
