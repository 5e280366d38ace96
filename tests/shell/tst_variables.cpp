// The run-time settings read from config.ini at start-up, and the language each window unit reads anew.

#include "shell/variables.h"
#include "test_support.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {
using Overrides = QList<QPair<QString, std::optional<QString>>>;

// The installed settings with a comment line that brings the file to `size` bytes.
QByteArray padded_config(qsizetype size)
{
    // The '#' starts a comment line of its own because config_ini ends with a line break. One byte
    // is kept back for the final line break: with 200 bytes in `out` and a size of 1048576,
    // 1048375 times 'x' are added. The year 2031 lets a test see that this very file was read.
    QByteArray out = config_ini({{QStringLiteral("any_actual"), QStringLiteral("2031")}}) + '#';
    out += QByteArray(size - out.size() - 1, 'x') + '\n';
    return out;
}
} // namespace

// Each test makes a WorkDir first, so that the relative name config.ini means the file it has just
// written. load_variables fills the one object that variables() returns, and that object lives on
// from test to test and row to row; a test that checks what a load changed or left alone therefore
// sets a known state beforehand. window_language goes to the file itself, while
// startup_window_language and ConfigSectionMap answer from what load_variables read.
class TestVariables : public QObject
{
    Q_OBJECT

  private slots:
    void loadsAllSixAndTheFixedValues()
    {
        WorkDir dir;
        dir.write(QStringLiteral("config.ini"), config_ini({{QStringLiteral("debug"), QStringLiteral("True")},
                                                            {QStringLiteral("language"), QStringLiteral("es_ES")}}));
        // Both flags may still be true from an earlier load, so they are cleared first; otherwise
        // the checks below would pass even if load_variables did not set them.
        variables().crea = false;
        variables().bd_temp = false;
        load_variables(QStringLiteral("config.ini"));
        const Variables &v = variables();
        QCOMPARE(v.debug, std::optional<QString>(QStringLiteral("True")));
        QCOMPARE(v.urlact, std::optional<QString>(QStringLiteral("https://veltrum.example.com/")));
        QCOMPARE(v.urlver, std::optional<QString>(QStringLiteral("http://127.0.0.1:9/version")));
        QCOMPARE(v.segons_autoestop, std::optional<QString>(QStringLiteral("300")));
        QCOMPARE(v.lang, std::optional<QString>(QStringLiteral("es_ES")));
        QCOMPARE(v.any_actual, std::optional<QString>(QStringLiteral("2026")));
        // This value and the database name and folder below do not come from config.ini: the
        // version is compiled in and the other two are fixed.
        QCOMPARE(v.versio, QStringLiteral(VELTRUM_VERSION));
        QCOMPARE(v.nom_bd, QStringLiteral("veltrumbd.db"));
        QCOMPARE(v.ruta_bd, QStringLiteral("bd"));
        QVERIFY(v.crea);
        QVERIFY(v.bd_temp);
        QVERIFY(v.debugMode());

        // The map holds the six settings under their names in the file, so the language is found
        // as "language" here but as `lang` in Variables.
        const auto general = ConfigSectionMap(QStringLiteral("General"));
        QCOMPARE(general.size(), 6);
        QCOMPARE(general.value(QStringLiteral("urlver")), v.urlver);
    }

