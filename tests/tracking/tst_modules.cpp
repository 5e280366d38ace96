// The archive and the spreadsheet writer as the program has them: modules beside the executable, loaded at their
// first use. Their libraries are not loaded before that; a module that is not there is told in an error box at
// that moment and nothing is written. This test is linked as the program is (its module loaders, and the symbols
// the modules take from the executable), with the modules copied beside it by the build.

#include "log_reader.h"
#include "main_window_fixture.h"
#include "review/gestio_hores_projectes.h"
#include "shell/log.h"
#include "shell/single_instance.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <future>

namespace {

// The libraries of these names mapped into this process (Linux: from /proc/self/maps).
bool mapped(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

QString besideTheProgram(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString fresh_instance_name()
{
    return instance_name(QStringLiteral("test"), QUuid::createUuid().toString());
}

QStringList kinds(const QList<ScriptedDialogs::Shown> &shown)
{
    QStringList k;
    for (const auto &s : shown) {
        k.append(s.kind);
    }
    return k;
}

// What Python's zipfile reads in an archive: each member's name.
QString zip_names(const QString &archive)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\nprint(','.join(zipfile.ZipFile(sys.argv[1]).namelist()))"), archive});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        return QStringLiteral("unreadable: ") + QString::fromUtf8(p.readAllStandardError());
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The spreadsheet's cells as openpyxl reads them, rows joined by ";", cells by "|".
QString xlsx_cells(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\n"
                            "print(';'.join('|'.join('' if c is None else str(c) for c in r) "
                            "for r in ws.iter_rows(values_only=True)))"),
             path});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        return QStringLiteral("unreadable: ") + QString::fromUtf8(p.readAllStandardError());
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

Toplevel2 *open_hours(Toplevel1 *main)
{
    return open_over<Toplevel2>(main, "project hours");
}

} // namespace

