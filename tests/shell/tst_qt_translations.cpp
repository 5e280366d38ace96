// Qt's own texts in the program's language: the buttons of boxes and the file dialogs with their "already exists"
// question, from the translation files shipped beside the program; a switch replaces them, and a language whose
// file is missing leaves Qt's English rather than the previous language.

#include "shell/log.h"
#include "shell/qt_translations.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
const QString kShipped = QStringLiteral(VELTRUM_BINARY_DIR "/translations");
const char *const kExists = "%1 already exists.\nDo you want to replace it?";

QString qt_text(const char *context, const char *source)
{
    return QCoreApplication::translate(context, source);
}

QStringList log_lines(const QString &folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("file.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                       : QStringList();
}
} // namespace

class TestQtTranslations : public QObject
{
    Q_OBJECT

  private slots:
    void cleanup()
    {
        logger().close();
        use_qt_translations(QString(), QString()); // Qt's English again
    }

    void textsOfTheLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("yes");
        QTest::addColumn<QString>("exists"); // how the "already exists" question begins

        QTest::newRow("Catalan") << QStringLiteral("ca_ES") << QStringLiteral("Cancel·la") << QStringLiteral("&Sí")
                                 << QStringLiteral("%1 ja existeix.");
        QTest::newRow("Spanish") << QStringLiteral("es_ES") << QStringLiteral("Cancelar") << QStringLiteral("&Sí")
                                 << QStringLiteral("El fichero %1 ya existe.");
    }

    // The shipped files hold what the program's boxes and file dialogs show.
    void textsOfTheLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, cancel);
        QFETCH(QString, yes);
        QFETCH(QString, exists);
        QCOMPARE(qt_text("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        QVERIFY(use_qt_translations(code, kShipped));
        QCOMPARE(qt_text("QPlatformTheme", "Cancel"), cancel);
        QCOMPARE(qt_text("QPlatformTheme", "&Yes"), yes);
        QVERIFY2(qt_text("QFileDialog", kExists).startsWith(exists), qPrintable(qt_text("QFileDialog", kExists)));
    }

    // Each switch replaces the texts of the one before; none is stacked under the new one.
    void switchReplacesTheTexts()
    {
        QVERIFY(use_qt_translations(QStringLiteral("ca_ES"), kShipped));
        QCOMPARE(qt_text("QPlatformTheme", "Cancel"), QStringLiteral("Cancel·la"));
        QVERIFY(use_qt_translations(QStringLiteral("es_ES"), kShipped));
        QCOMPARE(qt_text("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
        QVERIFY(use_qt_translations(QStringLiteral("ca_ES"), kShipped));
        QCOMPARE(qt_text("QPlatformTheme", "Cancel"), QStringLiteral("Cancel·la"));
    }

    void missingFileLeavesQtsEnglish_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("folder"); // empty: a folder with a damaged file only
        QTest::newRow("no such folder") << QStringLiteral("es_ES") << QStringLiteral("/nonexistent/translations");
        QTest::newRow("a language Qt's files lack") << QStringLiteral("xx_XX") << kShipped;
        QTest::newRow("a damaged file") << QStringLiteral("es_ES") << QString();
    }

    // Never the previous language's texts: Qt's English, and the log says which file was missing.
    void missingFileLeavesQtsEnglish()
    {
        QFETCH(QString, code);
        QFETCH(QString, folder);
        WorkDir dir;
        QVERIFY(logger().open(dir.file(QStringLiteral("logs"))));
        if (folder.isEmpty()) {
            dir.write(QStringLiteral("translations/qtbase_es.qm"), QByteArray("not a translation file"));
            folder = dir.file(QStringLiteral("translations"));
        }
        QVERIFY(use_qt_translations(QStringLiteral("ca_ES"), kShipped));
        QVERIFY(!use_qt_translations(code, folder));
        QCOMPARE(qt_text("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        const QStringList lines = log_lines(dir.file(QStringLiteral("logs")));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral(" - ERROR - No s'han pogut carregar els textos de Qt per a ") +
                                        code + QStringLiteral(": ")),
                 qPrintable(lines.first()));
    }

    // The program looks for them beside itself, where the build and the installation put them.
    void folderBesideTheProgram()
    {
        QCOMPARE(qt_translations_folder(), QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
        QVERIFY(use_qt_translations(QStringLiteral("es_ES")));
        QCOMPARE(qt_text("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    }
};

QTEST_GUILESS_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
