// The main window's menu bar, footer and small commands, and the live language switch: what every menu holds and
// shows in each language, what a switch relabels and writes into config.ini, how it fails, and what it leaves alone.

#include "main_window_fixture.h"

#include "review/gestio_projectes.h"
#include "shell/clock.h"
#include "shell/log.h"
#include "shell/qt_translations.h"
#include "shell/startup.h"
#include "shell/variables.h"
#include "tracking/autocomplete_combobox.h"
#include "tracking/ui.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

using Table = QHash<QString, QString>;

// The button captions are put together from a symbol, two spaces and a word from the language
// table. The tables hold just the word, so comparing a button with its table value needs this
// prefix in front.
const QString kStart = QStringLiteral("\u25B6  ");
const QString kStop = QStringLiteral("\u25A0  ");
// Beginning of the line printed when config.ini can't be updated. What follows is the reason,
// which differs by failure, so the test looks for this prefix and then requires some text after
// it.
const QString kConfigPrefix = QStringLiteral("Error en actualitzar l'idioma al fitxer config.ini: ");

// A text table read straight from its JSON file.
Table read_table(const QString &path)
{
    // Stops the whole run instead of failing one test: QVERIFY leaves its function with a bare
    // return, which a function returning a Table can't use.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
    Table t;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // A value that isn't a string becomes an empty text, and looking up an absent key later
        // with value() gives an empty text too. Comparisons against such an entry therefore expect
        // an empty label.
        t.insert(it.key(), it.value().toString());
    }
    return t;
}

