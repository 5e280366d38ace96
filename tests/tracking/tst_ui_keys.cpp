// The main window's keys around its project selector: Escape with the selector's list open or closed, letters
// typed the way people type (overlapping, Shift let go first), the release of a menu mnemonic, and what the
// selector tells assistive technology. Every key goes where the application would send it: to the open popup's
// focus widget (the selector's list, a menu), otherwise to the focus widget.

#include "main_window_fixture.h"

#include "shell/variables.h"
#include "tracking/autocomplete_combobox.h"
#include "tracking/ui.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

const QStringList kProjects{QStringLiteral("Alba"), QStringLiteral("Alfa"), QStringLiteral("Beta"),
                            QStringLiteral("Bosc"), QStringLiteral("Cel")};

// Where a key event goes: an open popup's focus widget (or the popup itself), otherwise the focus widget.
QWidget *keyboard_receiver()
{
    if (QWidget *popup = QApplication::activePopupWidget()) {
        return popup->focusWidget() ? popup->focusWidget() : popup;
    }
    return QApplication::focusWidget();
}

// Plays keys from the keyboard: "+x" presses x, "-x" releases it. A letter is typed in upper case while Shift is
// held; "Alt" held adds its modifier, so "+Alt" then "+f" is Alt+F.
class Keyboard
{
  public:
    void play(const QStringList &steps)
    {
        for (const QString &step : steps) {
            QVERIFY2(step.size() >= 2 && (step.front() == QLatin1Char('+') || step.front() == QLatin1Char('-')),
                     qPrintable(step));
            key(step.front() == QLatin1Char('+'), step.mid(1));
        }
    }

    void key(bool press, const QString &name)
    {
        Qt::Key code;
        QString text;
        if (name == QLatin1String("Shift")) {
            code = Qt::Key_Shift;
            shift = press;
        } else if (name == QLatin1String("Alt")) {
            code = Qt::Key_Alt;
            alt = press;
        } else if (name == QLatin1String("Escape")) {
            code = Qt::Key_Escape;
            text = QStringLiteral("\x1b");
        } else if (name == QLatin1String("Return")) {
            code = Qt::Key_Return;
            text = QStringLiteral("\r");
        } else {
            QVERIFY2(name.size() == 1 && name.front().isLetter(), qPrintable(name));
            code = Qt::Key(name.front().toUpper().unicode());
            text = shift ? name.toUpper() : name.toLower();
        }
        Qt::KeyboardModifiers modifiers;
        if (shift) {
            modifiers |= Qt::ShiftModifier;
        }
        if (alt) {
            modifiers |= Qt::AltModifier;
        }
        QWidget *target = keyboard_receiver();
        if (!target && !press) {
            return; // the window the key went down in is gone: its release reaches nobody
        }
        QVERIFY2(target, qPrintable(name));
        QTest::sendKeyEvent(press ? QTest::Press : QTest::Release, target, code, text, modifiers);
    }

    bool shift = false;
    bool alt = false;
};

// A started-up, shown and active main window with the five projects and the focus in the selector.
Toplevel1 *ready_window(MainWindowFixture &f)
{
    f.addProjects(kProjects);
    if (!f.startUp()) {
        return nullptr;
    }
    Toplevel1 *w = f.window();
    if (!w) {
        return nullptr;
    }
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) {
        return nullptr;
    }
    w->projectes->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([w] { return w->projectes->hasFocus(); })) {
        return nullptr;
    }
    return w;
}

bool list_open(const Toplevel1 *w)
{
    return w->projectes->view()->isVisible();
}

QString accessible_name(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("(no accessible interface)");
}

// Runs the deletion a finished exit operation asked for, if any.
void run_deferred_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestUiKeys : public QObject
{
    Q_OBJECT

  private slots:
    void escapeInOpenListClosesOnlyTheList();
    void escapeWithListClosedExits_data();
    void escapeWithListClosedExits();

    void everyLetterChoosesAtItsRelease_data();
    void everyLetterChoosesAtItsRelease();
    void menuMnemonicReleaseChoosesNothing_data();
    void menuMnemonicReleaseChoosesNothing();
    void letterReleasedElsewhereIsForgotten();
    void keyboardInTheProjectAreaAtStart_data();
    void keyboardInTheProjectAreaAtStart();
};

