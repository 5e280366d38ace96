// The real boxes, shown and answered: their texts show as they are, whatever markup a name in them looks like, and
// a box shown without the keyboard can still be given it once it is on the screen.

#include "shell/dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// What the box showed, read while it is open.
struct SeenBox {
    bool seen = false;
    QString title;
    QString shownText; // the text as its label shows it
    bool focusableWhenShown = false;
};

// Reads the open box once it is on the screen, then closes it with its first button.
void answer_box(SeenBox &seen)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) {
        QTimer::singleShot(10, [&seen] { answer_box(seen); });
        return;
    }
    seen.seen = true;
    seen.title = box->windowTitle();
    const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (label) {
        // A label reads a text that looks like markup as rich text unless it is told the text is plain.
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        seen.shownText = rich ? QStringLiteral("(read as markup) ") + label->text() : label->text();
    }
    seen.focusableWhenShown = !(box->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    box->buttons().constFirst()->click();
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

  private slots:
    void textsShowAsTheyAre_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        for (const char *kind : {"information", "error", "error_without_focus", "question"}) {
            const QString k = QString::fromLatin1(kind);
            QTest::newRow(qPrintable(k + QStringLiteral(": a tag")))
                << k << QStringLiteral("<b>Alfa</b> no s'ha pogut desar.");
            QTest::newRow(qPrintable(k + QStringLiteral(": a tag further on")))
                << k << QStringLiteral("El projecte <i>R&D</i> (00:00:05) no s'ha desat.");
            QTest::newRow(qPrintable(k + QStringLiteral(": a character reference")))
                << k << QStringLiteral("El projecte A&lt;B no s'ha desat.");
            QTest::newRow(qPrintable(k + QStringLiteral(": plain"))) << k << QStringLiteral("Alfa: 00:00:05");
        }
    }

    void textsShowAsTheyAre()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QWidget parent;
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        SeenBox seen;
        QTimer::singleShot(0, [&seen] { answer_box(seen); });
        Dialogs &dialogs = Dialogs::instance();
        const QString title = QStringLiteral("Temps no desat");
        if (kind == QLatin1String("information")) {
            dialogs.information(&parent, title, text);
        } else if (kind == QLatin1String("error")) {
            dialogs.error(&parent, title, text);
        } else if (kind == QLatin1String("error_without_focus")) {
            dialogs.error_without_focus(&parent, title, text);
        } else {
            dialogs.question(&parent, title, text);
        }
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.shownText, text);
        // Shown without the keyboard or not, once on the screen the box takes it when the user goes to it.
        QVERIFY(seen.focusableWhenShown);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