// The table as installed with the program.
Table installed(const QString &code)
{
    // Reads from the source tree, not from the fixture's folder. Changes made with edit_table()
    // don't appear here, so a test that edits a table has to put the same change into its expected
    // values.
    return read_table(QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang/%1.json").arg(code));
}

// Rewrites the fixture's copy of a table after changing it.
void edit_table(const MainWindowFixture &f, const QString &code, const std::function<void(QJsonObject &)> &change)
{
    const QString name = QStringLiteral("lang/%1.json").arg(code);
    QFile in(f.dir.file(name));
    // A failed check inside a helper ends the helper alone. The failure is recorded, but the
    // calling test goes on with the table unedited.
    QVERIFY(in.open(QIODevice::ReadOnly));
    QJsonObject obj = QJsonDocument::fromJson(in.readAll()).object();
    // Closed before the same path is written again below.
    in.close();
    change(obj);
    f.dir.write(name, QJsonDocument(obj).toJson());
}

// Gives an empty array both for a file that can't be opened and for one with no content, so
// callers who care about the difference check for existence themselves.
QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text a menu label shows: '&' marks the mnemonic, "&&" shows one '&'.
QString shown(QString label)
{
    // The doubled '&' is parked as a control character first, or the removal of the mnemonic marks
    // would take it as well. "&Ajuda && suport" becomes "&Ajuda \x01 suport", then "Ajuda \x01
    // suport", and at last "Ajuda & suport".
    label.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    label.remove(QLatin1Char('&'));
    label.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return label;
}

QString day_of(const QDate &d)
{
    // Day and month carry no leading zero: 5 March 2024 gives "5/3/2024".
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

// The entries of a menu: a text key, "-" for a separator, ">key" for a cascade.
void check_menu(QMenu *menu, const QStringList &expected, const Table &t)
{
    // These checks return from check_menu() and not from the test, so callers ask
    // QTest::currentTestFailed() before they go on.
    QVERIFY(menu);
    QVERIFY(!menu->isTearOffEnabled());
    const QList<QAction *> acts = menu->actions();
    // Compared before the loop, which uses the same index for both lists.
    QCOMPARE(acts.size(), expected.size());
    // Starts empty for every menu, as a mnemonic has to be unique just among the entries that are
    // open together.
    QSet<QKeySequence> mnemonics;
    for (int i = 0; i < acts.size(); ++i) {
        QAction *a = acts[i];
        const QString &exp = expected[i];
        if (exp == QLatin1String("-")) {
            QVERIFY2(a->isSeparator(), qPrintable(menu->objectName() + QStringLiteral(" entry %1").arg(i + 1)));
            QVERIFY(a->text().isEmpty());
            continue;
        }
        const bool cascade = exp.startsWith(QLatin1Char('>'));
        const QString key = cascade ? exp.mid(1) : exp;
        QVERIFY(!a->isSeparator());
        // The object name of an entry is its text key, the same name the tests pass to
        // Toplevel1::action(). It stays the same in every language, while the text changes.
        QCOMPARE(a->objectName(), key);
        // Checked in both directions: a cascade without a submenu fails, and so does a plain entry
        // that has one.
        QCOMPARE(a->menu() != nullptr, cascade);
        QCOMPARE(shown(a->text()), t.value(key));
        // QKeySequence::mnemonic() finds the character after a single '&' and skips "&&"; the
        // sequence is empty if there is none. Two entries with the same mnemonic would make the
        // key ambiguous.
        const QKeySequence mn = QKeySequence::mnemonic(a->text());
        QVERIFY2(!mn.isEmpty(), qPrintable(key + QStringLiteral(" has no mnemonic: ") + a->text()));
        QVERIFY2(!mnemonics.contains(mn), qPrintable(key + QStringLiteral(" repeats a mnemonic: ") + a->text()));
        mnemonics.insert(mn);
    }
}

// Every cascade and entry of the main window, in order, with the texts of table `t`.
void check_menus(Toplevel1 *w, const Table &t, bool debug)
{
    const QList<QAction *> bar = w->menubar->actions();
    // Menus in their order on the bar, each paired with the key of its title. The object names in
    // the next list follow the same order, as one index runs through all three.
    const QList<QPair<QMenu *, QString>> cascades = {
        {w->filemenu, QStringLiteral("menu_file")},
        {w->gestio, QStringLiteral("menu_edit")},
        {w->men_bd, QStringLiteral("menu_base_dades")},
        {w->helpmenu, QStringLiteral("menu_help")},
    };
    const QStringList names = {QStringLiteral("filemenu"), QStringLiteral("gestio"), QStringLiteral("men_bd"),
                               QStringLiteral("helpmenu")};
    // Keeps the loop within both expected lists if the bar has gained a menu.
    QCOMPARE(bar.size(), cascades.size());
    QSet<QKeySequence> mnemonics;
    for (int i = 0; i < bar.size(); ++i) {
        QCOMPARE(bar[i]->menu(), cascades[i].first);
        QCOMPARE(cascades[i].first->objectName(), names[i]);
        QCOMPARE(shown(bar[i]->text()), t.value(cascades[i].second));
        const QKeySequence mn = QKeySequence::mnemonic(bar[i]->text());
        QVERIFY2(!mn.isEmpty(), qPrintable(bar[i]->text()));
        QVERIFY2(!mnemonics.contains(mn), qPrintable(bar[i]->text()));
        mnemonics.insert(mn);
    }

    QStringList file;
    // With debug on, the settings file and log entries come first, set off by a separator; the
    // rest of the File menu is the same either way.
    if (debug) {
        file << QStringLiteral("menu_config") << QStringLiteral("menu_log") << QStringLiteral("-");
    }
    file << QStringLiteral("menu_exit") << QStringLiteral(">menu_idioma");
    check_menu(w->filemenu, file, t);
    // Without this stop, the checks below would go on after a mismatch and pile up further
    // failures.
    if (QTest::currentTestFailed()) {
        return;
    }
    // The list can't be empty here, since check_menu() has just passed on it. The comparison ties
    // the last File entry to the very menu that idioma_menu points to.
    QCOMPARE(w->filemenu->actions().last()->menu(), w->idioma_menu);
    QCOMPARE(w->idioma_menu->menuAction()->objectName(), QStringLiteral("menu_idioma"));
    check_menu(w->idioma_menu, {QStringLiteral("menu_idioma_cat"), QStringLiteral("menu_idioma_es")}, t);
    if (QTest::currentTestFailed()) {
        return;
    }
    check_menu(w->gestio,
               {QStringLiteral("menu_projectes"), QStringLiteral("-"), QStringLiteral("menu_hores_projecte"),
                QStringLiteral("menu_hores_dies"), QStringLiteral("-"), QStringLiteral("menu_correccio")},
               t);
    if (QTest::currentTestFailed()) {
        return;
    }
    check_menu(w->men_bd,
               {QStringLiteral("menu_exporta"), QStringLiteral("menu_restaura"), QStringLiteral("menu_fiany")}, t);
    if (QTest::currentTestFailed()) {
        return;
    }
    check_menu(w->helpmenu, {QStringLiteral("menu_web"), QStringLiteral("menu_sobre")}, t);
}

// The main-window texts a switch relabels outside the menus.
void check_labels(Toplevel1 *w, const Table &t)
{
    QCOMPARE(w->windowTitle(), t.value(QStringLiteral("app_name")));
    // The symbol is part of the caption, so a switch that set the bare table text would lose it
    // and fail here.
    QCOMPARE(w->btn_start->text(), kStart + t.value(QStringLiteral("start_button")));
    QCOMPARE(w->btn_stop->text(), kStop + t.value(QStringLiteral("stop_button")));
    QCOMPARE(w->Label2->text(), t.value(QStringLiteral("temps_projecte")));
    QCOMPARE(w->Label2_5->text(), t.value(QStringLiteral("temps_diari")));
    QCOMPARE(w->Label6->text(), t.value(QStringLiteral("projecte")));
}

// The footer is "<year> <rights notice> - <txt_drets> - v<version>"; the notice's wording is ours to choose, so it
// is taken from the footer as built and must come back unchanged.
QString rights_notice(const QString &footer, const QString &year, const QString &drets)
{
    const QString head = year + QLatin1Char(' ');
    const QString tail = QStringLiteral(" - ") + drets + QStringLiteral(" - v3.0.5");
    // The length test rejects an empty notice as well as a footer so short that head and tail
    // would overlap. Callers take the empty result as a mismatch.
    if (!footer.startsWith(head) || !footer.endsWith(tail) || footer.size() <= head.size() + tail.size()) {
        return QString();
    }
    // With year "2024", txt_drets "D" and footer "2024 X - D - v3.0.5", the head has 5 characters
    // and the tail 13 of the 19, so mid(5, 1) gives "X".
    return footer.mid(head.size(), footer.size() - head.size() - tail.size());
}

// Sends this process's standard output to a file until finish().
class StdoutCapture
{
  public:
    explicit StdoutCapture(const QString &path)
        : m_path(path)
    {
        // Text still waiting in the stdio buffer belongs to the old output; unflushed, it would
        // end up in the file.
        std::fflush(stdout);
        // A second descriptor for the original output, kept so that finish() can put it back. The
        // redirection works on the descriptor itself, so it catches output whichever stream
        // library wrote it, once that library has flushed.
        m_saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    // Restores the output also when a failed check makes the test return before it calls finish().
    ~StdoutCapture() { finish(); }
    QByteArray finish()
    {
        // Once the output is restored m_saved is -1, so a later call, such as the destructor's,
        // just reads the file again.
        if (m_saved >= 0) {
            // Flushed while the descriptor still points to the file; the other way round, the last
            // captured text would go to the real output.
            std::fflush(stdout);
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        return read_file(m_path);
    }

  private:
    QString m_path;
    // Descriptor of the original output, or -1 when there is nothing to put back.
    int m_saved = -1;
};

// Presses the mnemonic of a label: with Alt on the menu bar, alone inside an open menu.
void press_mnemonic(QWidget *target, const QString &label, bool withAlt)
{
    // The label must have a mnemonic, since the first key of the sequence is taken without a
    // check. "&Fitxer" gives Alt+F: the menu bar gets it whole, an open menu gets F without the
    // modifier.
    const QKeyCombination key = QKeySequence::mnemonic(label)[0];
    QTest::keyClick(target, key.key(), withAlt ? key.keyboardModifiers() : Qt::NoModifier);
}

// Each Escape goes to the popup now on top, so nested menus close from the innermost outwards. The
// limit of five rounds keeps a popup that ignores the key from blocking the test for good.
void close_popups()
{
    for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i) {
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the test of the same name. Each test builds its own MainWindowFixture, so window,
// folder and recorded dialogs start afresh for every row. Tests that call startUp() have the clock
// ticking; those that call build() alone see the window before its first tick, which several of
// them rely on.
class TestUiMenu : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();

    void menus_byDebugSetting_data();
    void menus_byDebugSetting();
    void keyboard_opensEveryCascadeAndSwitchesLanguage();
    void ampersandInText_isShownAndMnemonicStillWorks_data();
    void ampersandInText_isShownAndMnemonicStillWorks();

    void switch_relabelsMainWindow_data();
    void switch_relabelsMainWindow();
    void switch_menusFitTheirNewLabels_data();
    void switch_menusFitTheirNewLabels();
    void switch_sameLanguageAgain_reloadsAndRewritesConfig();
    void switch_whileRunning_keepsSessionCountersAndClock();
    void switch_keepsStartUpLanguageForOtherTexts();
    void switch_missingTable_showsErrorAndChangesOnlyLang();
    void switch_brokenTable_stopsWhereItFailsWithoutMessage_data();
    void switch_brokenTable_stopsWhereItFailsWithoutMessage();
    void switch_configDeleted_writesNewFileWithLanguageOnly();
    void switch_configNotWritable_printsLineOnly_data();
    void switch_configNotWritable_printsLineOnly();

    void about_showsVersionRuntimeAndCurrentYear();
    void configuracio_opensSettingsFileOrTellsUser_data();
    void configuracio_opensSettingsFileOrTellsUser();
    void logdoc_opensTheLogsFileOrTellsUser_data();
    void logdoc_opensTheLogsFileOrTellsUser();
    void openWeb_opensUrlactSilently_data();
    void openWeb_opensUrlactSilently();

    void dateLabel_weekdayNamesByLanguage_data();
    void dateLabel_weekdayNamesByLanguage();
    void dateLabel_fifthOfMarch2024InCatalan();
};

void TestUiMenu::initTestCase()
{
    // Points Qt's standard locations at test folders, so that the tests don't touch the user's own
    // settings and data. Qt Test calls this once, before the first test.
    QStandardPaths::setTestModeEnabled(true);
}

void TestUiMenu::menus_byDebugSetting_data()
{
    QTest::addColumn<QString>("debug");
    QTest::addColumn<bool>("debugEntries");
    // The setting is compared with its exact spelling: "True" brings the debug entries, while
    // "true" and an empty value leave them out.
    QTest::newRow("True") << QStringLiteral("True") << true;
    QTest::newRow("true") << QStringLiteral("true") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestUiMenu::menus_byDebugSetting()
{
    QFETCH(QString, debug);
    QFETCH(bool, debugEntries);
    MainWindowFixture f({{QStringLiteral("debug"), debug}});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QVERIFY(w);

    check_menus(w, installed(QStringLiteral("ca_ES")), debugEntries);
    if (QTest::currentTestFailed()) {
        return;
    }

    // The checks follow without any waiting, so the whole switch has to be finished when trigger()
    // returns.
    w->action(QStringLiteral("menu_idioma_es"))->trigger();
    QVERIFY(f.dialogs->shown.isEmpty());
    check_menus(w, installed(QStringLiteral("es_ES")), debugEntries);
}

void TestUiMenu::keyboard_opensEveryCascadeAndSwitchesLanguage()
{
    MainWindowFixture f({{QStringLiteral("debug"), QStringLiteral("True")}});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QVERIFY(w);
    w->show();
    w->activateWindow();
    // Alt shortcuts on the menu bar reach the window while it is the active one, so the key
    // presses have to wait for that.
    QVERIFY(QTest::qWaitForWindowActive(w));

    // Spanish first, because the window starts in Catalan. The second round then works with menus
    // that a switch has already relabelled.
    const QList<QPair<QString, QString>> switches = {{QStringLiteral("menu_idioma_es"), QStringLiteral("es_ES")},
                                                     {QStringLiteral("menu_idioma_cat"), QStringLiteral("ca_ES")}};
    for (const auto &[entry, code] : switches) {
        for (QMenu *menu : {w->filemenu, w->gestio, w->men_bd, w->helpmenu}) {
            // The title is read anew in each round, so the key pressed is the mnemonic of the
            // current language and not the one the window was built with.
            press_mnemonic(w, menu->title(), true);
            QTRY_VERIFY2(menu->isVisible(), qPrintable(menu->title()));
            // An open menu takes the keyboard, so it has to be gone before the next Alt key is
            // sent to the window.
            close_popups();
            QTRY_VERIFY(!menu->isVisible());
        }

        // Alt + File, then Language, then the language: the whole switch from the keyboard.
        press_mnemonic(w, w->filemenu->title(), true);
        QTRY_VERIFY(w->filemenu->isVisible());
        press_mnemonic(w->filemenu, w->idioma_menu->title(), false);
        QTRY_VERIFY(w->idioma_menu->isVisible());
        press_mnemonic(w->idioma_menu, w->action(entry)->text(), false);
        // The optional is turned into an empty text when unset, so the comparison fails with a
        // readable message instead of reading a missing value.
        QTRY_COMPARE(variables().lang.value_or(QString()), code);
        // Choosing the language must close both the language menu and the File menu it hangs from.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(shown(w->filemenu->title()), installed(code).value("menu_file"));
    }
    QVERIFY(f.dialogs->shown.isEmpty());
}

void TestUiMenu::ampersandInText_isShownAndMnemonicStillWorks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("entry"); // the switch to run first; empty: the texts the window was built with
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("about");
    QTest::newRow("built") << QStringLiteral("ca_ES") << QString() << QStringLiteral("Ajuda & suport")
                           << QStringLiteral("R&D: quant a Veltrum");
    // Here the edited table is the Spanish one, which the window reads when the switch runs; in
    // the row above it is the table the window is built from.
    QTest::newRow("relabelled by a switch")
        << QStringLiteral("es_ES") << QStringLiteral("menu_idioma_es") << QStringLiteral("Ayuda & soporte")
        << QStringLiteral("I&D: acerca de Veltrum");
}

void TestUiMenu::ampersandInText_isShownAndMnemonicStillWorks()
{
    QFETCH(QString, code);
    QFETCH(QString, entry);
    QFETCH(QString, help);
    QFETCH(QString, about);
    MainWindowFixture f;
    // Edited before startUp(), as the "built" row needs the window to read the changed texts while
    // it is being made.
    edit_table(f, code, [&](QJsonObject &o) {
        o[QStringLiteral("menu_help")] = help;
        o[QStringLiteral("menu_sobre")] = about;
    });
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QVERIFY(w);
    if (!entry.isEmpty()) {
        w->action(entry)->trigger();
    }

    // A single '&' in a label marks its mnemonic: the text's own '&' is written "&&" and shows as it is.
    QCOMPARE(shown(w->helpmenu->title()), help);
    // Qt derives the icon text from the label by taking out the mnemonic marks and undoubling
    // "&&". This gives a second opinion that doesn't depend on shown().
    QCOMPARE(w->helpmenu->menuAction()->iconText(), help);
    QAction *sobre = w->action(QStringLiteral("menu_sobre"));
    QVERIFY(sobre);
    QCOMPARE(shown(sobre->text()), about);
    QCOMPARE(sobre->iconText(), about);
    for (const QString &label : {w->helpmenu->title(), sobre->text()}) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(label);
        QVERIFY2(!mnemonic.isEmpty(), qPrintable(label));
        // Catches a text put into the label unescaped: in "Ajuda & suport" the '&' would mark the
        // space after it as the mnemonic.
        QVERIFY2(QChar(mnemonic[0].key()).isLetterOrNumber(), qPrintable(label));
    }

    // Alt with the Help menu's mnemonic opens it; the about entry's mnemonic then runs the about box.
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    press_mnemonic(w, w->helpmenu->title(), true);
    QTRY_VERIFY(w->helpmenu->isVisible());
    press_mnemonic(w->helpmenu, sobre->text(), false);
    QTRY_COMPARE(f.dialogs->shown.size(), 1);
    QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("information"));
    // Catalan in both rows: the about box keeps the language the program started in, even after
    // the switch to Spanish.
    QCOMPARE(f.dialogs->shown[0].title, QStringLiteral("Quant a Veltrum"));
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void TestUiMenu::switch_relabelsMainWindow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("weekday");
    QTest::addColumn<QString>("cancel"); // Qt's own text of the boxes' Cancel button, in the start-up language
    // Weekday and Cancel button deliberately follow different languages: the weekday is in the new
    // one, the button in the one the program started with.
    QTest::newRow("to Spanish") << QStringLiteral("ca_ES") << QStringLiteral("es_ES")
                                << QStringLiteral("menu_idioma_es") << QStringLiteral("Martes")
                                << QStringLiteral("Cancel·la");
    QTest::newRow("to Catalan") << QStringLiteral("es_ES") << QStringLiteral("ca_ES")
                                << QStringLiteral("menu_idioma_cat") << QStringLiteral("Dimarts")
                                << QStringLiteral("Cancelar");
}

void TestUiMenu::switch_relabelsMainWindow()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, entry);
    QFETCH(QString, weekday);
    QFETCH(QString, cancel);
    const QList<QPair<QString, std::optional<QString>>> config = {{QStringLiteral("debug"), QStringLiteral("True")},
                                                                  {QStringLiteral("language"), from}};
    MainWindowFixture f(config);
    // Both installed tables name the window alike; a title of its own shows that the switch set it.
    const QString title = QStringLiteral("Veltrum (%1)").arg(to);
    edit_table(f, to, [&](QJsonObject &o) { o[QStringLiteral("app_name")] = title; });
    Toplevel1 *w = f.build();
    QVERIFY(w);
    // Qt's own texts as the start-up gives them.
    QVERIFY(use_qt_translations(from));
    const Table before = installed(from);
    Table after = installed(to);
    // The expected table comes from the source tree, so the title written into the fixture's copy
    // has to be repeated here.
    after[QStringLiteral("app_name")] = title;
    // The window still has its old title, so the title found after the switch can't have been
    // there before.
    QCOMPARE(w->windowTitle(), QStringLiteral("Veltrum - Quennet"));
    // Taken before the switch, which rebuilds the footer with the new txt_drets. An empty result
    // means that the footer didn't have the expected shape to begin with.
    const QString notice = rights_notice(w->Label1->text(), QStringLiteral("2024"), before.value("txt_drets"));
    QVERIFY2(!notice.isEmpty(), qPrintable(w->Label1->text()));
    // No clock tick has run: the date label is filled by the switch itself.
    QVERIFY(w->data_txt->text().isEmpty());

    w->action(entry)->trigger();

    QVERIFY(f.dialogs->shown.isEmpty());
    check_labels(w, after);
    // Year, notice and version stay, and just the txt_drets part changes language.
    QCOMPARE(w->Label1->text(), QStringLiteral("2024 ") + notice + QStringLiteral(" - ") + after.value("txt_drets") +
                                    QStringLiteral(" - v3.0.5"));
    check_menus(w, after, true);
    // The switch refreshes date and time itself. The fixture's clock stands at 09:00:00 on 5 March
    // 2024, a Tuesday.
    QCOMPARE(w->data_txt->text(), weekday + QStringLiteral(" 5/3/2024"));
    QCOMPARE(w->rellotge_txt->text(), QStringLiteral("09:00:00"));
    // The boxes still speak the start-up language: their buttons too.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    QCOMPARE(variables().lang.value_or(QString()), to);
    // Just the language value differs from the settings the window started with; the extra line
    // break is the blank line that the rewriting puts after a section.
    QCOMPARE(read_file(f.dir.file(QStringLiteral("config.ini"))),
             config_ini({{QStringLiteral("debug"), QStringLiteral("True")},
                         {QStringLiteral("language"), to},
                         {QStringLiteral("any_actual"), QStringLiteral("2024")}}) +
                 "\n");
}

