// The keyboard mnemonics every window's labels get: which letter a label takes, read back the way Qt reads it.

#include "shell/look.h"

#include <QKeySequence>
#include <QStringList>
#include <QTest>

namespace {
// The Alt key Qt gives a label, or none.
QKeySequence alt(QChar letter)
{
    return letter.isNull() ? QKeySequence()
                           : QKeySequence(QKeyCombination(Qt::ALT, Qt::Key(letter.toUpper().unicode())));
}
} // namespace

class TestLook : public QObject
{
    Q_OBJECT

  private slots:
    void mnemonic_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<QString>("takenAfter");
        QTest::newRow("first letter") << QStringLiteral("Fitxer") << QString() << QStringLiteral("&Fitxer")
                                      << QChar(u'f') << QStringLiteral("f");
        QTest::newRow("first letter not taken") << QStringLiteral("Fitxer") << QStringLiteral("f")
                                                << QStringLiteral("F&itxer") << QChar(u'i') << QStringLiteral("fi");
        QTest::newRow("taken in the other case") << QStringLiteral("fitxer") << QStringLiteral("fi")
                                                 << QStringLiteral("fi&txer") << QChar(u't') << QStringLiteral("fit");
        QTest::newRow("punctuation and spaces skipped")
            << QStringLiteral("(H:MM)") << QString() << QStringLiteral("(&H:MM)") << QChar(u'h') << QStringLiteral("h");
        QTest::newRow("a digit") << QStringLiteral("2 hores") << QString() << QStringLiteral("&2 hores") << QChar(u'2')
                                 << QStringLiteral("2");
        QTest::newRow("an accented capital")
            << QStringLiteral("Ésser") << QString() << QStringLiteral("&Ésser") << QChar(u'é') << QStringLiteral("é");
        // The text's own '&' is shown, never taken for the mark, and the mark may follow it.
        QTest::newRow("own ampersand") << QStringLiteral("R&D") << QString() << QStringLiteral("&R&&D") << QChar(u'r')
                                       << QStringLiteral("r");
        QTest::newRow("mark after own ampersand") << QStringLiteral("R&D") << QStringLiteral("r")
                                                  << QStringLiteral("R&&&D") << QChar(u'd') << QStringLiteral("rd");
        QTest::newRow("ampersand first") << QStringLiteral("& suport") << QString() << QStringLiteral("&& &suport")
                                         << QChar(u's') << QStringLiteral("s");
        // Every letter taken: the first one is shared rather than the label left without a key.
        QTest::newRow("every letter taken") << QStringLiteral("Ok") << QStringLiteral("ko") << QStringLiteral("&Ok")
                                            << QChar(u'o') << QStringLiteral("ko");
        QTest::newRow("no letter") << QStringLiteral("\u25C0 -") << QStringLiteral("a") << QStringLiteral("\u25C0 -")
                                   << QChar() << QStringLiteral("a");
        QTest::newRow("only an ampersand")
            << QStringLiteral("&") << QString() << QStringLiteral("&&") << QChar() << QString();
        QTest::newRow("empty") << QString() << QString() << QString() << QChar() << QString();
    }

    void mnemonic()
    {
        QFETCH(QString, text);
        QFETCH(QString, taken);
        QFETCH(QString, label);
        QFETCH(QChar, key);
        QFETCH(QString, takenAfter);
        QCOMPARE(look::mnemonic(text, taken), label);
        QCOMPARE(QKeySequence::mnemonic(label), alt(key));
        QCOMPARE(taken, takenAfter);
    }

    // The labels a window shows together, made with one `taken`, get different keys as long as letters last.
    void labelsShownTogetherGetDifferentKeys()
    {
        QString taken;
        QStringList labels;
        for (const QString &text :
             {QStringLiteral("Desa"), QStringLiteral("Desfés"), QStringLiteral("Dia"), QStringLiteral("Edita")}) {
            labels << look::mnemonic(text, taken);
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("&Desa"), QStringLiteral("D&esfés"), QStringLiteral("D&ia"),
                                      QStringLiteral("Edi&ta")}));
        QCOMPARE(taken, QStringLiteral("deit"));
    }
};

QTEST_APPLESS_MAIN(TestLook)
#include "tst_look.moc"