class TestModules : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        use_catalan_texts();
    }

    // First: a module that loaded stays loaded, so the missing ones are tried before any is used.
    void missingModuleIsToldInABox_data()
    {
        QTest::addColumn<QString>("command"); // "export", "import" or "spreadsheet"
        QTest::addColumn<QString>("module");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("export") << "export" << VELTRUM_ARCHIVE_MODULE << QStringList{"save", "error"};
        QTest::newRow("import") << "import" << VELTRUM_ARCHIVE_MODULE << QStringList{"open", "error"};
        QTest::newRow("spreadsheet") << "spreadsheet" << VELTRUM_XLSX_MODULE << QStringList{"save", "error"};
    }

    void missingModuleIsToldInABox()
    {
        QFETCH(QString, command);
        QFETCH(QString, module);
        QFETCH(QStringList, shown);

        const QString path = besideTheProgram(module);
        if (!QFileInfo::exists(path)) {
            QFile::rename(path + QStringLiteral(".away"), path); // a run ended half-way left it renamed
        }
        QVERIFY2(QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is not built")));
        QFile::remove(path + QStringLiteral(".away"));
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        const auto back = qScopeGuard([&] { QFile::rename(path + QStringLiteral(".away"), path); });

        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        const QString target = f.dir.file(command == QLatin1String("spreadsheet") ? QStringLiteral("hores.xlsx")
                                                                                  : QStringLiteral("copia.zip"));
        if (command == QLatin1String("import")) {
            f.dir.write(QStringLiteral("copia.zip"), "an archive that is never opened");
        }
        const QByteArray before = f.sql(QStringLiteral("SELECT * FROM projectes")).join(QLatin1Char('\n')).toUtf8();
        f.dialogs->fileNames = {target};
        if (command == QLatin1String("export")) {
            w->action(QStringLiteral("menu_exporta"))->trigger();
        } else if (command == QLatin1String("import")) {
            w->action(QStringLiteral("menu_restaura"))->trigger();
        } else {
            Toplevel2 *hours = open_hours(w);
            hours->btn_excel->click();
            hours->close();
        }
        // The import reads the archive on a worker and is done once its command can be run again.
        QTRY_VERIFY(w->action(QStringLiteral("menu_restaura"))->isEnabled());

        QCOMPARE(kinds(f.dialogs->shown), shown);
        const QString box = f.dialogs->shown.last().text;
        QVERIFY2(box.contains(module) && box.contains(QStringLiteral("cannot be loaded")), qPrintable(box));
        if (command == QLatin1String("import")) {
            QCOMPARE(f.sql(QStringLiteral("SELECT * FROM projectes")).join(QLatin1Char('\n')).toUtf8(), before);
            QVERIFY(!QFileInfo::exists(f.dir.file(QStringLiteral("temp_restore"))));
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
        QVERIFY(!mapped("libzip.so") && !mapped("libxlsxwriter.so"));
    }

    // Without the local socket's module: the folder's program listens all the same (on the system's own socket),
    // and a second start in the folder cannot ask it, which it logs once, and takes it as a program that does not
    // answer (which the program tells in its box).
    void missingInstanceModule()
    {
        const QString path = besideTheProgram(QStringLiteral(VELTRUM_INSTANCE_MODULE));
        if (!QFileInfo::exists(path)) {
            QFile::rename(path + QStringLiteral(".away"), path); // a run ended half-way left it renamed
        }
        QVERIFY2(QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is not built")));
        QFile::remove(path + QStringLiteral(".away"));
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        const auto back = qScopeGuard([&] { QFile::rename(path + QStringLiteral(".away"), path); });

        QTemporaryDir logs;
        QVERIFY(logs.isValid());
        logger().open(logs.filePath(QStringLiteral("logs")));
        LogReader log;
        log.mark();
        const QString name = fresh_instance_name();
        SingleInstance first(name);
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        first.listen();
        QVERIFY(first.listening());
        SingleInstance second(name);
        QCOMPARE(second.claim(), SingleInstance::Claim::NotAnswering);
        QVERIFY(!second.listening());

        const QStringList messages = log.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("ERROR - No es pot parlar amb les altres arrencades")) &&
                     messages[0].contains(QStringLiteral(VELTRUM_INSTANCE_MODULE)) &&
                     messages[0].contains(QStringLiteral("cannot be loaded")),
                 qPrintable(messages[0]));
        QVERIFY(!mapped("libQt6Network"));
    }

    // The folder's program claims its folder and listens without QtNetwork; a second start's request, which
    // loads the socket's module, is answered.
    void instanceModuleLoadsForTheSecondStart()
    {
        const QString name = fresh_instance_name();
        SingleInstance first(name);
        int shown = 0;
        first.handle(kShowRequest, [&shown](const QByteArray &) {
            ++shown;
            return QByteArray();
        });
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        first.listen();
        QVERIFY(first.listening());
        QVERIFY(!mapped("libQt6Network"));
        auto reply = std::async(std::launch::async, [name] { return send_request(name, kShowRequest); });
        QTRY_VERIFY(reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(reply.get(), std::optional<QByteArray>("ok"));
        QCOMPARE(shown, 1);
        QVERIFY(mapped("libQt6Network"));
    }

    // With the modules in place: nothing of theirs is loaded until the first export, which then writes what the
    // independent readers read back.
    void modulesLoadOnFirstUse()
    {
        MainWindowFixture f;
        f.addProjects({QStringLiteral("Alfa")});
        QVERIFY(f.startUp());
        Toplevel1 *w = f.window();
        QVERIFY(!mapped("libzip.so"));
        QVERIFY(!mapped("libxlsxwriter.so"));

        f.dialogs->fileNames = {f.dir.file(QStringLiteral("copia.zip"))};
        w->action(QStringLiteral("menu_exporta"))->trigger();
        QCOMPARE(kinds(f.dialogs->shown), QStringList{QStringLiteral("save")});
        QCOMPARE(zip_names(f.dir.file(QStringLiteral("copia.zip"))), QStringLiteral("veltrumbd.db"));
        QVERIFY(mapped("libzip.so"));
        QVERIFY(!mapped("libxlsxwriter.so"));

        Toplevel2 *hours = open_hours(w);
        f.dialogs->fileNames = {f.dir.file(QStringLiteral("hores.xlsx"))};
        hours->btn_excel->click();
        hours->close();
        QCOMPARE(xlsx_cells(f.dir.file(QStringLiteral("hores.xlsx"))),
                 QStringLiteral("Data|Projecte|Temps;|Total|0:00:00"));
        QVERIFY(mapped("libxlsxwriter.so"));
    }
};

QTEST_MAIN(TestModules)
#include "tst_modules.moc"