namespace {
// Each menu as it pops up: its width, and whether each entry's label fits in its row.
QHash<QString, int> popped_widths(Toplevel1 *w, QStringList *cut)
{
    // Keyed by object name, which doesn't change with the language, so that two results from
    // different windows can be compared as a whole.
    QHash<QString, int> widths;
    for (QMenu *menu : {w->filemenu, w->idioma_menu, w->gestio, w->men_bd, w->helpmenu}) {
        // popup() returns at once, unlike exec(), so the loop can measure the open menu and close
        // it again.
        menu->popup(w->mapToGlobal(QPoint(10, 10)));
        // qWaitFor() rather than a QTRY macro, because the function returns a value. A menu that
        // doesn't open is reported through `cut`, which callers require to be empty, and has no
        // width in the result.
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) {
            cut->append(menu->objectName() + QLatin1String(" did not open"));
            continue;
        }
        widths.insert(menu->objectName(), menu->width());
        for (QAction *act : menu->actions()) {
            const QString label = shown(act->text());
            // A row has to be as wide as its label plus two average characters. With a label of
            // 100 px and an average of 7 px, anything below 114 px counts as cut.
            if (!act->isSeparator() &&
                menu->actionGeometry(act).width() <
                    menu->fontMetrics().horizontalAdvance(label) + 2 * menu->fontMetrics().averageCharWidth()) {
                cut->append(QStringLiteral("%1: \"%2\" in %3 px")
                                .arg(menu->objectName(), label)
                                .arg(menu->actionGeometry(act).width()));
            }
        }
        // Closed before the next one pops up, so that each menu is measured by itself.
        menu->hide();
    }
    return widths;
}
} // namespace

