// The project selector's type-ahead, driven with key events as the user types them: presses and releases go to the
// selector, or to its drop-down list while that is open. The owner's stepping choice is played by the test the way
// the main window does it: next_by_initial over the full list, then the shown text.

#include "tracking/autocomplete_combobox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

struct Key {
    Qt::Key code;
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// A key by the name used in the tables: a single character is typed as that character (upper case with Shift).
Key key_named(const QString &name)
{
    if (name == QLatin1String("Backspace")) {
        return {Qt::Key_Backspace, QStringLiteral("\b")};
    }
    if (name == QLatin1String("Escape")) {
        return {Qt::Key_Escape, QStringLiteral("\x1b")};
    }
    if (name == QLatin1String("Return")) {
        return {Qt::Key_Return, QStringLiteral("\r")};
    }
    if (name == QLatin1String("Down")) {
        return {Qt::Key_Down, QString()};
    }
    if (name == QLatin1String("Left")) {
        return {Qt::Key_Left, QString()};
    }
    if (name == QLatin1String("Right")) {
        return {Qt::Key_Right, QString()};
    }
    if (name == QLatin1String("Space")) {
        return {Qt::Key_Space, QStringLiteral(" ")};
    }
    if (name == QLatin1String("Shift")) {
        return {Qt::Key_Shift, QString(), Qt::ShiftModifier};
    }
    if (name == QLatin1String("F2")) {
        return {Qt::Key_F2, QString()};
    }
    if (name == QLatin1String("Ctrl+A")) {
        return {Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier};
    }
    Q_ASSERT(name.size() == 1);
    const QChar c = name.front();
    return {Qt::Key(c.toUpper().unicode()), name, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier};
}

// The selector's name as assistive technology reads it.
QString accessible_name(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("(no accessible interface)");
}

} // namespace

class TestAutocompleteCombobox : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void workedTable_data();
    void workedTable();
    void typing_data();
    void typing();
    void nextByInitial_data();
    void nextByInitial();
    void typingWhileListOpen();
    void returnChoosesTheShownName_data();
    void returnChoosesTheShownName();
    void listChoiceSetsTextBeforeOthersHear();
    void disabledSelectorIgnoresKeys();
    void focusInResetsBuffer();
    void setValuesKeepsTextAndBuffer_data();
    void setValuesKeepsTextAndBuffer();
    void accessibleNameIsTheShownName_data();
    void accessibleNameIsTheShownName();

  private:
    // Builds a shown, active window holding a selector with `names` (as after a list load) and a line edit.
    void build(const QStringList &names);
    QWidget *receiver() const;
    void press(const QString &name);
    void release(const QString &name);
    void type(const QString &name);
    void typeAll(const QStringList &names);
    QStringList items() const;
    bool listOpen() const;

    std::unique_ptr<QWidget> window;
    AutocompleteCombobox *combo = nullptr;
    QLineEdit *other = nullptr;
    QStringList names;    // the owner's copy of the list
    int index = 0;        // the owner's stepping position
    QStringList chosen;   // the owner's stepping choices, in order
    QStringList offered;  // the key presses offered to the owner, by their text
    QStringList released; // the key releases handed to the owner, by their text
};

void TestAutocompleteCombobox::init()
{
    index = 0;
    chosen.clear();
    offered.clear();
    released.clear();
}

void TestAutocompleteCombobox::cleanup()
{
    window.reset();
    combo = nullptr;
    other = nullptr;
}

void TestAutocompleteCombobox::build(const QStringList &list)
{
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    combo = new AutocompleteCombobox(window.get());
    other = new QLineEdit(window.get());
    layout->addWidget(combo);
    layout->addWidget(other);
    window->resize(300, 120);

    names = list;
    combo->set_values(names);
    combo->on_key_press = [this](const QKeyEvent *event) { offered.append(event->text()); };
    combo->on_key_release = [this](const QKeyEvent *event) {
        released.append(event->text());
        if (const std::optional<QString> name = next_by_initial(names, index, event->text())) {
            combo->setText(*name);
            chosen.append(*name);
        }
    };

    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    combo->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(combo->hasFocus());
}

