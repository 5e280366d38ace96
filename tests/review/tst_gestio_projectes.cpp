// The project list window on a real database file beside a real main window: what it lists, adding and deleting
// from mouse and keyboard, stale ids from another window or a replaced file, failures, and the main window's
// selector following every change.

#include "main_window_fixture.h"
#include "review/gestio_projectes.h"
#include "review/review_look.h"
#include "shell/startup.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

namespace {

Toplevel4 *open_list(Toplevel1 *main)
{
    return open_over<Toplevel4>(main, "project list");
}

// The rows as listed: "id|name".
QStringList listed(const Toplevel4 *w)
{
    // Rows are read from the model, so a comparison covers their order as well as their text. A
    // project Alfa with id 1 comes out as "1|Alfa".
    QStringList rows;
    for (int r = 0; r < w->model()->rowCount(); ++r) {
        rows.append(w->model()->cell(r, 0) + QLatin1Char('|') + w->model()->cell(r, 1));
    }
    return rows;
}

// The click goes to the viewport because visualRect answers in viewport coordinates and item views
// take their mouse events there. It lands in the middle of the name cell. Ctrl and Shift reach the
// view as modifiers, so the extended selection rules apply just as they do for a user.
void click_row(QTreeView *view, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect rect = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// The keys are typed into whatever the entry already holds, so the entry has to be empty for the
// name to arrive unchanged. A successful add empties it, which lets tests call this several times
// in a row; after a failed add the old text is still there.
void type_and_return(Toplevel4 *w, const QString &name)
{
    w->Entry1->setFocus();
    QTest::keyClicks(w->Entry1, name);
    QTest::keyClick(w->Entry1, Qt::Key_Return);
}

} // namespace

// Each test builds its own fixture, and ids count from 1 in it, which is why the expected rows can
// name ids outright. The startup texts are the exception: they are shared by the whole process and
// set to Catalan once, so a test that swaps them has to put them back before any check that could
// end it early.
class TestGestioProjectes : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        // Test mode points the standard paths at separate test folders, so a run does not touch
        // the user's own settings and data. It has to be on before the first fixture is built.
        QStandardPaths::setTestModeEnabled(true);
        use_catalan_texts();
    }

    void opensWithTheListAndItsLook()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("alfa"), QStringLiteral("Zeta"), QStringLiteral("Àrea"), QStringLiteral("Beta")});
        Toplevel1 *main = f.build();
        // The styles must be absent before the list opens, or the same check after opening would
        // prove nothing. Opening the list applies them to the whole application, not just to this
        // window.
        QVERIFY(!review_look::themed_styles_applied());
        Toplevel4 *w = open_list(main);
        QVERIFY(review_look::themed_styles_applied());
        QVERIFY(qApp->styleSheet().contains(review_look::themed_style_sheet()));

        QCOMPARE(w->windowTitle(), QStringLiteral("Veltrum - Quennet"));
        QCOMPARE(w->centralWidget()->size(), QSize(600, 450));
        QCOMPARE(w->windowModality(), Qt::NonModal);
        QCOMPARE(w->Label1->text(), QStringLiteral("Projectes"));
        QCOMPARE(w->Label2->text(), QStringLiteral("Nom del projecte nou:"));
        QCOMPARE(w->Button1->text(), QStringLiteral("Afegeix"));
        QCOMPARE(w->Button2->text(), QStringLiteral("Eliminar"));
        // Nothing is selected yet, so there is nothing to delete.
        QVERIFY(!w->Button2->isEnabled());
        QCOMPARE(w->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Id"));
        QCOMPARE(w->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Projecte"));
        QCOMPARE(w->treelistp->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Ids follow the order of insertion, rows follow the names compared by character code:
        // capitals come before small letters, and accented letters after both. So B, Z, a, À gives
        // ids 4, 2, 1, 3, which is not the order a dictionary would use.
        QCOMPARE(listed(w), QStringList({"4|Beta", "2|Zeta", "1|alfa", "3|Àrea"}));
        QCOMPARE(w->projecte_seleccionat, QString());
        QCOMPARE(w->menubar2->actions().size(), 1);
        QCOMPARE(w->menubar2->actions().first()->text().remove(QLatin1Char('&')), QStringLiteral("Fitxer"));
        for (const char *name :
             {"Label1", "Frame1", "Label2", "Entry1", "Button1", "Frame2", "treelistp", "Button2", "menubar2"}) {
            QVERIFY2(w->findChild<QWidget *>(QString::fromLatin1(name)), name);
        }
        // The themed kinds the application look reaches.
        QCOMPARE(w->Label2->property("themed").toString(), QStringLiteral("TLabel"));
        QCOMPARE(w->Frame1->property("themed").toString(), QStringLiteral("TFrame"));
        QCOMPARE(w->treelistp->property("themed").toString(), QStringLiteral("Treeview"));
    }

    void framesFollowTheWindowSize()
    {
        MainWindowFixture f;
        Toplevel4 *w = open_list(f.build());
        // The menu bar takes its height out of the window, so it is added here to leave exactly
        // 700 pixels for the central widget. The resize may take effect only once events are
        // processed, hence the waiting comparison on the next line.
        w->resize(900, 700 + w->menubar2->height());
        QTRY_COMPARE(w->centralWidget()->size(), QSize(900, 700));
        // The frames keep fixed shares of the central widget. For Frame1, 45 of 900 is 5 %, 105 of
        // 700 is 15 %, and 315 by 245 is 35 % each way. Frame2 starts at 45 % and 15 % and takes
        // 50 % of the width and 70 % of the height.
        QCOMPARE(w->Frame1->geometry(), QRect(45, 105, 315, 245));
        QCOMPARE(w->Frame2->geometry(), QRect(405, 105, 450, 490));
        QCOMPARE(w->Label1->geometry(), QRect(15, 31, 184, 21));
    }

    // The caption above the entry is read whole in either language: a longer one goes on to a second line
    // inside its frame rather than losing its end at the frame's edge.
    void newProjectCaption_shownWhole_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("Catalan") << QStringLiteral("ca_ES");
        QTest::newRow("Spanish") << QStringLiteral("es_ES");
    }

    void newProjectCaption_shownWhole()
    {
        QFETCH(QString, code);
        const TextTable table = load_language(code, QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"));
        // The one loaded table fills all four sets of texts, so the main window and the list both
        // come up in the language under test.
        set_startup_texts({table, table, table, table});
        MainWindowFixture f;
        Toplevel4 *w = open_list(f.build());
        // Catalan goes back in as soon as the window exists and before the first check, because a
        // failing check returns from the test and would leave the other language to the tests that
        // follow. The open window keeps the texts it was built with.
        use_catalan_texts();
        QCOMPARE(w->Label2->text(), table.get(QStringLiteral("proj_nou_text")));
        // The lines the text takes at the caption's width, against the lines the caption is high.
        const QFontMetrics metrics = w->Label2->fontMetrics();
        const QRect room = w->Label2->contentsRect();
        // The height of 10000 is only there to be ample, so that the width alone decides where the
        // text wraps. Word wrap does not split a single long word; such a word makes the result
        // wider than the room, which is why the width is checked along with the line count.
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 10000),
                                                  int(w->Label2->alignment()) | Qt::TextWordWrap, w->Label2->text());
        // Rounding absorbs the few pixels by which a block of text differs from a whole number of
        // line spacings. With a spacing of 17, a needed height of 33 gives 1.94 and counts as 2
        // lines.
        const int lines = qRound(double(needed.height()) / metrics.lineSpacing());
        const int shown = qRound(double(room.height()) / metrics.lineSpacing());
        QVERIFY2(needed.width() <= room.width() && lines <= shown,
                 qPrintable(QStringLiteral("\"%1\" takes %2 lines of %3 px, the caption shows %4 lines of %5 px")
                                .arg(w->Label2->text())
                                .arg(lines)
                                .arg(needed.width())
                                .arg(shown)
                                .arg(room.width())));
        // The caption stays inside its frame, above the entry.
        QVERIFY(w->Frame1->contentsRect().contains(w->Label2->geometry()));
        // Both geometries are relative to the same frame. QRect::bottom() is the last row inside
        // the rectangle, so the strict comparison means the two share no row of pixels.
        QVERIFY(w->Label2->geometry().bottom() < w->Entry1->geometry().top());
    }

    void add_storedAndListedExactly_data()
    {
        // A name is stored as typed: not trimmed, not altered by quotes, and not read as part of a
        // statement. Three spaces count as a name; only a truly empty entry is refused, as
        // add_emptyEntryDoesNothing shows.
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Alfa";
        QTest::newRow("spaces only") << "   ";
        QTest::newRow("spaces around") << "  Alfa  ";
        QTest::newRow("apostrophe") << "L'Hospitalet";
        QTest::newRow("quotation marks") << "El \"gran\" projecte";
        QTest::newRow("statement text") << "x'); DELETE FROM projectes; --";
    }

    void add_storedAndListedExactly()
    {
        QFETCH(QString, name);
        MainWindowFixture f;
        Toplevel1 *main = f.build();
        Toplevel4 *w = open_list(main);
        type_and_return(w, name);

        // The stored bytes are compared in hex, so a lost space or a changed quote cannot slip by.
        // Alfa is expected as "1|416C6661"; SQLite's hex() writes capitals, hence toUpper().
        QCOMPARE(f.sql(QStringLiteral("SELECT id, hex(nom) FROM projectes")),
                 QStringList{QStringLiteral("1|") + QString::fromLatin1(name.toUtf8().toHex().toUpper())});
        QCOMPARE(listed(w), QStringList{QStringLiteral("1|") + name});
        QCOMPARE(w->Entry1->text(), QString());
        QCOMPARE(f.notifications.size(), 1);
        QCOMPARE(f.notifications[0].title, QStringLiteral("Projecte afegit"));
        QCOMPARE(f.notifications[0].message, QStringLiteral("S'ha afegit el projecte %1.").arg(name));
        QCOMPARE(f.notifications[0].duration, 5);
        // The main window's selector lists the new project at once.
        QTRY_COMPARE(main->projectes_llista, QStringList{name});
        QCOMPARE(main->projectes->count(), 1);
        QCOMPARE(main->projectes->itemText(0), name);
    }

    void add_emptyEntryDoesNothing()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        Toplevel1 *main = f.build();
        Toplevel4 *w = open_list(main);
        // Return and the button are separate ways to add, and both have to ignore an empty entry.
        QTest::keyClick(w->Entry1, Qt::Key_Return);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM projectes")), QStringList{"1"});
        QVERIFY(f.notifications.isEmpty());
        QCOMPARE(listed(w), QStringList{"1|Alfa"});
        // No reload was asked of the main window.
        QCoreApplication::processEvents();
        // The main window's list starts out empty even though the file already holds Alfa, and
        // fills only on a reload. Events are processed first so that a reload waiting in the queue
        // would show up here.
        QVERIFY(main->projectes_llista.isEmpty());
    }

    void add_sameNameTwice()
    {
        MainWindowFixture f;
        Toplevel1 *main = f.build();
        Toplevel4 *w = open_list(main);
        type_and_return(w, QStringLiteral("Alfa"));
        // The second add goes through the button instead of Return, so both ways are covered.
        // Names need not be unique; the id tells the two projects apart.
        w->Entry1->setText(QStringLiteral("Alfa"));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(f.sql(QStringLiteral("SELECT id, nom FROM projectes")), QStringList({"1|Alfa", "2|Alfa"}));
        QCOMPARE(listed(w), QStringList({"1|Alfa", "2|Alfa"}));
        QCOMPARE(f.notifications.size(), 2);
        QTRY_COMPARE(main->projectes_llista, QStringList({"Alfa", "Alfa"}));
    }

    void add_failureKeepsTheEntry()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        Toplevel1 *main = f.build();
        Toplevel4 *w = open_list(main);
        // Moving the folder away makes the database unreachable without losing its contents, so
        // the test can move it back and look at what the file holds. The path is relative and
        // depends on the current directory.
        QVERIFY(QDir().rename(QStringLiteral("bd"), QStringLiteral("bd-away")));
        type_and_return(w, QStringLiteral("Beta"));
        // The typed name stays in the entry, so the user can try again without retyping it.
        QCOMPARE(w->Entry1->text(), QStringLiteral("Beta"));
        QVERIFY(f.notifications.isEmpty());
        QCOMPARE(listed(w), QStringList{"1|Alfa"});
        QVERIFY(f.logLines().filter(QStringLiteral("Error afegint el projecte: ")).size() == 1);
        QCoreApplication::processEvents();
        QVERIFY(main->projectes_llista.isEmpty());
        // The folder has to be back before the fixture can query the database again.
        QVERIFY(QDir().rename(QStringLiteral("bd-away"), QStringLiteral("bd")));
        QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList{"Alfa"});
    }

    void delete_lowestOfSeveralSelected()
    {
        MainWindowFixture f;
        f.addProjects(
            {QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Delta")});
        Toplevel1 *main = f.build();
        Toplevel4 *w = open_list(main);
        QCOMPARE(listed(w), QStringList({"1|Alfa", "2|Beta", "4|Delta", "3|Gamma"}));
        // The rows are clicked out of order on purpose. The last click is on row 1, Beta with id
        // 2, but the remembered id is 4, that of Delta in row 2, the selected row furthest down
        // the list. Only that one project is deleted, although three are selected.
        click_row(w->treelistp, 0);
        click_row(w->treelistp, 2, Qt::ControlModifier);
        click_row(w->treelistp, 1, Qt::ControlModifier);
        QCOMPARE(w->projecte_seleccionat, QStringLiteral("4"));
        QVERIFY(w->Button2->isEnabled());
        QTest::mouseClick(w->Button2, Qt::LeftButton);

        QCOMPARE(f.sql(QStringLiteral("SELECT id, nom FROM projectes")), QStringList({"1|Alfa", "2|Beta", "3|Gamma"}));
        QCOMPARE(listed(w), QStringList({"1|Alfa", "2|Beta", "3|Gamma"}));
        QCOMPARE(f.notifications.size(), 1);
        QCOMPARE(f.notifications[0].title, QStringLiteral("Projecte eliminat"));
        QCOMPARE(f.notifications[0].message, QStringLiteral("S'ha eliminat el projecte amb l'identificador 4."));
        // A successful delete reloads the list, which forgets the id, and also disables the
        // button, so a second click cannot act on a project that is gone.
        QVERIFY(!w->Button2->isEnabled());
        QCOMPARE(w->projecte_seleccionat, QString());
        QTRY_COMPARE(main->projectes_llista, QStringList({"Alfa", "Beta", "Gamma"}));
    }

    void delete_shiftSelectedRange()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        Toplevel4 *w = open_list(f.build());
        // The range is drawn upwards, from row 2 to row 0, so the row clicked last is the top one.
        // The remembered id is still that of the bottom row, 3.
        click_row(w->treelistp, 2);
        click_row(w->treelistp, 0, Qt::ShiftModifier);
        QCOMPARE(w->projecte_seleccionat, QStringLiteral("3"));
        w->elimina_projecte();
        QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList({"Alfa", "Beta"}));
    }

    void delete_afterCtrlClickDeselect()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        Toplevel1 *main = f.build();
        Toplevel4 *w = open_list(main);
        click_row(w->treelistp, 1);
        // Ctrl-clicking the only selected row clears the selection, but the remembered id and the
        // enabled button stay. The delete works from that id, so Beta still goes and both lists
        // follow, this time without a notification.
        click_row(w->treelistp, 1, Qt::ControlModifier);
        QVERIFY(w->treelistp->selectionModel()->selection().isEmpty());
        QVERIFY(w->Button2->isEnabled());
        QCOMPARE(w->projecte_seleccionat, QStringLiteral("2"));
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList{"Alfa"});
        QVERIFY(f.notifications.isEmpty());
        QCOMPARE(listed(w), QStringList{"1|Alfa"});
        QTRY_COMPARE(main->projectes_llista, QStringList{"Alfa"});
    }

    void delete_withoutRememberedIdDoesNothing()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        Toplevel1 *main = f.build();
        Toplevel4 *w = open_list(main);
        click_row(w->treelistp, 0);
        w->carrega_projectes(); // a reload forgets the id and leaves the button as it is
        QVERIFY(w->Button2->isEnabled());
        QCOMPARE(w->projecte_seleccionat, QString());
        // With no remembered id the click ends without a change to the file, a notification or a
        // reload of the main window, even though the button is enabled.
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList{"Alfa"});
        QVERIFY(f.notifications.isEmpty());
        QVERIFY(w->Button2->isEnabled());
        QCoreApplication::processEvents();
        QVERIFY(main->projectes_llista.isEmpty());
    }

    void delete_keepsTheRecords()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        // Time records refer to a project by its name, not its id, and they outlive it: deleting
        // the project leaves its recorded hours in place.
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00')"));
        Toplevel4 *w = open_list(f.build());
        click_row(w->treelistp, 0);
        w->elimina_projecte();
        QCOMPARE(f.sql(QStringLiteral("SELECT count(*) FROM projectes")), QStringList{"0"});
        QCOMPARE(f.sql(QStringLiteral("SELECT dia, projecte, temps FROM temps")),
                 QStringList{"5/3/2024|Alfa|01:00:00"});
    }

    void delete_staleIdFromAnotherWindow()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        Toplevel1 *main = f.build();
        Toplevel4 *first = open_list(main);
        Toplevel4 *second = open_list(main);
        click_row(second->treelistp, 1);
        QCOMPARE(second->projecte_seleccionat, QStringLiteral("2"));

        // The first window deletes Beta and adds Gamma, which the engine gives Beta's old id.
        click_row(first->treelistp, 1);
        // Once Beta is gone the highest id left is 1, so SQLite hands out 2 again for Gamma.
        first->elimina_projecte();
        type_and_return(first, QStringLiteral("Gamma"));
        QCOMPARE(f.sql(QStringLiteral("SELECT id, nom FROM projectes")), QStringList({"1|Alfa", "2|Gamma"}));
        // The first window's own notifications are dropped so that the check below sees only what
        // the second window sends.
        f.notifications.clear();

        // The second window still remembers id 2 from when it meant Beta. The file does have an id
        // 2, but it is Gamma now, so a matching id alone must not be enough to delete.
        QTest::mouseClick(second->Button2, Qt::LeftButton);
        QCOMPARE(f.sql(QStringLiteral("SELECT id, nom FROM projectes")), QStringList({"1|Alfa", "2|Gamma"}));
        QVERIFY(f.notifications.isEmpty());
        // The stale listing is replaced by what the file holds.
        QCOMPARE(listed(second), QStringList({"1|Alfa", "2|Gamma"}));
        QCOMPARE(second->projecte_seleccionat, QString());
        QTRY_COMPARE(main->projectes_llista, QStringList({"Alfa", "Gamma"}));
    }

    void delete_staleIdAfterTheFileWasReplaced()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
        Toplevel4 *w = open_list(f.build());
        click_row(w->treelistp, 0);
        // An import puts another file in place: id 1 is now another project.
        f.sql(
            QStringLiteral("DELETE FROM projectes; INSERT INTO projectes(id, nom) VALUES(1, 'Client X'), (2, 'Alfa')"));
        // Neither half of what the window remembers is enough on its own: id 1 now belongs to
        // Client X, and the name Alfa now has id 2. The pair of 1 and Alfa no longer exists, so
        // nothing is deleted and the list is only refreshed.
        w->elimina_projecte();
        QCOMPARE(f.sql(QStringLiteral("SELECT id, nom FROM projectes")), QStringList({"1|Client X", "2|Alfa"}));
        QVERIFY(f.notifications.isEmpty());
        QCOMPARE(listed(w), QStringList({"2|Alfa", "1|Client X"}));
    }

    void delete_failureChangesNothing()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        Toplevel1 *main = f.build();
        Toplevel4 *w = open_list(main);
        click_row(w->treelistp, 0);
        QVERIFY(QDir().rename(QStringLiteral("bd"), QStringLiteral("bd-away")));
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        // The folder returns straight after the click, so the failure covers the delete alone and
        // the checks can read the file.
        QVERIFY(QDir().rename(QStringLiteral("bd-away"), QStringLiteral("bd")));
        QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList{"Alfa"});
        QVERIFY(f.notifications.isEmpty());
        // The button, the listing and the remembered id all survive the failure, so the same
        // delete can be tried again at once.
        QVERIFY(w->Button2->isEnabled());
        QCOMPARE(listed(w), QStringList{"1|Alfa"});
        QCOMPARE(w->projecte_seleccionat, QStringLiteral("1"));
        QCOMPARE(f.logLines().filter(QStringLiteral("Error eliminant el projecte: ")).size(), 1);
    }

    void keyboardOnly()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        Toplevel1 *main = f.build();
        Toplevel4 *w = open_list(main);
        w->activateWindow();
        // Without an active window QApplication::focusWidget() returns null, and the key events
        // below would have no target.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), w->Entry1);

        // Type a name, Tab to the add button, Space.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Beta"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->Button1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(listed(w), QStringList({"1|Alfa", "2|Beta"}));

        // Tab to the table, pick the second row with the arrow keys, Tab to "Eliminar", Space.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->treelistp);
        // The list has two rows and Down stays put on the last one, so two presses end on Beta
        // whether the first one lands on row 0 or moves off it.
        QTest::keyClick(w->treelistp, Qt::Key_Down);
        QTest::keyClick(w->treelistp, Qt::Key_Down);
        QCOMPARE(w->projecte_seleccionat, QStringLiteral("2"));
        // Tab has to leave the table rather than step through its cells. It reaches the delete
        // button only because a row was picked first: Tab skips disabled widgets.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->Button2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList{"Alfa"});
        QCOMPARE(f.notifications.size(), 2);
        QTRY_COMPARE(main->projectes_llista, QStringList{"Alfa"});
    }

    void exitClosesTheWindowOnly()
    {
        MainWindowFixture f;
        Toplevel1 *main = f.build();
        // QPointer turns null when the window is destroyed, so the wait below checks that it is
        // really deleted, not merely hidden.
        QPointer<Toplevel4> w = open_list(main);
        QAction *exit = w->menubar2->findChild<QAction *>(QStringLiteral("menu_exit"));
        QVERIFY(exit);
        QCOMPARE(exit->text().remove(QLatin1Char('&')), QStringLiteral("Surt"));
        exit->trigger();
        QTRY_VERIFY(w.isNull());
        QVERIFY(f.window());
    }

    void badNotificationTextCostsOnlyTheNotification_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text"); // empty: the key is left out
        QTest::newRow("missing") << "proj_not_nou_text"
                                 << "";
        QTest::newRow("unknown field") << "proj_not_nou_text"
                                       << "S'ha afegit {nom}.";
        QTest::newRow("lone brace") << "proj_not_del_text"
                                    << "Eliminat { ";
    }

    void badNotificationTextCostsOnlyTheNotification()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        MainWindowFixture f;
        Toplevel1 *main = f.build();
        QHash<QString, QString> table;
        // The Catalan table is copied key by key into a hash that can be edited, which leaves the
        // shared startup texts untouched.
        const TextTable ca = startup_texts().projectes;
        for (const QString &k : ca.keys()) {
            table.insert(k, ca.get(k));
        }
        if (text.isEmpty()) {
            table.remove(key);
        } else {
            table.insert(key, text);
        }
        // The window is created directly instead of through open_list() so that it can be given
        // the altered table. Waiting for it to be exposed makes sure the rows have been laid out
        // before they are clicked.
        auto *w = new Toplevel4(main, main, TextTable(table));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        type_and_return(w, QStringLiteral("Alfa"));
        click_row(w->treelistp, 0);
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        // The table is empty again after the delete, so Beta gets id 1, not 2.
        type_and_return(w, QStringLiteral("Beta"));

        // Every change was made, listed and handed to the main window; only the broken notification is missing.
        QCOMPARE(f.sql(QStringLiteral("SELECT id, nom FROM projectes")), QStringList{"1|Beta"});
        QCOMPARE(listed(w), QStringList{"1|Beta"});
        QTRY_COMPARE(main->projectes_llista, QStringList{"Beta"});
        // The test makes two adds and one delete, so three notifications are due. A broken add
        // text loses two of them and logs two errors, leaving one; a broken delete text loses one
        // and logs one, leaving two.
        QCOMPARE(f.notifications.size(), key == QLatin1String("proj_not_nou_text") ? 1 : 2);
        QCOMPARE(f.logLines().filter(QStringLiteral("Error a la notificació: ")).size(),
                 key == QLatin1String("proj_not_nou_text") ? 2 : 1);
    }

    void missingWindowTextOpensNoWindow()
    {
        MainWindowFixture f;
        Toplevel1 *main = f.build();
        // A copy: the texts are replaced below and put back from it.
        const StartupTexts kept = startup_texts(); // NOLINT(performance-unnecessary-copy-initialization)
        QHash<QString, QString> table;
        for (const QString &k : kept.projectes.keys()) {
            table.insert(k, kept.projectes.get(k));
        }
        table.remove(QStringLiteral("proj_taula2"));
        StartupTexts broken = kept;
        broken.projectes = TextTable(table);
        set_startup_texts(broken);
        // The menu action is used because its handler is what catches the failure and writes the
        // log line expected below.
        main->action(QStringLiteral("menu_projectes"))->trigger();
        // The texts go back before the checks, since a failing check would return and leave the
        // broken table in place for later tests.
        set_startup_texts(kept);
        // The main window must not be left with a half-built list window as its child.
        QVERIFY(main->findChildren<Toplevel4 *>().isEmpty());
        QCOMPARE(f.logLines().filter(QStringLiteral("ERROR - Error a menu_projectes: ")).size(), 1);
    }

    void openedFromTheMenu()
    {
        MainWindowFixture f;
        Toplevel1 *main = f.build();
        main->action(QStringLiteral("menu_projectes"))->trigger();
        main->action(QStringLiteral("menu_projectes"))->trigger();
        // Each choice opens a new window; the main window stays usable.
        QCOMPARE(main->findChildren<Toplevel4 *>().size(), 2);
        QVERIFY(main->findChildren<Toplevel4 *>().first()->isVisible());
        // With no modal window active, the main window keeps taking input while the lists are
        // open.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// This supplies main() with a QApplication and runs the test slots in the order they are declared.
// The moc output is included below because the Q_OBJECT class is defined in a source file, not a
// header.
QTEST_MAIN(TestGestioProjectes)
#include "tst_gestio_projectes.moc"