void TestUiMenu::switch_menusFitTheirNewLabels_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("entry");
    QTest::newRow("to Spanish") << QStringLiteral("ca_ES") << QStringLiteral("es_ES")
                                << QStringLiteral("menu_idioma_es");
    QTest::newRow("to Catalan") << QStringLiteral("es_ES") << QStringLiteral("ca_ES")
                                << QStringLiteral("menu_idioma_cat");
}

// After a switch, every menu pops up as wide as in a window started in the new language, each label whole; the
// menus were opened in the old language first, so that any size kept from then would show.
void TestUiMenu::switch_menusFitTheirNewLabels()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, entry);
    // Long labels in the new language, so that a menu keeping its old size cuts them.
    const auto lengthen = [](QJsonObject &o) {
        // One key from each of the five menus measured, so every one of them has to grow.
        for (const char *key : {"menu_exit", "menu_hores_projecte", "menu_fiany", "menu_sobre", "menu_idioma_cat"}) {
            o[QLatin1String(key)] = o[QLatin1String(key)].toString() + QStringLiteral(" (una etiqueta ben llarga)");
        }
    };
    const QList<QPair<QString, std::optional<QString>>> config = {{QStringLiteral("debug"), QStringLiteral("True")},
                                                                  {QStringLiteral("language"), to}};
    QHash<QString, int> started;
    {
        // The reference: a window started in the new language with the same long labels. It lives
        // in a block of its own, so this fixture is gone before the second one is built.
        MainWindowFixture f(config);
        edit_table(f, to, lengthen);
        QVERIFY(f.startUp());
        f.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window()));
        QStringList cut;
        started = popped_widths(f.window(), &cut);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    }

    // Starts in the old language, while the lengthened table is that of the new one. The long
    // labels thus arrive with the switch.
    MainWindowFixture f({{QStringLiteral("debug"), QStringLiteral("True")}, {QStringLiteral("language"), from}});
    edit_table(f, to, lengthen);
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QStringList cut;
    // Opens each menu once so that Qt works out its size for the old labels. The widths themselves
    // aren't needed.
    popped_widths(w, &cut);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));

    w->action(entry)->trigger();

    QCOMPARE(variables().lang.value_or(QString()), to);
    // `cut` can be used again since the check above has shown it to be empty.
    const QHash<QString, int> switched = popped_widths(w, &cut);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    // Equal for each menu: too narrow means an old size was kept, too wide means that room for the
    // old labels was.
    QCOMPARE(switched, started);
}