QWidget *TestAutocompleteCombobox::receiver() const
{
    // The open list has the keyboard.
    return listOpen() ? static_cast<QWidget *>(combo->view()) : static_cast<QWidget *>(combo);
}

void TestAutocompleteCombobox::press(const QString &name)
{
    const Key key = key_named(name);
    QTest::sendKeyEvent(QTest::Press, receiver(), key.code, key.text, key.modifiers);
}

void TestAutocompleteCombobox::release(const QString &name)
{
    const Key key = key_named(name);
    QTest::sendKeyEvent(QTest::Release, receiver(), key.code, key.text, key.modifiers);
}

void TestAutocompleteCombobox::type(const QString &name)
{
    press(name);
    release(name);
}

void TestAutocompleteCombobox::typeAll(const QStringList &keys)
{
    for (const QString &key : keys) {
        type(key);
    }
}

QStringList TestAutocompleteCombobox::items() const
{
    QStringList result;
    for (int i = 0; i < combo->count(); ++i) {
        result.append(combo->itemText(i));
    }
    return result;
}

bool TestAutocompleteCombobox::listOpen() const
{
    return combo->view()->isVisible();
}

// One keystroke at a time through Alba, Alfa, Beta, Bosc, Cel just after a list load: each row types the earlier
// keys, then checks the state between the press and the release of its own key, and after the release.
void TestAutocompleteCombobox::workedTable_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("textAfterPress");
    QTest::addColumn<QString>("textAfterRelease");
    QTest::addColumn<QStringList>("choice");
    QTest::addColumn<int>("indexAfterRelease");

    const QStringList a_names{"Alba", "Alfa"};
    QTest::newRow("a") << QStringList{} << "a"
                       << "a" << a_names << "Alba"
                       << "Alfa" << QStringList{"Alfa"} << 1;
    QTest::newRow("a again, no name begins with aa") << QStringList{"a"} << "a"
                                                     << "aa" << a_names << "Alfa"
                                                     << "Alba" << QStringList{"Alba"} << 0;
    QTest::newRow("b") << QStringList{"a", "a"} << "b"
                       << "aab" << a_names << "Alba"
                       << "Bosc" << QStringList{"Bosc"} << 1;
    QTest::newRow("c") << QStringList{"a", "a", "b"} << "c"
                       << "aabc" << a_names << "Bosc"
                       << "Cel" << QStringList{"Cel"} << 0;
    QTest::newRow("first Backspace") << QStringList{"a", "a", "b", "c"} << "Backspace"
                                     << "aab" << a_names << "Cel"
                                     << "Cel" << QStringList{} << 0;
    QTest::newRow("second Backspace") << QStringList{"a", "a", "b", "c", "Backspace"} << "Backspace"
                                      << "aa" << a_names << "Cel"
                                      << "Cel" << QStringList{} << 0;
    QTest::newRow("third Backspace") << QStringList{"a", "a", "b", "c", "Backspace", "Backspace"} << "Backspace"
                                     << "a" << a_names << "Alba"
                                     << "Alba" << QStringList{} << 0;
}

void TestAutocompleteCombobox::workedTable()
{
    QFETCH(QStringList, before);
    QFETCH(QString, key);
    QFETCH(QString, buffer);
    QFETCH(QStringList, list);
    QFETCH(QString, textAfterPress);
    QFETCH(QString, textAfterRelease);
    QFETCH(QStringList, choice);
    QFETCH(int, indexAfterRelease);

    build({"Alba", "Alfa", "Beta", "Bosc", "Cel"});
    QSignalSpy activated(combo, &QComboBox::activated);
    typeAll(before);
    chosen.clear();

    press(key);
    QCOMPARE(combo->_buffer, buffer);
    QCOMPARE(items(), list);
    QCOMPARE(combo->text(), textAfterPress);
    QVERIFY(listOpen());

    release(key);
    QCOMPARE(combo->text(), textAfterRelease);
    QCOMPARE(chosen, choice);
    QCOMPARE(index, indexAfterRelease);
    QCOMPARE(combo->_buffer, buffer);
    // Typing never makes a list choice of its own.
    QCOMPARE(activated.count(), 0);
}