    void valuesAreTheTextAsRead()
    {
        WorkDir dir;
        // One file covers the syntax: ':' and '=' both separate, keys match in any case, "%%"
        // stands for one '%', a '#' after a value belongs to the value, and a further section is
        // allowed.
        dir.write(QStringLiteral("config.ini"),
                  "# installed\n[General]\nDEBUG: False\nurlact = http://h/?q=100%%\nurlver = a # b\n"
                  "segons_autoestop =\nLanguage = ca_ES\nany_actual = 2026\n[Other]\nx = 1\n");
        load_variables();
        QCOMPARE(variables().debug, std::optional<QString>(QStringLiteral("False")));
        QCOMPARE(variables().urlact, std::optional<QString>(QStringLiteral("http://h/?q=100%")));
        QCOMPARE(variables().urlver, std::optional<QString>(QStringLiteral("a # b")));
        // A key with nothing after the '=' has a value, the empty text. That differs from having
        // no value, which is what a value that cannot be read gives.
        QCOMPARE(variables().segons_autoestop, std::optional<QString>(QString()));
        QCOMPARE(variables().lang, std::optional<QString>(QStringLiteral("ca_ES")));
        QCOMPARE(ConfigSectionMap(QStringLiteral("Other")).value(QStringLiteral("x")),
                 std::optional<QString>(QStringLiteral("1")));
    }

    void lonePercentGivesNoValue()
    {
        WorkDir dir;
        // The '%' is neither doubled nor followed by another, so this one value cannot be read.
        // The load still succeeds and the other settings keep their values.
        dir.write(QStringLiteral("config.ini"),
                  config_ini({{QStringLiteral("urlact"), QStringLiteral("http://h/50%")}}));
        load_variables();
        QVERIFY(!variables().urlact);
        QVERIFY(variables().urlver);
        const auto general = ConfigSectionMap(QStringLiteral("General"));
        // Looking up an absent key would also give no value, so contains is what shows that the
        // key is still listed.
        QVERIFY(general.contains(QStringLiteral("urlact")));
        QVERIFY(!general.value(QStringLiteral("urlact")));
    }

    void failuresNameTheFile_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("content"); // no value: no file
        QTest::addColumn<QString>("fault");

