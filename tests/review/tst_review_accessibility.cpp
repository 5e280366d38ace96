// The review windows as a screen reader meets them through Qt's accessibility interface: every combo box, entry,
// table and total box is named after the caption shown beside it, in the language of the text tables, and no
// input of a window is left without a name.

#include "review/gestio_hores_dies.h"
#include "review/gestio_hores_projectes.h"
#include "review/gestio_projectes.h"
#include "review/projects_changed.h"
#include "review_fixture.h"
#include "shell/startup.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

struct NoMainWindow : ProjectsChanged {
    void dades_combobox() override {}
};

// A widget of the window and the caption it should be named after: the text of a label or button of the window
// (by object name), or a key of the text table.
struct Named {
    QString widget;
    QString caption;
};

QString caption_of(QMainWindow *window, const QString &name)
{
    if (auto *label = window->findChild<QLabel *>(name)) {
        return label->text();
    }
    if (auto *button = window->findChild<QPushButton *>(name)) {
        return button->text();
    }
    return QStringLiteral("<no caption %1>").arg(name);
}

QString accessible_name(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Every input a screen reader offers in the window (combo boxes, entries, text boxes, tables), as "role name"
// for those without a name.
QStringList unnamed_inputs(QAccessibleInterface *face, int depth = 0)
{
    QStringList found;
    if (!face || depth > 12) {
        return found;
    }
    const QAccessible::Role role = face->role();
    const bool input = role == QAccessible::ComboBox || role == QAccessible::EditableText ||
                       role == QAccessible::Table || role == QAccessible::Tree;
    // An editable combo box's own entry speaks for the box around it.
    const bool insideComboBox = face->parent() && face->parent()->role() == QAccessible::ComboBox;
    if (input && !insideComboBox && face->text(QAccessible::Name).trimmed().isEmpty()) {
        found.append(QStringLiteral("%1 %2").arg(int(role)).arg(face->object() ? face->object()->objectName()
                                                                               : QStringLiteral("?")));
    }
    if (role == QAccessible::Table || role == QAccessible::Tree) {
        return found; // its cells are rows, not inputs
    }
    for (int i = 0; i < face->childCount(); ++i) {
        found += unnamed_inputs(face->child(i), depth + 1);
    }
    return found;
}

} // namespace

class TestReviewAccessibility : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void namesAreTheCaptionsShownBeside_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("window");
        for (const char *language : {"ca_ES", "es_ES"}) {
            for (const char *window : {"Toplevel2", "Toplevel3", "Toplevel4"}) {
                QTest::addRow("%s %s", window, language)
                    << QString::fromLatin1(language) << QString::fromLatin1(window);
            }
        }
    }

    void namesAreTheCaptionsShownBeside()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        review_test::ReviewDb db;
        db.sql(QStringLiteral("INSERT INTO projectes(nom) VALUES('Alfa');"));
        const TextTable texts = load_language(language, QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"));
        NoMainWindow main;
        std::unique_ptr<QMainWindow> w;
        QList<Named> named;
        if (window == u"Toplevel2") {
            w = std::make_unique<Toplevel2>(nullptr, &main, texts);
            named = {
                {"projectes2", "Label2"}, {"TCombobox2", "Label3"}, {"treelist", "Label1"}, {"Text2", "total_button"}};
        } else if (window == u"Toplevel3") {
            w = std::make_unique<Toplevel3>(nullptr, &main, texts);
            named = {{"TCombobox2", "Label3"}, {"treelist", "Label1"}, {"Text2", "total_button"}};
        } else {
            w = std::make_unique<Toplevel4>(nullptr, &main, texts);
            named = {{"Entry1", "Label2"}, {"treelistp", "Label1"}};
        }
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        for (const Named &n : named) {
            auto *widget = w->findChild<QWidget *>(n.widget);
            QVERIFY2(widget, qPrintable(n.widget));
            const QString caption = caption_of(w.get(), n.caption);
            QVERIFY2(!caption.isEmpty(), qPrintable(n.caption));
            QCOMPARE(accessible_name(widget), caption);
            // A label caption is the widget's label for the screen reader as well (Qt's tables tell no relations).
            auto *label = w->findChild<QLabel *>(n.caption);
            if (label) {
                QCOMPARE(label->buddy(), widget);
            }
            if (label && !qobject_cast<QAbstractItemView *>(widget)) {
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
                bool labelled = false;
                for (const auto &relation : face->relations(QAccessible::Label)) {
                    labelled = labelled || relation.first->object() == label;
                }
                QVERIFY2(labelled, qPrintable(n.widget + QStringLiteral(" is not labelled by ") + n.caption));
            }
        }
        QCOMPARE(unnamed_inputs(QAccessible::queryAccessibleInterface(w.get())), QStringList());
    }
};

QTEST_MAIN(TestReviewAccessibility)
#include "tst_review_accessibility.moc"