// Whole key sequences on a fresh selector: the state after the last release.
void TestAutocompleteCombobox::typing_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("choices");

    const QStringList ab{"Alba", "Beta"};
    QTest::newRow("letter beginning no name changes nothing but the buffer")
        << ab << QStringList{"z"} << "z" << ab << "" << false << QStringList{};
    QTest::newRow("later presses find nothing until Backspace removes it")
        << ab << QStringList{"z", "a", "Backspace", "Backspace"} << "" << ab << "Alba" << true << QStringList{"Alba"};
    QTest::newRow("Backspace on an empty buffer shows the full list")
        << ab << QStringList{"Backspace"} << "" << ab << "Alba" << true << QStringList{};
    QTest::newRow("Backspace back to an empty buffer shows the full list again")
        << ab << QStringList{"b", "Backspace"} << "" << ab << "Alba" << true << QStringList{"Beta"};
    QTest::newRow("upper case matches either case")
        << QStringList{"alfa", "Alba", "Beta"} << QStringList{"A"} << "a" << QStringList{"alfa", "Alba"} << "Alba"
        << true << QStringList{"Alba"};
    QTest::newRow("accented key finds the accented name")
        << QStringList{"Alba", "Àrea"} << QStringList{"à"} << "à" << QStringList{"Àrea"} << "Àrea" << true
        << QStringList{"Àrea"};
    QTest::newRow("plain key misses the accented name")
        << QStringList{"Àrea"} << QStringList{"a"} << "a" << QStringList{"Àrea"} << "" << false << QStringList{};
    QTest::newRow("digit narrows but chooses nothing") << QStringList{"Alba", "1 Pis"} << QStringList{"1"} << "1"
                                                       << QStringList{"1 Pis"} << "1 Pis" << true << QStringList{};
    QTest::newRow("space narrows but chooses nothing")
        << QStringList{"Alba", "Al Mar"} << QStringList{"a", "l", "Space"} << "al " << QStringList{"Al Mar"} << "Al Mar"
        << true << QStringList{"Al Mar"};
    QTest::newRow("punctuation narrows but chooses nothing") << QStringList{"Alba", ".web"} << QStringList{"."} << "."
                                                             << QStringList{".web"} << ".web" << true << QStringList{};
    QTest::newRow("control characters and keys without a character do nothing")
        << ab << QStringList{"Ctrl+A", "Shift", "F2"} << "" << ab << "" << false << QStringList{};
    QTest::newRow("Left and Right do nothing")
        << ab << QStringList{"Right", "Left"} << "" << ab << "" << false << QStringList{};
    QTest::newRow("no projects: a letter changes nothing")
        << QStringList{} << QStringList{"a"} << "a" << QStringList{} << "" << false << QStringList{};
    // An empty drop-down list cannot be shown: the base class shows no list while it has no items.
    QTest::newRow("no projects: Backspace to an empty buffer")
        << QStringList{} << QStringList{"a", "Backspace"} << "" << QStringList{} << "" << false << QStringList{};
}

void TestAutocompleteCombobox::typing()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, keys);
    QFETCH(QString, buffer);
    QFETCH(QStringList, list);
    QFETCH(QString, text);
    QFETCH(bool, open);
    QFETCH(QStringList, choices);

    build(names);
    QSignalSpy activated(combo, &QComboBox::activated);
    typeAll(keys);

    QCOMPARE(combo->_buffer, buffer);
    QCOMPARE(items(), list);
    QCOMPARE(combo->_all_values, names);
    QCOMPARE(combo->text(), text);
    QCOMPARE(listOpen(), open);
    QCOMPARE(chosen, choices);
    QCOMPARE(activated.count(), 0);
}

