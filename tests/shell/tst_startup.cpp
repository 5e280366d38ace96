// The loading steps of start-up: the log first, then the settings, then the text tables of every window unit.

#include "shell/log.h"
#include "shell/startup.h"
#include "shell/variables.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

// Runs load_startup on a scratch WorkDir filled by installData and checks how it ends: with
// StartupTexts for a good configuration, or with a StartupError whose text names the step that
// failed. Each test writes its own config.ini before the call, as that is where the language comes
// from. The log and the settings are reached through logger() and variables(), which outlive a
// single test, so a test that compares a setting first puts a known value there.
class TestStartup : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test calls this after every data row, also one that failed, so a log left open by one row
    // cannot upset the isOpen() check of the next. The settings are not reset here.
    void cleanup() { logger().close(); }

    // A log that cannot be opened ends the start-up before the settings are read.
    void unopenableLogEndsTheStartup_data()
    {
        QTest::addColumn<QString>("blocker"); // what stands where the log needs a folder or a file
        QTest::addColumn<QString>("fault");
        QTest::newRow("log folder is a file")
            << QStringLiteral("file") << QStringLiteral("cannot open the log: cannot create the log folder ");
        QTest::newRow("file.log is a folder")
            << QStringLiteral("folder") << QStringLiteral("cannot open the log: cannot open the log file ");
    }

    void unopenableLogEndsTheStartup()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, fault);
        WorkDir dir;
        dir.installData();
        // 1999 is a marker: config.ini is written below without it, so finding it still in
        // variables() at the end shows that load_startup stopped before the settings.
        dir.write(QStringLiteral("earlier.ini"), config_ini({{QStringLiteral("any_actual"), QStringLiteral("1999")}}));
        load_variables(QStringLiteral("earlier.ini"));
        dir.write(QStringLiteral("config.ini"), config_ini());
        const QString logs = dir.file(QStringLiteral("logs"));
        // A plain file named logs stops the folder from being created; a folder named file.log
        // lets logs exist but stops the file inside it from being opened.
        if (blocker == QLatin1String("file")) {
            dir.write(QStringLiteral("logs"), "not a folder\n");
        } else {
            QVERIFY(QDir().mkpath(logs + QLatin1String("/file.log")));
        }

        try {
            load_startup(logs);
            QFAIL("the start-up went on without a log");
        } catch (const StartupError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(fault), e.what());
        }
        QVERIFY(!logger().isOpen());
        QCOMPARE(variables().any_actual, std::optional<QString>(QStringLiteral("1999"))); // config.ini not read
    }

    // Every window unit holds the table of the language in config.ini, read once.
    void everyWindowHoldsTheStartupLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("menu_file");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("Catalan") << QStringLiteral("ca_ES") << QStringLiteral("Fitxer") << QStringLiteral("Cancel·la");
        QTest::newRow("Spanish") << QStringLiteral("es_ES") << QStringLiteral("Archivo") << QStringLiteral("Cancelar");
    }

    void everyWindowHoldsTheStartupLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, menu_file);
        QFETCH(QString, cancel);
        WorkDir dir;
        dir.installData();
        dir.write(QStringLiteral("config.ini"), config_ini({{QStringLiteral("language"), language}}));
        const StartupTexts texts = load_startup(dir.file(QStringLiteral("logs")));
        QVERIFY(logger().isOpen());
        QCOMPARE(variables().lang, std::optional<QString>(language));
        // Qt's own texts (here a button of the boxes) speak it too.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        // The size shows that no key is missing, and menu_file shows which language was loaded:
        // with es_ES all four tables must give "Archivo".
        for (const TextTable *table : {&texts.horesdies, &texts.projhores, &texts.projectes, &texts.main}) {
            QCOMPARE(table->size(), all_text_keys().size());
            QCOMPARE(table->get(QStringLiteral("menu_file")), menu_file);
        }
    }

    void unreadableLanguageEndsTheStartup_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("fault"); // after the folder of the working directory
        // This row fails while config.ini is being read; fr_FR below is a readable value and fails
        // later, at its text table.
        QTest::newRow("lone percent") << QStringLiteral("es%")
                                      << QStringLiteral("/config.ini: the value of key \"language\" in section "
                                                        "[General] cannot be read: a '%' not written \"%%\"");
        QTest::newRow("no table of that language")
            << QStringLiteral("fr_FR") << QStringLiteral("/lang/fr_FR.json: text table not found");
    }

    void unreadableLanguageEndsTheStartup()
    {
        QFETCH(QString, language);
        QFETCH(QString, fault);
        WorkDir dir;
        dir.installData();
        dir.write(QStringLiteral("config.ini"), config_ini({{QStringLiteral("language"), language}}));
        try {
            load_startup(dir.file(QStringLiteral("logs")));
            // The only comparison is in the catch block, so without this line a start-up that
            // succeeded would pass the test.
            QFAIL("no StartupError");
        } catch (const StartupError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QFileInfo(dir.path()).absoluteFilePath() + fault);
        }
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