void TestUiKeys::escapeInOpenListClosesOnlyTheList()
{
    MainWindowFixture f;
    QPointer<Toplevel1> w(ready_window(f));
    QVERIFY(w);
    Keyboard keys;

    keys.play({"+b", "-b"});
    QVERIFY(list_open(w));
    QCOMPARE(w->projecte_actiu, QStringLiteral("Bosc"));

    keys.play({"+Escape"});
    // The exit operation did not run: it would have stored today's total.
    QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM tempdia")), QStringList{QStringLiteral("0")});
    QTRY_VERIFY(w && !list_open(w));
    keys.play({"-Escape"});
    run_deferred_deletes();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(w->projectes->hasFocus());
    QCOMPARE(w->projectes->text(), QStringLiteral("Bosc"));
    QCOMPARE(w->projecte_actiu, QStringLiteral("Bosc"));
    QVERIFY(w->btn_start->isEnabled());

    // With the list closed, Escape is the exit key again.
    keys.play({"+Escape", "-Escape"});
    QTRY_VERIFY(w.isNull());
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia")), QStringList{QStringLiteral("5/3/2024|00:00:00")});
}

void TestUiKeys::escapeWithListClosedExits_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("focus"); // the object name of the widget that holds the focus at Escape

    QTest::newRow("selector untouched") << QStringList{} << "projectes";
    QTest::newRow("selector after its list closed with Return")
        << QStringList{"+a", "-a", "+Return", "-Return"} << "projectes";
    QTest::newRow("Start button") << QStringList{"+a", "-a", "+Return", "-Return"} << "btn_start";
}

void TestUiKeys::escapeWithListClosedExits()
{
    QFETCH(QStringList, before);
    QFETCH(QString, focus);

    MainWindowFixture f;
    QPointer<Toplevel1> w(ready_window(f));
    QVERIFY(w);
    Keyboard keys;
    keys.play(before);
    QTRY_VERIFY(!list_open(w));
    auto *target = w->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());

    keys.play({"+Escape", "-Escape"});
    QTRY_VERIFY(w.isNull());
    QCOMPARE(f.sql(QStringLiteral("SELECT dia, temps FROM tempdia")), QStringList{QStringLiteral("5/3/2024|00:00:00")});
}

// Names Alba, Alfa, Beta, Bosc and Cel just after the list load (stepping index 0): each letter's release steps
// among the names with its initial, however the keys overlap.
void TestUiKeys::everyLetterChoosesAtItsRelease_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("index");

    QTest::newRow("overlapping: b down, e down, b up, e up") << QStringList{"+b", "+e", "-b", "-e"} << "Bosc" << 1;
    QTest::newRow("overlapping, the second let go first") << QStringList{"+b", "+e", "-e", "-b"} << "Bosc" << 1;
    QTest::newRow("Shift let go before its letter") << QStringList{"+Shift", "+a", "-Shift", "-a"} << "Alfa" << 1;
    QTest::newRow("Shift held until after its letter") << QStringList{"+Shift", "+a", "-a", "-Shift"} << "Alfa" << 1;
    // a: Alfa (index 1), then b: Beta (index 0), then c: Cel (index 0).
    QTest::newRow("three letters rolled") << QStringList{"+a", "+b", "+c", "-a", "-b", "-c"} << "Cel" << 0;
    // b: Bosc (index 1), then a: Alba (index 0).
    QTest::newRow("a letter held while another is typed") << QStringList{"+a", "+b", "-b", "-a"} << "Alba" << 0;
    QTest::newRow("one letter") << QStringList{"+c", "-c"} << "Cel" << 0;
    // Return chooses Alba, the name the press showed, and closes the list; the release of a then steps to Alfa.
    QTest::newRow("a letter let go after Return closed the list")
        << QStringList{"+a", "+Return", "-a", "-Return"} << "Alfa" << 1;
}

void TestUiKeys::everyLetterChoosesAtItsRelease()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, chosen);
    QFETCH(int, index);

    MainWindowFixture f;
    Toplevel1 *w = ready_window(f);
    QVERIFY(w);
    Keyboard keys;
    keys.play(steps);

    QCOMPARE(w->projectes->text(), chosen);
    QCOMPARE(w->projecte_actiu, chosen);
    QCOMPARE(w->combo_search_index, index);
    QVERIFY(w->btn_start->isEnabled());
    QCOMPARE(w->btn_start->property("buttonStyle").toString(), QStringLiteral("Start.Primary.TButton"));
    // What assistive technology reads is what the selector shows.
    QCOMPARE(w->projectes->accessibleName(), chosen);
    QCOMPARE(accessible_name(w->projectes), chosen);
}

// File > Language > Castellà from the keyboard with the focus in the selector: Alt+F opens the menu, I the language
// submenu, and the press of A chooses Castellà and closes the menus, so that the release of A reaches the selector.
// That release was not pressed there and must not choose a project.
void TestUiKeys::menuMnemonicReleaseChoosesNothing_data()
{
    QTest::addColumn<QString>("before"); // the project chosen before; empty: none
    QTest::newRow("no project chosen") << "";
    QTest::newRow("Beta chosen") << "Beta";
}