void TestAutocompleteCombobox::nextByInitial_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("indexBefore");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("expected"); // empty: no choice
    QTest::addColumn<int>("indexAfter");

    const QStringList aab{"Alba", "Alfa", "Beta"};
    QTest::newRow("first press after a load takes the second") << aab << 0 << "a"
                                                               << "Alfa" << 1;
    QTest::newRow("second press wraps to the first") << aab << 1 << "a"
                                                     << "Alba" << 0;
    QTest::newRow("index left by another letter") << QStringList{"Alba", "Alfa", "Ara", "Beta"} << 1 << "a"
                                                  << "Ara" << 2;
    QTest::newRow("single match, from any index") << aab << 7 << "b"
                                                  << "Beta" << 0;
    QTest::newRow("upper case") << aab << 0 << "A"
                                << "Alfa" << 1;
    QTest::newRow("no match leaves the index") << aab << 1 << "z"
                                               << "" << 1;
    QTest::newRow("digit") << QStringList{"1 Pis"} << 0 << "1"
                           << "" << 0;
    QTest::newRow("space") << QStringList{" Alba"} << 0 << " "
                           << "" << 0;
    QTest::newRow("punctuation") << QStringList{".web"} << 0 << "."
                                 << "" << 0;
    QTest::newRow("no character") << aab << 0 << ""
                                  << "" << 0;
    QTest::newRow("control character") << aab << 0 << "\x01"
                                       << "" << 0;
    QTest::newRow("more than one character") << aab << 0 << "al"
                                             << "" << 0;
    QTest::newRow("accented letter finds the accented name") << QStringList{"Alba", "Àrea"} << 0 << "à"
                                                             << "Àrea" << 0;
    QTest::newRow("accented capital") << QStringList{"Alba", "àrea"} << 0 << "À"
                                      << "àrea" << 0;
    QTest::newRow("plain letter misses the accented name") << QStringList{"Àrea", "Alba"} << 0 << "a"
                                                           << "Alba" << 0;
    QTest::newRow("no names") << QStringList{} << 0 << "a"
                              << "" << 0;
}

void TestAutocompleteCombobox::nextByInitial()
{
    QFETCH(QStringList, names);
    QFETCH(int, indexBefore);
    QFETCH(QString, keyText);
    QFETCH(QString, expected);
    QFETCH(int, indexAfter);

    int position = indexBefore;
    const std::optional<QString> name = next_by_initial(names, position, keyText);
    QCOMPARE(name.has_value(), !expected.isEmpty());
    if (name) {
        QCOMPARE(*name, expected);
    }
    QCOMPARE(position, indexAfter);
}