void TestUiMenu::switch_sameLanguageAgain_reloadsAndRewritesConfig()
{
    MainWindowFixture f;
    Toplevel1 *w = f.build();
    QVERIFY(w);
    // Written the way a person might: comments, mixed case in the keys, ':' as well as '=', a
    // blank line inside the section, an added section and a doubled percent sign.
    const QByteArray byHand = "# edited by hand\n"
                              "[General]\n"
                              "DEBUG = False\n"
                              "UrlAct = https://veltrum.example.com/\n"
                              "; the version endpoint\n"
                              "urlver : https://veltrum.example.com/version\n"
                              "segons_autoestop = 300\n"
                              "\n"
                              "Language = ca_ES\n"
                              "any_actual = 2026\n"
                              "[Extra]\n"
                              "clau = 50%% fet\n";
    // The rewrite drops comments and inner blank lines, puts keys in lower case, writes " = "
    // throughout and ends each section with a blank line. Order and values stay, including the
    // added section, the year 2026 and the doubled percent sign.
    const QByteArray rewritten = "[General]\n"
                                 "debug = False\n"
                                 "urlact = https://veltrum.example.com/\n"
                                 "urlver = https://veltrum.example.com/version\n"
                                 "segons_autoestop = 300\n"
                                 "language = ca_ES\n"
                                 "any_actual = 2026\n"
                                 "\n"
                                 "[Extra]\n"
                                 "clau = 50%% fet\n"
                                 "\n";
    // Two rounds with different titles: a table remembered from the first round would show the
    // wrong title in the second.
    const QStringList titles = {QStringLiteral("Veltrum (recarregat)"), QStringLiteral("Veltrum (un altre cop)")};
    for (const QString &title : titles) {
        // The hand-written form is put back for each round, or the second would start from a file
        // that is already in its final form.
        f.dir.write(QStringLiteral("config.ini"), byHand);
        edit_table(f, QStringLiteral("ca_ES"), [&](QJsonObject &o) { o[QStringLiteral("app_name")] = title; });

        w->action(QStringLiteral("menu_idioma_cat"))->trigger();

        // The table is read again and the file is written again, though nothing changes language.
        QCOMPARE(w->windowTitle(), title);
        QCOMPARE(read_file(f.dir.file(QStringLiteral("config.ini"))), rewritten);
    }
    QVERIFY(f.dialogs->shown.isEmpty());
}

void TestUiMenu::switch_whileRunning_keepsSessionCountersAndClock()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa"), QStringLiteral("Beta")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QVERIFY(w);
    // The project list may arrive after startUp() returns, and the name has to be in it before it
    // is chosen.
    QTRY_VERIFY(w->projectes_llista.contains(QStringLiteral("Alfa")));
    // The same steps a user takes: type a project, select it, press start. The enabled stop button
    // then shows that the session is running.
    w->projectes->setText(QStringLiteral("Alfa"));
    w->select_combobox();
    w->onclick_btn_start();
    QVERIFY(w->btn_stop->isEnabled());
    QCOMPARE(w->btn_stop->property("buttonStyle").toString(), QStringLiteral("Stop.Primary.TButton"));

    const Table es = installed(QStringLiteral("es_ES"));
    // Three switches there and back, ending in Spanish, so anything a switch adds each time would
    // have added up by the end.
    const QStringList switches = {QStringLiteral("menu_idioma_es"), QStringLiteral("menu_idioma_cat"),
                                  QStringLiteral("menu_idioma_es")};
    // Both values are taken after the session has started and just before the switches, which run
    // without returning to the event loop in between.
    const int counterBefore = w->contadorAutoParada;
    const int readsBefore = f.pointerReads;
    for (const QString &entry : switches) {
        w->action(entry)->trigger();
    }
    QVERIFY(f.dialogs->shown.isEmpty());
    // The switches refresh the labels only: no tick of the inactivity watch of their own.
    QCOMPARE(w->contadorAutoParada, counterBefore);
    QCOMPARE(f.pointerReads, readsBefore);

    QCOMPARE(w->btn_stop->text(), kStop + es.value("stop_button"));
    QVERIFY(w->btn_stop->isEnabled());
    // The running state shows in the button's style and in whether it is enabled. A switch may
    // change the caption but has to leave both alone.
    QCOMPARE(w->btn_stop->property("buttonStyle").toString(), QStringLiteral("Stop.Primary.TButton"));
    QCOMPARE(w->btn_start->text(), kStart + es.value("start_button"));
    QVERIFY(!w->btn_start->isEnabled());
    QCOMPARE(w->btn_start->property("buttonStyle").toString(), QStringLiteral("Start.Ghost.TButton"));
    QVERIFY(!w->projectes->isEnabled());
    QCOMPARE(w->projectes->text(), QStringLiteral("Alfa"));
    QCOMPARE(w->porces, QStringLiteral("Marxa"));

    // Both counters go on counting.
    const QString project = w->temps_proj->text();
    const QString daily = w->temps_dia->text();
    QTRY_VERIFY(w->temps_proj->text() != project);
    QTRY_VERIFY(w->temps_dia->text() != daily);

    // One clock cycle still: each tick shows the next second and adds one to the still pointer's counter.
    auto *cycle = w->findChild<QTimer *>(QStringLiteral("rellotge_timer"));
    QVERIFY(cycle);
    QSignalSpy ticks(cycle, &QTimer::timeout);
    const int still = w->contadorAutoParada;
    const QStringList shownTimes = {QStringLiteral("09:00:01"), QStringLiteral("09:00:02"), QStringLiteral("09:00:03")};
    // The test's clock moves by hand, so the label changes at the first tick after each advance. A
    // second cycle started by a switch would push the counter beyond still + i; extra ticks of
    // this timer would show in the spy.
    for (int i = 1; i <= 3; ++i) {
        Clock::advance(1);
        QTRY_COMPARE(w->rellotge_txt->text(), shownTimes[i - 1]);
        QCOMPARE(ticks.count(), i);
        QCOMPARE(w->contadorAutoParada, still + i);
    }
    QCOMPARE(w->data_txt->text(), QStringLiteral("Martes 5/3/2024"));
    QCOMPARE(w->porces, QStringLiteral("Marxa"));
    QVERIFY(w->btn_stop->isEnabled());
}

