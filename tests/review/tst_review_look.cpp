// The review windows' failure boundary: whatever an operation started from a button or a key throws, through the
// seams a window calls out to (the main window it tells of new projects, the callback told of a correction, the save
// dialog), ends that operation alone with the operation's own log line; what was already committed stays, and the
// window goes on working.

#include "db/sql.h"
#include "main_window_fixture.h"
#include "review/correction_window.h"
#include "review/gestio_hores_projectes.h"
#include "review/gestio_projectes.h"
#include "review/projects_changed.h"
#include "review/review_look.h"
#include "review_windows.h"
#include "shell/startup.h"
#include "thrown.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

#include <memory>

using thrown::throw_kind;

namespace {

// A main window that fails the first time it is told the projects changed.
struct FailingMainWindow : ProjectsChanged {
    explicit FailingMainWindow(QString kind)
        : kind(std::move(kind))
    {
    }
    void dades_combobox() override
    {
        ++told;
        if (told == 1) {
            throw_kind(kind);
        }
    }
    QString kind;
    int told = 0;
};

// Scripted dialogs whose save dialog fails instead of asking.
class FailingSaveDialog : public ScriptedDialogs
{
  public:
    explicit FailingSaveDialog(QString kind)
        : m_kind(std::move(kind))
    {
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { throw_kind(m_kind); }

  private:
    QString m_kind;
};

QStringList errors(const MainWindowFixture &f)
{
    return f.logLines().filter(QStringLiteral(" ERROR - "));
}

QStringList listed(const Toplevel4 *w)
{
    QStringList rows;
    for (int r = 0; r < w->model()->rowCount(); ++r) {
        rows.append(w->model()->cell(r, 1));
    }
    return rows;
}

} // namespace

class TestReviewLook : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        const TextTable ca = load_language(QStringLiteral("ca_ES"), QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"));
        set_startup_texts({ca, ca, ca, ca});
    }

    // The project is stored before the main window is told; the failure of the telling ends the add there, and
    // the next add goes through whole.
    void addProject_data() { thrown::add_kinds(); }
    void addProject()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        MainWindowFixture f;
        Toplevel1 *main = f.build();
        FailingMainWindow told(kind);
        auto *w = new Toplevel4(main, &told);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->Entry1->setFocus();
        QTest::keyClicks(w->Entry1, QStringLiteral("Alfa"));
        QTest::keyClick(w->Entry1, Qt::Key_Return);
        QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes")), QStringList{"Alfa"});
        QCOMPARE(told.told, 1);
        QCOMPARE(errors(f).size(), 1);
        QVERIFY2(errors(f).first().endsWith(QStringLiteral(" ERROR - Error afegint el projecte: ") + what),
                 qPrintable(errors(f).first()));

        QTest::keyClicks(w->Entry1, QStringLiteral("Beta"));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(f.sql(QStringLiteral("SELECT nom FROM projectes ORDER BY id")), (QStringList{"Alfa", "Beta"}));
        QCOMPARE(listed(w), (QStringList{"Alfa", "Beta"}));
        QCOMPARE(told.told, 2);
        QCOMPARE(errors(f).size(), 1);
        delete w;
    }

    // The correction is committed before anyone is told; a failure of the telling leaves it committed, listed and
    // undoable.
    void correctionTold_data() { thrown::add_kinds(); }
    void correctionTold()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00');"
                             "INSERT INTO tempdia(dia, temps) VALUES('5/3/2024', '01:00:00');"));
        Toplevel1 *main = f.build();
        int told = 0;
        auto *c = new CorrectionWindow(
            main,
            [&](const DayDeltas &) {
                ++told;
                throw_kind(kind);
            },
            QDate(2024, 3, 5), startup_texts().main);
        c->show();
        QVERIFY(QTest::qWaitForWindowExposed(c));
        c->treelist->setCurrentIndex(c->treelist->model()->index(0, 0));
        c->duration_field->setText(QStringLiteral("2:00:00"));
        QTest::mouseClick(c->btn_save, Qt::LeftButton);
        QCOMPARE(told, 1);
        QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM temps; SELECT temps FROM tempdia;")),
                 (QStringList{"02:00:00", "02:00:00"}));
        QCOMPARE(c->summary->text(), QStringLiteral("Sessions: 02:00:00   Total desat: 02:00:00"));
        QVERIFY(c->btn_undo->isEnabled());
        QCOMPARE(errors(f).size(), 1);
        QVERIFY2(
            errors(f).first().endsWith(QStringLiteral(" ERROR - Error en posar al dia el comptador del dia: ") + what),
            qPrintable(errors(f).first()));
        QVERIFY(f.dialogs->shown.isEmpty());

        // Undo from its key goes through the same way.
        c->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(c));
        QTest::keyClick(c->treelist, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(told, 2);
        QCOMPARE(f.sql(QStringLiteral("SELECT temps FROM temps; SELECT temps FROM tempdia;")),
                 (QStringList{"01:00:00", "01:00:00"}));
        QCOMPARE(errors(f).size(), 2);
        delete c;
    }

    // Each report's export logs its own line; no box is shown, no file is left, and the window still adds up.
    void reportExport_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("Excel, int") << "btn_excel"
                                    << "int"
                                    << "Error en exportar l'XLSX: unknown failure";
        QTest::newRow("Excel, standard") << "btn_excel"
                                         << "standard"
                                         << "Error en exportar l'XLSX: the disk is full";
        QTest::newRow("PDF, struct") << "btn_pdf"
                                     << "struct"
                                     << "Error en exportar el PDF: unknown failure";
        QTest::newRow("PDF, SQLite") << "btn_pdf"
                                     << "sqlite"
                                     << "Error en exportar el PDF: database is locked";
        QTest::newRow("Html, text") << "btn_html"
                                    << "text"
                                    << "Error en exportar l'HTML: unknown failure";
        QTest::newRow("Html, program") << "btn_html"
                                       << "program"
                                       << "Error en exportar l'HTML: no connection to the database";
    }
    void reportExport()
    {
        QFETCH(QString, button);
        QFETCH(QString, kind);
        QFETCH(QString, line);
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        f.sql(QStringLiteral("INSERT INTO temps(dia, projecte, temps) VALUES('5/3/2024', 'Alfa', '01:00:00');"));
        Toplevel1 *main = f.build();
        auto dialogs = std::make_unique<FailingSaveDialog>(kind);
        FailingSaveDialog *failing = dialogs.get();
        Dialogs::install(std::move(dialogs));
        f.dialogs = failing;
        auto *w = new Toplevel2(main, main);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(review_test::choose(w->projectes2, QStringLiteral("Alfa")));
        const QStringList before = QDir(f.dir.path()).entryList(QDir::Files);
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(errors(f).size(), 1);
        QVERIFY2(errors(f).first().endsWith(QStringLiteral(" ERROR - ") + line), qPrintable(errors(f).first()));
        QVERIFY(failing->shown.isEmpty());
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), before);
        QTest::mouseClick(w->total_button, Qt::LeftButton);
        QCOMPARE(w->Text2->toPlainText(), QStringLiteral("TOTAL: 1:00:00"));
        delete w;
    }
};

QTEST_MAIN(TestReviewLook)
#include "tst_review_look.moc"