void TestAutocompleteCombobox::typingWhileListOpen()
{
    build({"Alba", "Alfa", "Altar", "Beta"});
    QSignalSpy activated(combo, &QComboBox::activated);

    press("a");
    QVERIFY(listOpen());
    release("a"); // reaches the owner from the open list
    QCOMPARE(chosen, QStringList{"Alfa"});

    // The list keeps the keyboard; neither opening it nor typing into it counts as a new focus.
    type("l");
    QCOMPARE(combo->_buffer, QString("al"));
    type("t");
    QCOMPARE(combo->_buffer, QString("alt"));
    QCOMPARE(items(), QStringList{"Altar"});
    QCOMPARE(combo->text(), QString("Altar"));
    QVERIFY(listOpen());

    // A character no name continues with stays in the buffer; the open list's own search does not move to Beta.
    type("b");
    QCOMPARE(combo->_buffer, QString("altb"));
    QCOMPARE(combo->text(), QString("Beta")); // the owner's stepping choice on releasing b
    QCOMPARE(activated.count(), 0);
    QCOMPARE(chosen, (QStringList{"Alfa", "Beta"}));
    type("Backspace");
    QCOMPARE(items(), QStringList{"Altar"});
    QCOMPARE(combo->text(), QString("Altar"));

    // Escape in the open list closes the list and does nothing more: the owner is not offered it (its Escape
    // would end the program). The focus coming back keeps the buffer.
    offered.clear();
    press("Escape");
    QCOMPARE(offered, QStringList{});
    QTRY_VERIFY(!listOpen());
    release("Escape");
    QCOMPARE(offered, QStringList{});
    QVERIFY(combo->hasFocus());
    QCOMPARE(combo->_buffer, QString("alt"));
    type("Backspace");
    QCOMPARE(combo->_buffer, QString("al"));
    QCOMPARE(items(), (QStringList{"Alba", "Alfa", "Altar"}));
    QVERIFY(listOpen());

    // Return in the open list chooses the name the type-ahead shows.
    QCOMPARE(combo->text(), QString("Alba"));
    QCOMPARE(activated.count(), 0);
    QSignalSpy textActivated(combo, &QComboBox::textActivated);
    type("Return");
    QTRY_VERIFY(!listOpen());
    QCOMPARE(textActivated.count(), 1);
    QCOMPARE(textActivated.at(0).at(0).toString(), QString("Alba"));
    QCOMPARE(combo->text(), QString("Alba"));

    // Escape on the closed selector is the owner's.
    offered.clear();
    type("Escape");
    QCOMPARE(offered, QStringList{"\x1b"});
    QVERIFY(!listOpen());
}

// Return in the open list chooses the highlighted name, and the highlight follows the name the selector shows
// whenever that is in the list: typed keys never move it by the list's own keyboard search, the owner's stepping
// choice does.
void TestAutocompleteCombobox::returnChoosesTheShownName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("choice");

    QTest::newRow("repeated digit finds no name") << QStringList{"1a", "1b"} << QStringList{"1", "1"} << "1a"
                                                  << "1a";
    QTest::newRow("stepping choice") << QStringList{"Alba", "Alfa"} << QStringList{"a"} << "Alfa"
                                     << "Alfa";
    // Beta is not in the narrowed list, so the list keeps its own highlight.
    QTest::newRow("stepping choice outside the narrowed list")
        << QStringList{"Alba", "Alfa", "Beta"} << QStringList{"a", "b"} << "Beta"
        << "Alfa";
}

void TestAutocompleteCombobox::returnChoosesTheShownName()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, keys);
    QFETCH(QString, shown);
    QFETCH(QString, choice);

    build(names);
    typeAll(keys);
    QVERIFY(listOpen());
    QCOMPARE(combo->text(), shown);
    QSignalSpy textActivated(combo, &QComboBox::textActivated);
    type("Return");
    QTRY_VERIFY(!listOpen());
    QCOMPARE(textActivated.count(), 1);
    QCOMPARE(textActivated.at(0).at(0).toString(), choice);
    QCOMPARE(combo->text(), choice);
}

void TestAutocompleteCombobox::listChoiceSetsTextBeforeOthersHear()
{
    build({"Alba", "Beta", "Cel"});
    QString seen_by_owner;
    connect(combo, &QComboBox::textActivated, this, [&] { seen_by_owner = combo->text(); });

    combo->setText("Alba");
    combo->showPopup();
    QVERIFY(listOpen());
    type("Down");
    type("Return");
    QTRY_VERIFY(!listOpen());
    QCOMPARE(combo->text(), QString("Beta"));
    QCOMPARE(seen_by_owner, QString("Beta"));
    QCOMPARE(combo->_buffer, QString());
}

void TestAutocompleteCombobox::disabledSelectorIgnoresKeys()
{
    build({"Alba", "Alfa", "Beta"});
    combo->setText("Beta");
    combo->setEnabled(false);

    typeAll({"a", "Backspace", "b"});
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    combo->_on_keypress(&letter);

    QCOMPARE(combo->_buffer, QString());
    QCOMPARE(items(), (QStringList{"Alba", "Alfa", "Beta"}));
    QCOMPARE(combo->text(), QString("Beta"));
    QVERIFY(!listOpen());
    QCOMPARE(chosen, QStringList{});
    QCOMPARE(released, QStringList{});
    QCOMPARE(index, 0);
}