        QTest::newRow("missing file") << std::optional<QByteArray>() << QStringLiteral("settings file not found");
        QTest::newRow("no section General") << std::optional<QByteArray>(config_ini().replace("[General]", "[Generic]"))
                                            << QStringLiteral("section [General] missing");
        // Section names are matched with their case, unlike keys.
        QTest::newRow("section name in other case")
            << std::optional<QByteArray>(config_ini().replace("[General]", "[general]"))
            << QStringLiteral("section [General] missing");
        // Leaves out one key at a time, which shows that each of the six is required and that the
        // message names the one that is gone.
        for (const char *key : {"debug", "urlact", "urlver", "segons_autoestop", "language", "any_actual"}) {
            const QString k = QString::fromLatin1(key);
            QTest::newRow(qPrintable(k + QLatin1String(" missing")))
                << std::optional<QByteArray>(config_ini({{k, std::nullopt}}))
                << QStringLiteral("key \"%1\" missing from section [General]").arg(k);
        }
        QTest::newRow("setting before the section") << std::optional<QByteArray>("debug = True\n" + config_ini())
                                                    << QStringLiteral("line 1: a line before the first section");
        QTest::newRow("section twice") << std::optional<QByteArray>(config_ini() + "[General]\n")
                                       << QStringLiteral("line 8: section [General] given twice");
        // "Debug" and "debug" are the same key, and the message gives it in lower case.
        QTest::newRow("key twice") << std::optional<QByteArray>(config_ini() + "Debug = True\n")
                                   << QStringLiteral("line 8: key \"debug\" given twice in section [General]");
        QTest::newRow("line of nothing known") << std::optional<QByteArray>(config_ini() + "what is this\n")
                                               << QStringLiteral("line 8: neither a section, a setting nor a comment");
        QTest::newRow("byte-order mark") << std::optional<QByteArray>("\xEF\xBB\xBF" + config_ini())
                                         << QStringLiteral("line 1: begins with a byte-order mark");
    }

    void failuresNameTheFile()
    {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(QString, fault);
        WorkDir dir;
        // What an earlier good read left stays as it was.
        dir.write(QStringLiteral("good.ini"), config_ini({{QStringLiteral("any_actual"), QStringLiteral("1999")}}));
        // The good settings go into a file of another name, so config.ini is really absent in the
        // row "missing file".
        load_variables(QStringLiteral("good.ini"));
        if (content) {
            dir.write(QStringLiteral("config.ini"), *content);
        }
        // The message carries the absolute path although load_variables is given a relative one.
        const QString expected =
            QFileInfo(dir.file(QStringLiteral("config.ini"))).absoluteFilePath() + QLatin1String(": ") + fault;
        try {
            load_variables(QStringLiteral("config.ini"));
            QFAIL("no ConfigError");
        } catch (const ConfigError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), expected);
        }
        // A failed load changes nothing. config_ini writes 2026 by default, so a load that stored
        // values before it found the fault would leave 2026 here in most rows, not 1999.
        QCOMPARE(variables().any_actual, std::optional<QString>(QStringLiteral("1999")));
    }

    // Only a regular file of at most 1 MiB is read: a FIFO would block the start-up for good, a device or a huge
    // file would fill the memory. Start-up ends with a message naming the cause and the file.
    void refusesWhatIsNotASettingsFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fault"); // empty: read

        QTest::newRow("FIFO") << "fifo" << QStringLiteral("settings file is a FIFO (named pipe), not a regular file");
        // The link is followed and the device behind it is what gets refused.
        QTest::newRow("link to /dev/zero")
            << "/dev/zero" << QStringLiteral("settings file is a device, not a regular file");
        QTest::newRow("folder") << "folder" << QStringLiteral("settings file is a folder, not a file");
        // 1024 * 1024 + 1 is 1048577; the row "exactly 1 MiB" has 1048576 bytes and is read, so
        // the limit is inclusive.
        QTest::newRow("one byte over 1 MiB")
            << "over" << QStringLiteral("settings file is larger than 1 MiB (1048577 bytes)");
        QTest::newRow("exactly 1 MiB") << "at" << QString();
        QTest::newRow("link to a regular file") << "link" << QString();
    }

    void refusesWhatIsNotASettingsFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fault);
        WorkDir dir;
        dir.write(QStringLiteral("good.ini"), config_ini({{QStringLiteral("any_actual"), QStringLiteral("1999")}}));
        // Puts 1999 into the shared settings, which shows later whether a refused file left them
        // alone and an accepted one replaced them.
        load_variables(QStringLiteral("good.ini"));
        const QString path = dir.file(QStringLiteral("config.ini"));
        if (kind == QLatin1String("fifo")) {
            // Nothing writes to this FIFO, so a plain open for reading would wait forever and the
            // test would hang instead of failing.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("/dev/zero")) {
            QVERIFY(QFile::link(kind, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("over")) {
            dir.write(QStringLiteral("config.ini"), padded_config(1024 * 1024 + 1));
        } else if (kind == QLatin1String("at")) {
            dir.write(QStringLiteral("config.ini"), padded_config(qsizetype(1) << 20));
        } else {
            // Year and language both differ from the defaults of config_ini, so the checks below
            // can tell that the target of the link was read.
            dir.write(QStringLiteral("installed.ini"),
                      config_ini({{QStringLiteral("any_actual"), QStringLiteral("2031")},
                                  {QStringLiteral("language"), QStringLiteral("es_ES")}}));
            QVERIFY(QFile::link(dir.file(QStringLiteral("installed.ini")), path));
        }

        if (fault.isEmpty()) {
            load_variables(QStringLiteral("config.ini"));
            QCOMPARE(variables().any_actual, std::optional<QString>(QStringLiteral("2031")));
            // The padded file overrides the year alone and keeps the default language ca_ES; just
            // the linked file asks for es_ES.
            QCOMPARE(window_language(),
                     kind == QLatin1String("link") ? QStringLiteral("es_ES") : QStringLiteral("ca_ES"));
            return;
        }
        const QString expected = QFileInfo(path).absoluteFilePath() + QLatin1String(": ") + fault;
        try {
            load_variables(QStringLiteral("config.ini"));
            QFAIL("no ConfigError from load_variables");
        } catch (const ConfigError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), expected);
        }
        QCOMPARE(variables().any_actual, std::optional<QString>(QStringLiteral("1999")));
        // window_language opens the file on its own, so it has to refuse the same kinds of file,
        // with the same message. It does not fall back to ca_ES here as it does when there is no
        // file.
        try {
            window_language();
            QFAIL("no ConfigError from window_language");
        } catch (const ConfigError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), expected);
        }
    }

    void missingSectionReachesTheCaller()
    {
        WorkDir dir;
        dir.write(QStringLiteral("config.ini"), config_ini());
        load_variables();
        // A section that the file lacks is an error, not an empty map, even after a load that went
        // well.
        QVERIFY_THROWS_EXCEPTION(ConfigError, ConfigSectionMap(QStringLiteral("Other")));
    }

    void debugModeOnlyForExactlyTrue_data()
    {
        QTest::addColumn<std::optional<QString>>("debug");
        QTest::addColumn<bool>("on");
        QTest::newRow("True") << std::optional<QString>(QStringLiteral("True")) << true;
        QTest::newRow("true") << std::optional<QString>(QStringLiteral("true")) << false;
        QTest::newRow("TRUE") << std::optional<QString>(QStringLiteral("TRUE")) << false;
        QTest::newRow("1") << std::optional<QString>(QStringLiteral("1")) << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        // A comment cannot follow a value on its line, so the value is the whole text "True # on"
        // and does not equal "True".
        QTest::newRow("True with a comment") << std::optional<QString>(QStringLiteral("True # on")) << false;
        // The lone '%' leaves debug without a value, and no value means off; the load itself does
        // not fail.
        QTest::newRow("unreadable") << std::optional<QString>(QStringLiteral("True%")) << false;
    }

    void debugModeOnlyForExactlyTrue()
    {
        QFETCH(std::optional<QString>, debug);
        QFETCH(bool, on);
        WorkDir dir;
        dir.write(QStringLiteral("config.ini"), config_ini({{QStringLiteral("debug"), debug}}));
        load_variables();
        QCOMPARE(variables().debugMode(), on);
    }

    void windowLanguage_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("content");
        QTest::addColumn<QString>("language"); // empty: ConfigError expected

        QTest::newRow("Spanish") << std::optional<QByteArray>(
                                        config_ini({{QStringLiteral("language"), QStringLiteral("es_ES")}}))
                                 << QStringLiteral("es_ES");
        // The other five settings are absent, which load_variables would reject; window_language
        // needs no more than the one key.
        QTest::newRow("key in other case")
            << std::optional<QByteArray>("[General]\nLANGUAGE = es_ES\n") << QStringLiteral("es_ES");
        // A key, section or file that is not there gives the default ca_ES. The last two rows
        // differ: there the language is given but cannot be used, and that is an error.
        QTest::newRow("key missing") << std::optional<QByteArray>(
                                            config_ini({{QStringLiteral("language"), std::nullopt}}))
                                     << QStringLiteral("ca_ES");
        QTest::newRow("section missing") << std::optional<QByteArray>("[Other]\nlanguage = es_ES\n")
                                         << QStringLiteral("ca_ES");
        QTest::newRow("empty file") << std::optional<QByteArray>("") << QStringLiteral("ca_ES");
        QTest::newRow("no file") << std::optional<QByteArray>() << QStringLiteral("ca_ES");
        QTest::newRow("lone percent") << std::optional<QByteArray>("[General]\nlanguage = es%\n") << QString();
        QTest::newRow("malformed") << std::optional<QByteArray>("[General]\nlanguage = a\nlanguage = b\n") << QString();
    }

    void windowLanguage()
    {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(QString, language);
        WorkDir dir;
        if (content) {
            dir.write(QStringLiteral("config.ini"), *content);
        }
        // No load_variables comes before this call, so the result rests on the file alone and not
        // on settings left by an earlier test.
        if (!language.isEmpty()) {
            QCOMPARE(window_language(), language);
            return;
        }
        try {
            window_language();
            QFAIL("no ConfigError");
        } catch (const ConfigError &e) {
            // Checks just that the message begins with the path of the file, as the two failing
            // rows have different causes.
            QVERIFY2(
                QString::fromUtf8(e.what()).startsWith(dir.file(QStringLiteral("config.ini")) + QLatin1String(": ")),
                e.what());
        }
    }

    // At start-up every window unit takes its language from the file as load_variables read it, with the result
    // window_language gives for that file.
    void startupWindowLanguage_data()
    {
        // A plain array, not an optional: load_variables runs first in this test and would already
        // fail without a file.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("language"); // empty: ConfigError expected

        QTest::newRow("Spanish") << config_ini({{QStringLiteral("language"), QStringLiteral("es_ES")}})
                                 << QStringLiteral("es_ES");
        // The replacement touches the key alone, as the value es_ES does not contain the word.
        QTest::newRow("key in other case")
            << config_ini({{QStringLiteral("language"), QStringLiteral("es_ES")}}).replace("language", "LANGUAGE")
            << QStringLiteral("es_ES");
        // A key in [DEFAULT] stands in for one that [General] lacks. It also counts as present for
        // load_variables, which would otherwise report the key as missing.
        QTest::newRow("key only in DEFAULT")
            << QByteArray("[DEFAULT]\nlanguage = es_ES\n" + config_ini({{QStringLiteral("language"), std::nullopt}}))
            << QStringLiteral("es_ES");
        // When both sections have the key, the one in [General] wins: es_ES, not ca_ES.
        QTest::newRow("General's key before DEFAULT's")
            << QByteArray("[DEFAULT]\nlanguage = ca_ES\n" +
                          config_ini({{QStringLiteral("language"), QStringLiteral("es_ES")}}))
            << QStringLiteral("es_ES");
        // load_variables accepts this file and merely leaves the language without a value; the
        // error comes when startup_window_language asks for it.
        QTest::newRow("lone percent") << config_ini({{QStringLiteral("language"), QStringLiteral("es%")}}) << QString();
    }

    void startupWindowLanguage()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, language);
        WorkDir dir;
        dir.write(QStringLiteral("config.ini"), content);
        load_variables();
        // A later change of the file is not seen: the file is read once.
        dir.write(QStringLiteral("config.ini"), config_ini({{QStringLiteral("language"), QStringLiteral("xx_XX")}}));
        // If the file were read again, the result would be xx_XX, and the row "lone percent" would
        // raise no error at all.
        if (!language.isEmpty()) {
            QCOMPARE(startup_window_language(), language);
            return;
        }
        try {
            startup_window_language();
            QFAIL("no ConfigError");
        } catch (const ConfigError &e) {
            // The error still names file, section and key, although it is raised after the load,
            // when config.ini already has other content.
            QCOMPARE(QString::fromUtf8(e.what()),
                     dir.file(QStringLiteral("config.ini")) +
                         QLatin1String(": the value of key \"language\" in section [General] cannot be read: a "
                                       "'%' not written \"%%\""));
        }
    }

    void windowLanguageReadsTheFileAnew()
    {
        WorkDir dir;
        dir.write(QStringLiteral("config.ini"), config_ini());
        load_variables();
        // The file changes after the load, from the default ca_ES to es_ES, so the two ways of
        // getting the language must now differ.
        dir.write(QStringLiteral("config.ini"), config_ini({{QStringLiteral("language"), QStringLiteral("es_ES")}}));
        QCOMPARE(window_language(), QStringLiteral("es_ES"));
        // window_language returns the new language without storing it; the shared settings keep
        // what load_variables put there.
        QCOMPARE(variables().lang, std::optional<QString>(QStringLiteral("ca_ES")));
    }
};

// The tests work on files and values alone, so the main function without a GUI is enough and they
// run without a display.
QTEST_GUILESS_MAIN(TestVariables)
#include "tst_variables.moc"