void TestUiMenu::switch_keepsStartUpLanguageForOtherTexts()
{
    MainWindowFixture f;
    f.addProjects({QStringLiteral("Alfa")});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QVERIFY(w);
    QTRY_VERIFY(w->projectes_llista.contains(QStringLiteral("Alfa")));
    const Table ca = installed(QStringLiteral("ca_ES"));
    // The secondary windows take the start-up language's table.
    const TextTable startupTable = load_language(QStringLiteral("ca_ES"));
    set_startup_texts({startupTable, startupTable, startupTable, startupTable});
    QVERIFY(use_qt_translations(QStringLiteral("ca_ES")));
    // Loaded but not installed: it serves just to look up Qt's own Catalan words as the expected
    // values.
    QTranslator qtCatalan;
    QVERIFY(qtCatalan.load(qt_translations_folder() + QStringLiteral("/qtbase_ca.qm")));
    const QString undo = qtCatalan.translate("QLineEdit", "&Undo");
    // An empty text would make the startsWith() check further down pass for whatever the menu
    // shows.
    QVERIFY(!undo.isEmpty());

    w->action(QStringLiteral("menu_idioma_es"))->trigger();
    QCOMPARE(w->Label2->text(), installed(QStringLiteral("es_ES")).value("temps_projecte"));
    // The buttons of a box say their words in the language of the box's text.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), qtCatalan.translate("QPlatformTheme", "OK"));

    // A window opened after the switch: the edit menu of its text field speaks its labels' language.
    w->action(QStringLiteral("menu_projectes"))->trigger();
    // The window isn't handed back by the command, so it is looked for by type among the top-level
    // widgets. Hidden ones are passed over.
    Toplevel4 *list = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *found = dynamic_cast<Toplevel4 *>(top); found && found->isVisible()) {
            list = found;
        }
    }
    QVERIFY(list);
    // Stands for the context menu key. The event carries the same point twice, relative to the
    // field and on the screen.
    QContextMenuEvent ask(QContextMenuEvent::Keyboard, QPoint(5, 5), list->Entry1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list->Entry1, &ask);
    QMenu *edit = nullptr;
    // The assignment inside the condition is intended: each attempt asks again for the open popup
    // until there is a menu.
    QTRY_VERIFY((edit = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
    QVERIFY(!edit->actions().isEmpty());
    // Just the beginning is compared, because Qt may add a tab and the shortcut after the word.
    QVERIFY2(edit->actions().first()->text().startsWith(undo), qPrintable(edit->actions().first()->text()));
    edit->close();
    list->close();

    w->projectes->setText(QStringLiteral("Alfa"));
    w->select_combobox();
    w->onclick_btn_start();
    QVERIFY(!f.notifications.isEmpty());
    QCOMPARE(f.notifications.last().title, ca.value("not_start_titol"));
    QCOMPARE(f.notifications.last().message,
             QString(ca.value("not_start_text")).replace(QStringLiteral("{projecte}"), QStringLiteral("Alfa")));
    QCOMPARE(f.notifications.last().duration, 8);

    w->action(QStringLiteral("menu_sobre"))->trigger();
    QCOMPARE(f.dialogs->shown.size(), 1);
    QCOMPARE(f.dialogs->shown.last().title, ca.value("titol_about_info"));
    // The part of the text before the version number, which is the same whatever the program fills
    // in after it.
    const QString aboutHead = ca.value("text_about_info").section(QStringLiteral("{versio}"), 0, 0);
    QVERIFY2(f.dialogs->shown.last().text.startsWith(aboutHead), qPrintable(f.dialogs->shown.last().text));

    // Stopping is checked as well as starting, since each has a notification text of its own.
    w->onclick_btn_stop();
    QCOMPARE(f.notifications.last().title, ca.value("not_stop_titol"));
}

void TestUiMenu::switch_missingTable_showsErrorAndChangesOnlyLang()
{
    MainWindowFixture f({{QStringLiteral("debug"), QStringLiteral("True")}});
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QVERIFY(w);
    // Removed after the start, so the window already stands in Catalan and the switch is the first
    // to miss the file.
    QVERIFY(QFile::remove(f.dir.file(QStringLiteral("lang/es_ES.json"))));
    const QByteArray config = read_file(f.dir.file(QStringLiteral("config.ini")));
    const Table ca = installed(QStringLiteral("ca_ES"));
    const QString footer = w->Label1->text();

    w->action(QStringLiteral("menu_idioma_es"))->trigger();

    QCOMPARE(f.dialogs->shown.size(), 1);
    QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("error"));
    QCOMPARE(f.dialogs->shown[0].title, QStringLiteral("Error"));
    // The message names the language asked for but is itself in Catalan.
    QCOMPARE(f.dialogs->shown[0].text, QStringLiteral("No s'ha trobat el fitxer d'idioma per a es_ES"));
    check_labels(w, ca);
    QCOMPARE(w->Label1->text(), footer);
    check_menus(w, ca, true);
    QCOMPARE(read_file(f.dir.file(QStringLiteral("config.ini"))), config);
    // The language code is set before the table is looked for, so it stays at es_ES although the
    // labels remain Catalan and config.ini isn't written.
    QCOMPARE(variables().lang.value_or(QString()), QStringLiteral("es_ES"));
    // The clock takes the new code at its next tick.
    QTRY_COMPARE(w->data_txt->text(), QStringLiteral("Martes 5/3/2024"));
}

void TestUiMenu::switch_brokenTable_stopsWhereItFailsWithoutMessage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("labelsRelabelled");

    QJsonObject es;
    {
        QFile in(QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang/es_ES.json"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        es = QJsonDocument::fromJson(in.readAll()).object();
    }
    // Still valid JSON. The switch fails when it reaches this key, so the texts it sets before
    // that have already changed.
    es.remove(QStringLiteral("menu_help"));
    QTest::newRow("key missing") << QJsonDocument(es).toJson() << true;
    // Cut off after the first entry: nothing can be taken from it, not even the title it does
    // contain.
    QTest::newRow("not JSON") << QByteArray("{ \"app_name\": \"Veltrum\", ") << false;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << false;
}

void TestUiMenu::switch_brokenTable_stopsWhereItFailsWithoutMessage()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, labelsRelabelled);
    MainWindowFixture f;
    Toplevel1 *w = f.build();
    QVERIFY(w);
    // Written after the window has been built, so the damaged table is met by the switch alone.
    f.dir.write(QStringLiteral("lang/es_ES.json"), content);
    const QByteArray config = read_file(f.dir.file(QStringLiteral("config.ini")));
    const Table ca = installed(QStringLiteral("ca_ES"));
    const Table es = installed(QStringLiteral("es_ES"));

    w->action(QStringLiteral("menu_idioma_es"))->trigger();

    QVERIFY(f.dialogs->shown.isEmpty());
    check_labels(w, labelsRelabelled ? es : ca);
    // File and Database come before Help in the order of relabelling, so their titles change even
    // when the Help text is absent.
    QCOMPARE(shown(w->filemenu->title()), (labelsRelabelled ? es : ca).value("menu_file"));
    QCOMPARE(shown(w->men_bd->title()), (labelsRelabelled ? es : ca).value("menu_base_dades"));
    // Help and everything after it keeps its Catalan text.
    QCOMPARE(shown(w->helpmenu->title()), ca.value("menu_help"));
    // This entry belongs to the File menu, whose title may already be Spanish; the entries get
    // their turn after the titles on the bar.
    QCOMPARE(shown(w->action(QStringLiteral("menu_exit"))->text()), ca.value("menu_exit"));
    QCOMPARE(shown(w->action(QStringLiteral("menu_sobre"))->text()), ca.value("menu_sobre"));
    // The date refresh and the writing of config.ini come after the relabelling, so a switch that
    // breaks off reaches neither.
    QVERIFY(w->data_txt->text().isEmpty());
    QCOMPARE(read_file(f.dir.file(QStringLiteral("config.ini"))), config);
}

void TestUiMenu::switch_configDeleted_writesNewFileWithLanguageOnly()
{
    MainWindowFixture f;
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QVERIFY(w);
    QVERIFY(QFile::remove(f.dir.file(QStringLiteral("config.ini"))));

    w->action(QStringLiteral("menu_idioma_es"))->trigger();

    QVERIFY(f.dialogs->shown.isEmpty());
    QCOMPARE(shown(w->filemenu->title()), installed(QStringLiteral("es_ES")).value("menu_file"));
    // The new file gets the language alone: settings that the program still holds in memory aren't
    // written back.
    QCOMPARE(read_file(f.dir.file(QStringLiteral("config.ini"))), QByteArray("[General]\nlanguage = es_ES\n\n"));
}