// Gaining the focus anew empties the buffer and tells the owner; the focus coming back from the open list does
// neither.
void TestAutocompleteCombobox::focusInResetsBuffer()
{
    build({"Alba", "Alfa", "Beta"});
    int told = 0;
    combo->on_focus_in = [&told] { ++told; };
    type("a");
    type("Escape");
    QTRY_VERIFY(!listOpen());
    QCOMPARE(combo->_buffer, QString("a"));
    QCOMPARE(told, 0);

    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    combo->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(combo->hasFocus());
    QCOMPARE(combo->_buffer, QString());
    QCOMPARE(told, 1);
    // The list stays as last narrowed until the next key press.
    QCOMPARE(items(), (QStringList{"Alba", "Alfa"}));

    type("b");
    QCOMPARE(combo->_buffer, QString("b"));
    QCOMPARE(items(), QStringList{"Beta"});
}

void TestAutocompleteCombobox::setValuesKeepsTextAndBuffer_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("text");

    QTest::newRow("shown name still listed") << QStringList{"Alba", "Cel", "Beta"} << "Beta";
    QTest::newRow("shown name deleted") << QStringList{"Alba", "Cel"} << "Beta";
    QTest::newRow("nothing shown") << QStringList{"Alba", "Cel"} << "";
    QTest::newRow("no projects left") << QStringList{} << "Beta";
}

void TestAutocompleteCombobox::setValuesKeepsTextAndBuffer()
{
    QFETCH(QStringList, values);
    QFETCH(QString, text);

    build({"Alba", "Beta"});
    type("b");
    QCOMPARE(combo->text(), QString("Beta"));
    combo->setText(text);

    combo->set_values(values);
    QCOMPARE(combo->text(), text);
    QCOMPARE(combo->_buffer, QString("b"));
    QCOMPARE(combo->_all_values, values);
    QCOMPARE(items(), values);
    QCOMPARE(combo->currentIndex(), int(values.indexOf(text)));

    // The next key press filters the new list.
    type("Backspace");
    QCOMPARE(items(), values);
    QCOMPARE(combo->text(), values.isEmpty() ? text : values.front());
}

// Assistive technology reads the name the selector shows, also when the type-ahead shows a name that is not in the
// narrowed list.
void TestAutocompleteCombobox::accessibleNameIsTheShownName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("shown");

    const QStringList five{"Alba", "Alfa", "Beta", "Bosc", "Cel"};
    QTest::newRow("stepping choice outside the narrowed list") << five << QStringList{"a", "a", "b"} << "Bosc";
    QTest::newRow("stepping choice inside the narrowed list") << five << QStringList{"a"} << "Alfa";
    QTest::newRow("stepping choice after a letter no name continues with")
        << five << QStringList{"c", "e", "a"} << "Alfa";
    QTest::newRow("full list after Backspace") << five << QStringList{"b", "Backspace"} << "Alba";
    QTest::newRow("Down on the closed selector") << five << QStringList{"Down"} << "Alba";
    QTest::newRow("nothing shown") << five << QStringList{"z"} << "";
}

void TestAutocompleteCombobox::accessibleNameIsTheShownName()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, keys);
    QFETCH(QString, shown);

    build(names);
    typeAll(keys);

    QCOMPARE(combo->text(), shown);
    QCOMPARE(accessible_name(combo), shown);
    QCOMPARE(combo->accessibleName(), shown);

    // A list load that drops the name shown keeps it shown, and so keeps the name.
    combo->set_values({"Zeta"});
    QCOMPARE(accessible_name(combo), shown);
}

QTEST_MAIN(TestAutocompleteCombobox)
#include "tst_autocomplete_combobox.moc"