void TestUiKeys::menuMnemonicReleaseChoosesNothing()
{
    QFETCH(QString, before);

    MainWindowFixture f;
    Toplevel1 *w = ready_window(f);
    QVERIFY(w);
    if (!before.isEmpty()) {
        w->projectes->setText(before);
        w->select_combobox();
    }
    const QString active = w->projecte_actiu;
    const bool startEnabled = w->btn_start->isEnabled();
    QCOMPARE(QKeySequence::mnemonic(w->filemenu->title()), QKeySequence(Qt::ALT | Qt::Key_F));
    QCOMPARE(QKeySequence::mnemonic(w->idioma_menu->title()), QKeySequence(Qt::ALT | Qt::Key_I));
    QCOMPARE(QKeySequence::mnemonic(w->action(QStringLiteral("menu_idioma_es"))->text()),
             QKeySequence(Qt::ALT | Qt::Key_A));

    Keyboard keys;
    keys.play({"+Alt", "+f"});
    QTRY_VERIFY(w->filemenu->isVisible());
    keys.play({"-f", "-Alt", "+i"});
    QTRY_VERIFY(w->idioma_menu->isVisible());
    keys.play({"-i", "+a"});
    QTRY_COMPARE(variables().lang.value_or(QString()), QStringLiteral("es_ES"));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(w->projectes->hasFocus());
    keys.play({"-a"});

    QCOMPARE(w->projectes->text(), before);
    QCOMPARE(w->projecte_actiu, active);
    QCOMPARE(w->combo_search_index, 0);
    QCOMPARE(w->btn_start->isEnabled(), startEnabled);
    QVERIFY(!list_open(w));

    // A letter typed in the selector afterwards chooses as usual.
    keys.play({"+c", "-c"});
    QCOMPARE(w->projecte_actiu, QStringLiteral("Cel"));
}

// A letter pressed in the selector but released after the keyboard moved to another widget leaves nothing behind:
// when the selector gets the focus again, a later release of that letter from a menu mnemonic does not choose.
void TestUiKeys::letterReleasedElsewhereIsForgotten()
{
    MainWindowFixture f;
    Toplevel1 *w = ready_window(f);
    QVERIFY(w);
    w->projectes->setText(QStringLiteral("Beta"));
    w->select_combobox();
    Keyboard keys;

    keys.play({"+a"});
    QVERIFY(list_open(w));
    // A click on Start closes the list and takes the focus; the letter comes up there.
    w->projectes->hidePopup();
    QTRY_VERIFY(!list_open(w));
    w->btn_start->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(w->btn_start->hasFocus());
    keys.play({"-a"});
    QCOMPARE(w->projecte_actiu, QStringLiteral("Beta"));

    w->projectes->setFocus(Qt::BacktabFocusReason);
    QTRY_VERIFY(w->projectes->hasFocus());
    keys.play({"+Alt", "+f"});
    QTRY_VERIFY(w->filemenu->isVisible());
    keys.play({"-f", "-Alt", "+i"});
    QTRY_VERIFY(w->idioma_menu->isVisible());
    keys.play({"-i", "+a"});
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(w->projectes->hasFocus());
    keys.play({"-a"});

    QCOMPARE(w->projecte_actiu, QStringLiteral("Beta"));
    QCOMPARE(w->combo_search_index, 0);
}

void TestUiKeys::keyboardInTheProjectAreaAtStart_data()
{
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<QString>("focus"); // the object name of the widget with the keyboard once the list arrived
    QTest::newRow("projects: the selector") << kProjects << "projectes";
    QTest::newRow("no project yet: the way to the project list") << QStringList() << "btn_projectes";
}

// The window shown and active before the list arrives, nothing touched: once it arrives the project area has the
// keyboard, so that a project's first letter, typed at once, chooses it.
void TestUiKeys::keyboardInTheProjectAreaAtStart()
{
    QFETCH(QStringList, projects);
    QFETCH(QString, focus);
    MainWindowFixture f;
    if (!projects.isEmpty()) {
        f.addProjects(projects);
    }
    Toplevel1 *w = f.build();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QVERIFY(f.startUp());
    QTRY_VERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    if (projects.isEmpty()) {
        return;
    }
    Keyboard keys;
    keys.play({"+b", "-b"});
    QCOMPARE(w->projecte_actiu, QStringLiteral("Bosc"));
    QVERIFY(w->btn_start->isEnabled());
}

QTEST_MAIN(TestUiKeys)
#include "tst_ui_keys.moc"