void TestUiMenu::switch_configNotWritable_printsLineOnly_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: config.ini is a folder
    QTest::newRow("a folder") << QByteArray();
    // A setting must stand inside a section, so a file that opens with one can't be read and is
    // left as it was.
    QTest::newRow("setting before any section") << QByteArray("language = ca_ES\n[General]\ndebug = False\n");
    // Keys are compared without regard to case, so these two lines set the same key twice.
    QTest::newRow("key given twice") << QByteArray("[General]\nlanguage = ca_ES\nLANGUAGE = es_ES\n");
}

void TestUiMenu::switch_configNotWritable_printsLineOnly()
{
    QFETCH(QByteArray, content);
    MainWindowFixture f;
    Toplevel1 *w = f.build();
    QVERIFY(w);
    const QString config = f.dir.file(QStringLiteral("config.ini"));
    QVERIFY(QFile::remove(config));
    if (content.isEmpty()) {
        // The tests may run as root, whom file permissions do not stop: a folder cannot be replaced by a file.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("config.ini")));
    } else {
        f.dir.write(QStringLiteral("config.ini"), content);
    }
    // Log lines are compared before and after, to show that the failure is reported on standard
    // output alone.
    const QStringList logBefore = f.logLines();

    StdoutCapture capture(f.dir.file(QStringLiteral("stdout.txt")));
    w->action(QStringLiteral("menu_idioma_es"))->trigger();
    // The output is restored before the checks, so that Qt Test's own messages don't go into the
    // file.
    const QString out = QString::fromLocal8Bit(capture.finish());

    const QStringList lines = out.split(QLatin1Char('\n'));
    // Other lines may have been printed too, so the wanted one is searched for instead of expected
    // at a fixed place.
    const auto line =
        std::find_if(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(kConfigPrefix); });
    QVERIFY2(line != lines.end(), qPrintable(out));
    // The prefix by itself isn't enough: a reason has to follow it.
    QVERIFY2(line->size() > kConfigPrefix.size(), qPrintable(*line));
    QVERIFY(f.dialogs->shown.isEmpty());
    QCOMPARE(f.logLines(), logBefore);
    // The relabelled window keeps its new texts; the file stays as it was.
    check_labels(w, installed(QStringLiteral("es_ES")));
    QCOMPARE(shown(w->helpmenu->title()), installed(QStringLiteral("es_ES")).value("menu_help"));
    if (content.isEmpty()) {
        QVERIFY(QFileInfo(config).isDir());
    } else {
        QCOMPARE(read_file(config), content);
    }
}

void TestUiMenu::about_showsVersionRuntimeAndCurrentYear()
{
    MainWindowFixture f;
    QVERIFY(f.startUp());
    Toplevel1 *w = f.window();
    QVERIFY(w);
    const Table ca = installed(QStringLiteral("ca_ES"));
    const QString text = ca.value("text_about_info");
    // Without the placeholder, section() would return the whole text as the head and nothing as
    // the tail, and the split below would mean nothing.
    QVERIFY(text.contains(QStringLiteral("{runtime_version}")));
    const QString head = text.section(QStringLiteral("{runtime_version}"), 0, 0);
    const QString tail = text.section(QStringLiteral("{runtime_version}"), 1);
#if defined(__clang__)
    // Clang is asked first because it defines __GNUC__ as well, with a version that isn't its own.
    const QString compiler = QStringLiteral("%1.%2").arg(__clang_major__).arg(__clang_minor__);
#elif defined(__GNUC__)
    const QString compiler = QStringLiteral("%1.%2").arg(__GNUC__).arg(__GNUC_MINOR__);
#else
    // With another compiler the text is empty, and since every string contains the empty one, the
    // check on it then passes without testing anything.
    const QString compiler;
#endif

    for (const QString &year : {QStringLiteral("2026"), QStringLiteral("2027")}) {
        // The year-end rollover changes the year in memory; the box shows the value of the moment.
        variables().any_actual = year;
        // Emptied in each round, so that the size of 1 below counts this round's box alone.
        f.dialogs->shown.clear();
        w->action(QStringLiteral("menu_sobre"))->trigger();

        QCOMPARE(f.dialogs->shown.size(), 1);
        const ScriptedDialogs::Shown box = f.dialogs->shown[0];
        QCOMPARE(box.kind, QStringLiteral("information"));
        QCOMPARE(box.title, ca.value("titol_about_info"));
        const QString expectedHead = QString(head).replace(QStringLiteral("{versio}"), QStringLiteral("3.0.5"));
        const QString expectedTail = QString(tail).replace(QStringLiteral("{any_actual}"), year);
        QVERIFY2(box.text.startsWith(expectedHead), qPrintable(box.text));
        QVERIFY2(box.text.endsWith(expectedTail), qPrintable(box.text));
        // What remains between the known beginning and end is the runtime description. Its exact
        // wording is left open: it must fit on one line and name the Qt version and the compiler.
        const QString runtime =
            box.text.mid(expectedHead.size(), box.text.size() - expectedHead.size() - expectedTail.size());
        QVERIFY2(!runtime.contains(QLatin1Char('\n')), qPrintable(runtime));
        QVERIFY2(runtime.contains(QString::fromLatin1(qVersion())), qPrintable(runtime));
        QVERIFY2(runtime.contains(compiler), qPrintable(runtime));
    }

    // The footer keeps the year it was built with until a switch rebuilds it.
    QVERIFY2(w->Label1->text().startsWith(QStringLiteral("2024 ")), qPrintable(w->Label1->text()));
    // The window is in Catalan already, yet choosing it again rebuilds the footer, now with 2027,
    // the year last set in memory.
    w->action(QStringLiteral("menu_idioma_cat"))->trigger();
    QVERIFY2(w->Label1->text().startsWith(QStringLiteral("2027 ")), qPrintable(w->Label1->text()));
}

void TestUiMenu::configuracio_opensSettingsFileOrTellsUser_data()
{
    QTest::addColumn<bool>("openSucceeds");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("opens");
    QTest::newRow("opened") << true << true << true;
    QTest::newRow("no associated application") << false << true << false;
    // Opening would succeed here, so the message can come just from the program noticing by itself
    // that the file is missing.
    QTest::newRow("config.ini missing") << true << false << false;
}

void TestUiMenu::configuracio_opensSettingsFileOrTellsUser()
{
    QFETCH(bool, openSucceeds);
    QFETCH(bool, fileThere);
    QFETCH(bool, opens);
    // The entry exists just with debug set to "True"; without it there would be no action to
    // trigger.
    MainWindowFixture f({{QStringLiteral("debug"), QStringLiteral("True")}});
    Toplevel1 *w = f.build();
    QVERIFY(w);
    f.openSucceeds = openSucceeds;
    const QString config = f.dir.file(QStringLiteral("config.ini"));
    if (!fileThere) {
        QVERIFY(QFile::remove(config));
    }

    w->action(QStringLiteral("menu_config"))->trigger();

    if (opens) {
        QCOMPARE(f.opened, QList<QUrl>{QUrl::fromLocalFile(config)});
        QVERIFY(f.dialogs->shown.isEmpty());
    } else {
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("information"));
        QCOMPARE(f.dialogs->shown[0].title, QStringLiteral("Info"));
        // One message serves both failures: no application for the file, and no file.
        QCOMPARE(f.dialogs->shown[0].text, QStringLiteral("Obre manualment el fitxer config.ini"));
    }
    // The command neither creates a missing file nor removes an existing one.
    QCOMPARE(QFileInfo::exists(config), fileThere);
}

