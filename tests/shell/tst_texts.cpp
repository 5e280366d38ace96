// Text tables: reading a language file, filling the fields of a text, and the two tables shipped with the program.

#include "shell/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestTexts : public QObject
{
    Q_OBJECT

  private slots:
    void loadLanguage_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("content"); // no value: no file
        QTest::addColumn<QString>("fault");                     // empty: loads

        QTest::newRow("missing file") << std::optional<QByteArray>() << QStringLiteral("text table not found");
        QTest::newRow("byte-order mark") << std::optional<QByteArray>("\xEF\xBB\xBF{\"app_name\": \"Veltrum\"}")
                                         << QStringLiteral("begins with a byte-order mark");
        QTest::newRow("invalid JSON") << std::optional<QByteArray>("{\"app_name\": \"Veltrum\",}")
                                      << QStringLiteral("not valid JSON");
        // The object itself is complete here; the row fails because the whole file has to be one
        // JSON document, with nothing but blanks after it.
        QTest::newRow("text after the object")
            << std::optional<QByteArray>("{\"a\": \"b\"} x") << QStringLiteral("not valid JSON");
        // An optional holding an empty array still creates the file, so this row is a broken table
        // and not a missing one.
        QTest::newRow("empty file") << std::optional<QByteArray>("") << QStringLiteral("not valid JSON");
        QTest::newRow("top-level array") << std::optional<QByteArray>("[\"Veltrum\"]")
                                         << QStringLiteral("not a JSON object");
        // The valid member "a" comes along so that the message must name the member at fault, not
        // just any member.
        QTest::newRow("number member") << std::optional<QByteArray>("{\"a\": \"b\", \"app_name\": 3}")
                                       << QStringLiteral("the member \"app_name\" is not a text");
        QTest::newRow("null member") << std::optional<QByteArray>("{\"app_name\": null}")
                                     << QStringLiteral("the member \"app_name\" is not a text");
        QTest::newRow("object member") << std::optional<QByteArray>("{\"app_name\": {\"x\": \"y\"}}")
                                       << QStringLiteral("the member \"app_name\" is not a text");
        // The literal is split after \xA7 because a hex escape takes in every hex digit that
        // follows: the "a" of "Comença" would otherwise become part of it.
        QTest::newRow("valid") << std::optional<QByteArray>(
                                      "{\"app_name\": \"Veltrum\", \"not_start_text\": \"Comen\xC3\xA7"
                                      "a {projecte}\"}")
                               << QString();
    }

    void loadLanguage()
    {
        QFETCH(std::optional<QByteArray>, content);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("lang"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QFileInfo(folder + QLatin1String("/es_ES.json")).absoluteFilePath();
        if (content) {
            // The inner block closes the file, and so flushes it, before load_language opens the
            // same path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(*content);
        }
        if (fault.isEmpty()) {
            const TextTable table = load_language(QStringLiteral("es_ES"), folder);
            QCOMPARE(table.size(), 2);
            QCOMPARE(table.get(QStringLiteral("app_name")), QStringLiteral("Veltrum"));
            QCOMPARE(table[QStringLiteral("not_start_text")], QString::fromUtf8("Comença {projecte}"));
            // A key the table lacks is an error that quotes the key, not an empty text.
            try {
                table.get(QStringLiteral("menu_file"));
                QFAIL("no TextError");
            } catch (const TextError &e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("\"menu_file\"")), e.what());
            }
            return;
        }
        try {
            load_language(QStringLiteral("es_ES"), folder);
            QFAIL("no TextError");
        } catch (const TextError &e) {
            const QString what = QString::fromUtf8(e.what());
            // Compares the start only, so the message may go on after the fault, for instance with
            // details from the JSON parser.
            QVERIFY2(what.startsWith(path + QLatin1String(": ") + fault), e.what());
            // The language switch tells a missing file apart from a broken one.
            QCOMPARE(dynamic_cast<const TextTableMissing *>(&e) != nullptr, !content.has_value());
        }
    }

    // Only a regular file of at most 8 MiB is read as a text table; anything else is a broken table, not a missing
    // one, and the message names the cause and the file.
    void refusesWhatIsNotATextTable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fault"); // empty: read

        QTest::newRow("FIFO") << "fifo" << QStringLiteral("text table is a FIFO (named pipe), not a regular file");
        // The device reports a size of 0 but yields bytes without end, so a check of the size
        // alone would let it through; the kind of file has to be looked at too.
        QTest::newRow("link to /dev/zero")
            << "/dev/zero" << QStringLiteral("text table is a device, not a regular file");
        QTest::newRow("folder") << "folder" << QStringLiteral("text table is a folder, not a file");
        // 8 * 1024 * 1024 is 8388608, so this file is one byte past the limit; the row "exactly 8
        // MiB" shows that the limit itself is still allowed.
        QTest::newRow("one byte over 8 MiB")
            << "over" << QStringLiteral("text table is larger than 8 MiB (8388609 bytes)");
        QTest::newRow("exactly 8 MiB") << "at" << QString();
        // A link is judged by what it leads to: this one is read, while the link to the device
        // above is refused.
        QTest::newRow("link to a regular file") << "link" << QString();
    }

    void refusesWhatIsNotATextTable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("lang"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QFileInfo(folder + QLatin1String("/es_ES.json")).absoluteFilePath();
        auto write = [](const QString &where, qsizetype size) {
            // A valid table, brought to `size` bytes by blanks after the object.
            QByteArray json = "{\"app_name\": \"Veltrum\"}";
            // The object takes 23 bytes, so a size of 100 adds 77 blanks. A size below 23 could
            // not be met.
            json += QByteArray(size - json.size(), ' ');
            QFile f(where);
            // A short write counts as a failure, since a file of the wrong size would test the
            // wrong side of the limit. The file is closed on return, before it is loaded.
            return f.open(QIODevice::WriteOnly) && f.write(json) == json.size();
        };
        if (kind == QLatin1String("fifo")) {
            // mkfifo takes the path as bytes, hence encodeName. No one opens the other end, so a
            // loader that simply opened the path for reading would hang this test.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("/dev/zero")) {
            QVERIFY(QFile::link(kind, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("over")) {
            QVERIFY(write(path, 8 * 1024 * 1024 + 1));
        } else if (kind == QLatin1String("at")) {
            QVERIFY(write(path, qsizetype(8) << 20)); // 8 MiB
        } else {
            // The target lies outside the language folder under another name, so the table can be
            // reached through the link alone.
            QVERIFY(write(dir.filePath(QStringLiteral("shipped.json")), 100));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("shipped.json")), path));
        }

        if (fault.isEmpty()) {
            // Also shows that the long run of blanks after the object does no harm at the full 8
            // MiB.
            QCOMPARE(load_language(QStringLiteral("es_ES"), folder).get(QStringLiteral("app_name")),
                     QStringLiteral("Veltrum"));
            return;
        }
        try {
            load_language(QStringLiteral("es_ES"), folder);
            QFAIL("no TextError");
        } catch (const TextError &e) {
            // The whole message is compared here, including the byte count of the oversized file.
            QCOMPARE(QString::fromUtf8(e.what()), path + QLatin1String(": ") + fault);
            QVERIFY(!dynamic_cast<const TextTableMissing *>(&e));
        }
    }

    void fill_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filled"); // empty: TextError expected

        QTest::newRow("field") << QStringLiteral("Projecte {projecte} iniciat")
                               << QStringLiteral("Projecte Web iniciat");
        QTest::newRow("repeated field") << QStringLiteral("{projecte}/{projecte}") << QStringLiteral("Web/Web");
        QTest::newRow("two fields") << QStringLiteral("{any_guardat} -> {any_actual}")
                                    << QStringLiteral("2025 -> 2026");
        QTest::newRow("doubled braces") << QStringLiteral("{{projecte}} {{ }}") << QStringLiteral("{projecte} { }");
        // Read from the left: "{{" gives "{", then "{projecte}" gives "Web", then "}}" gives "}".
        QTest::newRow("doubled brace around a field") << QStringLiteral("{{{projecte}}}") << QStringLiteral("{Web}");
        QTest::newRow("no fields") << QStringLiteral("Sense camps: 100%") << QStringLiteral("Sense camps: 100%");
        // Values that the text does not use are no error, so a translation may leave a field out.
        QTest::newRow("field left out") << QStringLiteral("Cap") << QStringLiteral("Cap");
        QTest::newRow("field not given") << QStringLiteral("Error: {e}") << QString();
        QTest::newRow("lone opening brace") << QStringLiteral("a { b") << QString();
        QTest::newRow("opening brace at end") << QStringLiteral("a {") << QString();
        QTest::newRow("lone closing brace") << QStringLiteral("a } b") << QString();
        // The first closing brace ends the field, which leaves the second one alone and undoubled.
        QTest::newRow("closing brace after a field") << QStringLiteral("{projecte}}") << QString();
        QTest::newRow("empty field") << QStringLiteral("{}") << QString();
        QTest::newRow("positional field") << QStringLiteral("{0}") << QString();
        QTest::newRow("format suffix") << QStringLiteral("{projecte:>10}") << QString();
        // The name is taken as written; blanks are not trimmed to make it match "projecte".
        QTest::newRow("blanks in the name") << QStringLiteral("{ projecte }") << QString();
    }

    void fill()
    {
        QFETCH(QString, text);
        QFETCH(QString, filled);
        // The name "e" must stay out of this list, as the row "field not given" relies on its
        // absence.
        const Fields fields = {{QStringLiteral("projecte"), QStringLiteral("Web")},
                               {QStringLiteral("any_guardat"), QStringLiteral("2025")},
                               {QStringLiteral("any_actual"), QStringLiteral("2026")}};
        if (!filled.isEmpty()) {
            // The leading :: is needed because this slot, also named fill, hides the free function
            // inside the class.
            QCOMPARE(::fill(text, fields), filled);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(TextError, ::fill(text, fields));
    }

    void valueWithBracesIsNotReadAgain()
    {
        // Filling is a single pass. If the inserted value were scanned again, "{projecte}" would
        // be a field not given and the last "}" a lone brace, and both raise TextError.
        QCOMPARE(::fill(QStringLiteral("{e}"), {{QStringLiteral("e"), QStringLiteral("{projecte} }")}}),
                 QStringLiteral("{projecte} }"));
    }

    void shippedTables_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("Catalan") << QStringLiteral("ca_ES");
        QTest::newRow("Spanish") << QStringLiteral("es_ES");
    }

    void shippedTables()
    {
        QFETCH(QString, code);
        const TextTable table = load_language(code, QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"));
        // Both calls must give iterators into the same list, or the range would have no valid end.
        const QSet<QString> expected(all_text_keys().cbegin(), all_text_keys().cend());
        // The number has to change along with the key list. Counting the set and not the list
        // means that a key listed twice lowers the count and fails here.
        QCOMPARE(expected.size(), 171);
        const QStringList keys = table.keys();
        // Comparing sets catches a key missing from the file as well as one too many, whatever
        // their order.
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()), expected);
        for (const QString &key : all_text_keys()) {
            const QString text = table.get(key);
            QStringList names;
            // text_fields throws on malformed braces; the catch turns that into a failure naming
            // the key, which the exception alone need not do.
            try {
                names = text_fields(text);
            } catch (const TextError &e) {
                QFAIL(qPrintable(key + QLatin1String(": ") + QString::fromUtf8(e.what())));
            }
            const QStringList allowed = allowed_fields(key);
            // The check goes one way: a text may omit an allowed field, but may not name one the
            // program does not supply for that key.
            for (const QString &name : names) {
                QVERIFY2(allowed.contains(name), qPrintable(key + QLatin1String(" names {") + name + u'}'));
            }
        }
    }
};

// The tests need no window system, so a main without a GUI will do. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
