#pragma once
// What the data-safety tests share: a working directory with a database of known rows, the sqlite3 and Python
// readers that check what was written, the log lines of a test, and boxes answered from a script.

#include "log_reader.h"
#include "safety/boxes.h"
#include "shell/log.h"
#include "shell/texts.h"
#include "shell/variables.h"
#include "sqlite_tool.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace safety_test {

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end, `input` on its standard input.
inline Run run(const QString &program, const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000)) {
        r.err = program + QLatin1String(" did not start");
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = program + QLatin1String(" did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

// A Python script run by Debian's interpreter, arguments after it; its standard output, trimmed.
inline Run python(const QString &script, const QStringList &args = {})
{
    return run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
}

// The members of an archive as Python's zipfile reads them: "name|deflated|YYYY-MM-DD HH:MM:SS" per member, or
// "unreadable: ..." when zipfile cannot read it.
inline QStringList zipListing(const QString &archive)
{
    const Run r = python(QStringLiteral("import sys, zipfile\n"
                                        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                        "    assert z.testzip() is None\n"
                                        "    for i in z.infolist():\n"
                                        "        print(i.filename, i.compress_type == zipfile.ZIP_DEFLATED,\n"
                                        "              '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time, sep='|')\n"),
                         {archive});
    if (r.exitCode != 0) {
        return {QStringLiteral("unreadable: ") + r.err};
    }
    return r.out.split(QLatin1Char('\n'));
}

// Writes the member `member` of an archive to `target` through Python's zipfile.
inline bool unzipMember(const QString &archive, const QString &member, const QString &target)
{
    return python(QStringLiteral("import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                 "    open(sys.argv[3], 'wb').write(z.read(sys.argv[2]))\n"),
                  {archive, member, target})
               .exitCode == 0;
}

// Every row of the three tables, one line per row, as sqlite3 prints them.
inline QString allRows(const QString &file)
{
    return sqlite3_or_reason(file, QStringLiteral("SELECT 'temps', * FROM temps ORDER BY id;"
                                                  "SELECT 'tempdia', * FROM tempdia ORDER BY id;"
                                                  "SELECT 'projectes', * FROM projectes ORDER BY id;"));
}

// The closed year's records: three projects, two sessions, two daily totals.
inline const QString &yearSql()
{
    static const QString sql =
        QStringLiteral("CREATE TABLE `temps`(`id` integer PRIMARY KEY, `dia` text, `projecte` text, `temps` text);"
                       "CREATE TABLE `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text);"
                       "CREATE TABLE `projectes`(`id` integer PRIMARY KEY, `nom` text);"
                       "INSERT INTO projectes(nom) VALUES('Alfa'), ('Beta'), ('Àrea');"
                       "INSERT INTO temps(dia, projecte, temps) VALUES('30/12/2024', 'Alfa', '01:30:00'), "
                       "('31/12/2024', 'Àrea', '00:45:10');"
                       "INSERT INTO tempdia(dia, temps) VALUES('30/12/2024', '01:30:00'), ('31/12/2024', '00:45:10');");
    return sql;
}

inline const QString &yearRows()
{
    static const QString rows = QStringLiteral("temps|1|30/12/2024|Alfa|01:30:00\n"
                                               "temps|2|31/12/2024|Àrea|00:45:10\n"
                                               "tempdia|1|30/12/2024|01:30:00\n"
                                               "tempdia|2|31/12/2024|00:45:10\n"
                                               "projectes|1|Alfa\n"
                                               "projectes|2|Beta\n"
                                               "projectes|3|Àrea");
    return rows;
}

// Creates a database file through the sqlite3 tool.
inline bool makeDatabase(const QString &file, const QString &sql)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    return sqlite3_or_reason(file, sql) == QString();
}

// The file names in a folder, sorted; hidden ones included.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

inline bool setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime) &&
           f.setFileTime(when.addSecs(-3600), QFileDevice::FileAccessTime);
}

// Answers questions from a script (no answer left: no) and records every box.
struct ScriptedBoxes {
    QList<bool> answers;
    QStringList shown; // "question|title|text", "information|title|text", "error|title|text"

    Boxes boxes()
    {
        return Boxes{[this](const QString &title, const QString &text) {
                         shown.append(QStringLiteral("question|%1|%2").arg(title, text));
                         return answers.isEmpty() ? false : answers.takeFirst();
                     },
                     [this](const QString &title, const QString &text) {
                         shown.append(QStringLiteral("information|%1|%2").arg(title, text));
                     },
                     [this](const QString &title, const QString &text) {
                         shown.append(QStringLiteral("error|%1|%2").arg(title, text));
                     }};
    }
};

// Short texts that show which key and which fields a box used.
inline TextTable shortTexts()
{
    QHash<QString, QString> texts;
    for (const QString &key : all_text_keys()) {
        QString text = key;
        for (const QString &field : allowed_fields(key)) {
            text += QStringLiteral(" %1={%1}").arg(field);
        }
        texts.insert(key, text);
    }
    return TextTable(texts);
}

// A database whose damage the engine's quick check reports as findings, not as an error: the first cell
// pointer of a page of sessions points past the end of its page.
inline void makeDamagedCellDatabase(const QString &path)
{
    constexpr qsizetype kPage = 4096;
    QVERIFY(makeDatabase(path, QStringLiteral("PRAGMA page_size = 4096;") + yearSql() +
                                   QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                  "WHERE i < 400) INSERT INTO temps(dia, projecte, temps) "
                                                  "SELECT '5/3/2024', 'Projecte ' || i || "
                                                  "replace(hex(zeroblob(100)), '00', 'xy'), '01:00:00' FROM n;")));
    QByteArray bytes = readFile(path);
    QVERIFY(bytes.size() > 20 * kPage);
    QCOMPARE(int(bytes.at(12 * kPage)), 13); // a leaf page of a table
    bytes[12 * kPage + 8] = char(5000 >> 8);
    bytes[12 * kPage + 9] = char(5000 & 0xff);
    QVERIFY(writeFile(path, bytes));
    // The engine still opens and reads it; only its check finds the damage.
    const QString read = sqlite3_or_reason(path, QStringLiteral("SELECT count(*) FROM projectes; PRAGMA quick_check;"));
    QVERIFY2(read.startsWith(QLatin1String("3\n*** in database main ***\nOn tree page 13 cell 0: Offset 5000 ")),
             qPrintable(read));
}

} // namespace safety_test