void TestUiMenu::logdoc_opensTheLogsFileOrTellsUser_data()
{
    QTest::addColumn<bool>("openSucceeds");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("opens");
    QTest::newRow("opened") << true << true << true;
    QTest::newRow("no associated application") << false << true << false;
    QTest::newRow("file.log missing") << true << false << false;
}

void TestUiMenu::logdoc_opensTheLogsFileOrTellsUser()
{
    QFETCH(bool, openSucceeds);
    QFETCH(bool, fileThere);
    QFETCH(bool, opens);
    MainWindowFixture f({{QStringLiteral("debug"), QStringLiteral("True")}});
    Toplevel1 *w = f.build();
    QVERIFY(w);
    f.openSucceeds = openSucceeds;
    // Something has to be logged first, so that the log file is there to be opened or removed.
    logger().info(QStringLiteral("abans d'obrir el registre"));
    const QString logFile = logger().filePath();
    QVERIFY(QFileInfo(logFile).isFile());
    if (!fileThere) {
        QVERIFY(QFile::remove(logFile));
    }
    // The log's place does not depend on the working directory.
    QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("elsewhere/deeper")));
    // From this folder a relative path to the log would lead nowhere, so the address opened below
    // has to be independent of it.
    QVERIFY(QDir::setCurrent(f.dir.file(QStringLiteral("elsewhere/deeper"))));

    w->action(QStringLiteral("menu_log"))->trigger();
    // Put back before the checks, as a failed one returns from the test at once and would leave
    // the process in the deeper folder.
    QDir::setCurrent(f.dir.path());

    if (opens) {
        QCOMPARE(f.opened, QList<QUrl>{QUrl::fromLocalFile(logFile)});
        QVERIFY(f.dialogs->shown.isEmpty());
        // It is the file the log writes to.
        logger().info(QStringLiteral("despres d'obrir el registre"));
        // Read back straight after logging, so the line has to be in the file by the time info()
        // returns.
        QVERIFY(read_file(f.opened[0].toLocalFile()).contains("despres d'obrir el registre"));
    } else {
        QCOMPARE(f.dialogs->shown.size(), 1);
        QCOMPARE(f.dialogs->shown[0].kind, QStringLiteral("information"));
        QCOMPARE(f.dialogs->shown[0].title, QStringLiteral("Info"));
        QCOMPARE(f.dialogs->shown[0].text, QStringLiteral("No s'ha trobat file.log"));
    }
}

void TestUiMenu::openWeb_opensUrlactSilently_data()
{
    QTest::addColumn<bool>("openSucceeds");
    QTest::newRow("opened") << true;
    QTest::newRow("browser fails") << false;
}

void TestUiMenu::openWeb_opensUrlactSilently()
{
    QFETCH(bool, openSucceeds);
    // With a query part, to show that the whole address reaches the browser unchanged.
    const QString url = QStringLiteral("https://descarregues.example.org/veltrum?canal=estable");
    MainWindowFixture f({{QStringLiteral("urlact"), url}});
    Toplevel1 *w = f.build();
    QVERIFY(w);
    f.openSucceeds = openSucceeds;
    const QStringList logBefore = f.logLines();

    w->action(QStringLiteral("menu_web"))->trigger();

    // Recorded in both rows: the attempt is made either way, and a failure brings neither a box
    // nor a log line.
    QCOMPARE(f.opened, QList<QUrl>{QUrl(url)});
    QVERIFY(f.dialogs->shown.isEmpty());
    QCOMPARE(f.logLines(), logBefore);
}

void TestUiMenu::dateLabel_weekdayNamesByLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("names"); // Monday first
    QTest::newRow("ca_ES") << QStringLiteral("ca_ES") << QStringList{"Dilluns",   "Dimarts",  "Dimecres", "Dijous",
                                                                     "Divendres", "Dissabte", "Diumenge"};
    QTest::newRow("es_ES") << QStringLiteral("es_ES")
                           << QStringList{"Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado", "Domingo"};
    const QStringList english = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // A language other than the two known codes falls back to English day names.
    QTest::newRow("en_GB") << QStringLiteral("en_GB") << english;
    // The code is compared with exact case, so this spelling counts as unknown too.
    QTest::newRow("ca_es (case differs)") << QStringLiteral("ca_es") << english;
}

void TestUiMenu::dateLabel_weekdayNamesByLanguage()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, names);
    MainWindowFixture f;
    Toplevel1 *w = f.build();
    QVERIFY(w);
    // Set directly, without a switch: the day names depend on this code and not on a loaded table.
    variables().lang = lang;
    const int counter = w->contadorAutoParada;
    const int reads = f.pointerReads;

    // Six days run from Monday 4 to Saturday 9 March.
    const QDate monday(2024, 3, 4);
    for (int i = 0; i < 7; ++i) {
        // For i = 6 the step is 279 days, which leads to Sunday 8 December 2024. The extra 273
        // days are 39 whole weeks, so the weekday still fits names[6].
        const QDate day = monday.addDays(i + (i == 6 ? 273 : 0)); // the Sunday in December: two-digit month
        Clock::setNow(QDateTime(day, QTime(23, 59, 58)));
        // Called directly instead of waiting for a tick, so that just the refresh of the two
        // labels is tested.
        w->refresh_rellotge();
        QCOMPARE(w->data_txt->text(), names[i] + QLatin1Char(' ') + day_of(day));
        QCOMPARE(w->rellotge_txt->text(), QStringLiteral("23:59:58"));
    }
    // The refresh alone leaves the inactivity watch alone.
    QCOMPARE(w->contadorAutoParada, counter);
    QCOMPARE(f.pointerReads, reads);
}

void TestUiMenu::dateLabel_fifthOfMarch2024InCatalan()
{
    // Single digits in every part of date and time: the clock label pads them to "07:04:03", the
    // date label leaves "5/3/2024" as it is.
    MainWindowFixture f({}, QDateTime(QDate(2024, 3, 5), QTime(7, 4, 3)));
    Toplevel1 *w = f.build();
    QVERIFY(w);
    // Before the first tick the clock shows this starting text and not the time of day.
    QCOMPARE(w->rellotge_txt->text(), QStringLiteral("00:00:00"));
    // Runs one clock cycle by hand, which fills both labels.
    w->update_rellotge();
    QCOMPARE(w->data_txt->text(), QStringLiteral("Dimarts 5/3/2024"));
    QCOMPARE(w->rellotge_txt->text(), QStringLiteral("07:04:03"));
}

// Provides main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUiMenu)
#include "tst_ui_menu.moc"
