// The reason an error box gives: the program's own words for the causes it knows, as the libraries and the
// program's writers word them (the texts here are the libraries' own, taken from them where they can be), and the
// library's words unchanged for anything else.

#include "shell/failure_text.h"

#include "db/db_manager.h"
#include "test_support.h"

#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace {
// Asks the linked SQLite for the text of a result code, so a change of wording in the library
// reaches the rows by itself. No open connection is needed, and the returned string belongs to
// SQLite and must not be freed.
QString sqlite_text(int code)
{
    return QString::fromUtf8(sqlite3_errstr(code));
}

// Takes the text from the C library in use, so it differs from one platform to another. strerror
// answers in the locale's encoding and a later call may overwrite its buffer, so the text is
// decoded and copied into a QString at once.
QString system_text(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Reads the language tables from the source tree through a path fixed when the test is built. The
// rows that use them therefore check the wording in data/lang itself: changing a reason there
// means changing the expected text here too.
TextTable shipped(const QString &code)
{
    return load_language(code, QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"));
}
} // namespace

// Checks the two steps apart: cause() sorts an error text into a FailureCause, and text() goes
// from the same kind of error text to the sentence in a given language. Qt Test pairs each of
// these with the function of the same name ending in _data and runs it once for each row.
// tableWithoutTheKey() has no rows and runs once.
class TestFailureText : public QObject
{
    Q_OBJECT

  private slots:
    // Each row streams the error text and then the expected cause, in the order of the columns.
    // The type of each streamed value must match its column exactly, or Qt Test stops at that row.
    void cause_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("cause");

        // The causes travel as int, which Qt's meta-type system already knows, so the enum needs
        // no registration to be used in a column.
        const int locked = int(FailureCause::Locked);
        const int full = int(FailureCause::DiskFull);
        const int notZip = int(FailureCause::NotZip);
        const int notDb = int(FailureCause::NotDatabase);
        const int denied = int(FailureCause::NoPermission);
        const int noDatabase = int(FailureCause::NoDatabaseInArchive);
        const int other = int(FailureCause::Other);
        QTest::newRow("SQLite busy") << sqlite_text(SQLITE_BUSY) << locked;
        QTest::newRow("SQLite locked table") << sqlite_text(SQLITE_LOCKED) << locked;
        QTest::newRow("start-up check: held")
            << QStringLiteral("locked by another program for more than 5 s") << locked;
        QTest::newRow("Windows: held by another program")
            << QStringLiteral("The process cannot access the file because it is being used by another process.")
            << locked;
        QTest::newRow("SQLite full") << sqlite_text(SQLITE_FULL) << full;
        // The message has a path in front, so the cause has to be found inside a longer text and
        // not only when the whole text is equal.
        QTest::newRow("system: no space, after a path")
            << QStringLiteral("Backup/2024.zip: ") + system_text(ENOSPC) << full;
#ifdef EDQUOT
        // EDQUOT is not defined on every platform, so the row exists only where the system has
        // that error. A used-up quota counts as a full disk.
        QTest::newRow("system: over the quota") << system_text(EDQUOT) << full;
#endif
        QTest::newRow("libzip: write error") << QStringLiteral("Write error: ") + system_text(ENOSPC) << full;
        QTest::newRow("Windows: no space") << QStringLiteral("There is not enough space on the disk.") << full;
        QTest::newRow("system: no permission") << QStringLiteral("out.pdf: ") + system_text(EACCES) << denied;
        QTest::newRow("system: not permitted") << system_text(EPERM) << denied;
        QTest::newRow("system: read-only disk") << system_text(EROFS) << denied;
        // SQLite's own text for this code speaks of a database, yet the cause is the missing
        // permission and not the kind of file.
        QTest::newRow("SQLite read-only") << QStringLiteral("read-only: ") + sqlite_text(SQLITE_READONLY) << denied;
        QTest::newRow("Windows: access denied") << QStringLiteral("Access is denied.") << denied;
        // This row and the next differ in the case of "zip" as well as in the words around it, and
        // both must give NotZip.
        QTest::newRow("libzip: not a ZIP") << QStringLiteral("arxiu.zip: Not a zip archive") << notZip;
        QTest::newRow("archive reader: not a ZIP") << QStringLiteral("notes.zip is not a ZIP archive") << notZip;
        QTest::newRow("SQLite: not a database") << sqlite_text(SQLITE_NOTADB) << notDb;
        // The "3" splits the phrase that the next row has whole, so a single search for "not an
        // SQLite database" would not cover both.
        QTest::newRow("archive reader: member not a database")
            << QStringLiteral("temp_restore/veltrumbd.db: not an SQLite 3 database") << notDb;
        QTest::newRow("start-up check: not a database") << QStringLiteral("not an SQLite database") << notDb;
        QTest::newRow("letter case does not matter") << QStringLiteral("DATABASE IS LOCKED") << locked;
        // The joined text holds the words of two causes, "database is locked; database or disk is
        // full", and a single answer comes back: Locked.
        QTest::newRow("two causes: the first in order")
            << sqlite_text(SQLITE_BUSY) + QStringLiteral("; ") + sqlite_text(SQLITE_FULL) << locked;
        // SQLite's text here is "database disk image is malformed". It mentions both a database
        // and a disk, but must be taken neither for a full disk nor for a file that is not a
        // database.
        QTest::newRow("damaged database") << QStringLiteral("damaged: ") + sqlite_text(SQLITE_CORRUPT) << other;
        QTest::newRow("archive reader: no member")
            << QStringLiteral("arxiu.zip holds no member \"veltrumbd.db\"") << noDatabase;
        // The member is there but does not fit, so the answer is DiskFull, although the text names
        // the member much as the row before does and has none of the system's words for a full
        // disk.
        QTest::newRow("archive reader: member larger than the free space")
            << QStringLiteral("arxiu.zip: the member \"veltrumbd.db\" takes 900 bytes, more than the 12 bytes free in "
                              "/tmp")
            << full;
        const int notFolder = int(FailureCause::NotAFolder);
        const int missing = int(FailureCause::NoSuchFile);
        const int exists = int(FailureCause::AlreadyExists);
        const int notMade = int(FailureCause::FolderNotMade);
        QTest::newRow("start-up check: a file for the folder") << QStringLiteral("\"bd\" is not a folder") << notFolder;
        // The start of this message alone would give FolderNotMade. The reason after the colon is
        // more exact and wins.
        QTest::newRow("system: not a directory")
            << QStringLiteral("the folder Backup/x cannot be created: ") + system_text(ENOTDIR) << notFolder;
        QTest::newRow("copy: no source") << QStringLiteral("bd/veltrumbd.db: no such file") << missing;
        QTest::newRow("system: no such file")
            << QStringLiteral("a.db cannot be copied to b.db: ") + system_text(ENOENT) << missing;
        QTest::newRow("Windows: no such file")
            << QStringLiteral("The system cannot find the file specified.") << missing;
        QTest::newRow("Windows: no such folder")
            << QStringLiteral("The system cannot find the path specified.") << missing;
        QTest::newRow("replacement: name taken") << QStringLiteral("Backup/2024.db already exists") << exists;
        QTest::newRow("system: file exists") << system_text(EEXIST) << exists;
        // FolderNotMade is the answer only when nothing more exact follows: the same sentence
        // ending in the system's text for EACCES gives NoPermission in the next row.
        QTest::newRow("folder not made, no reason")
            << QStringLiteral("the folder temp_restore cannot be created") << notMade;
        QTest::newRow("folder not made: the system's reason first")
            << QStringLiteral("the folder Backup cannot be created: ") + system_text(EACCES) << denied;
        // The text ends with the same ENOENT words that give NoSuchFile above, but here a part of
        // the program is missing, not a file of the user's. The result must be Other, so that the
        // full message is kept.
        QTest::newRow("a part of the program that cannot be loaded")
            << QStringLiteral("The archive part of the program (veltrum-archive.so) cannot be loaded: "
                              "veltrum-archive.so: cannot open shared object file: ") +
                   system_text(ENOENT)
            << other;
        QTest::newRow("CRC error") << QStringLiteral("arxiu.zip: veltrumbd.db: CRC error") << other;
        // A null string is accepted and gives Other.
        QTest::newRow("empty") << QString() << other;
        // The project's name contains both "locked" and "database", so looking for those words one
        // by one would wrongly give Locked. Messages can carry names typed by the user, so a
        // phrase used for matching has to be longer than a single common word.
        QTest::newRow("a project named like a cause is no cause")
            << QStringLiteral("row 3 (lockeddatabase) has a duration that cannot be read") << other;
    }

    // The comparison is between numbers, so a failure prints two integers; the row's name tells
    // which message was misread.
    void cause()
    {
        QFETCH(QString, error);
        QFETCH(int, cause);
        QCOMPARE(int(failure_cause(error)), cause);
    }

    // Most causes appear once for each language, often with a different source text, so the rows
    // also show that several wordings lead to one sentence. The expected texts must equal the
    // table's entries to the letter, accents and apostrophes included.
    void text_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");

        QTest::newRow("Catalan: locked") << QStringLiteral("ca_ES") << sqlite_text(SQLITE_BUSY)
                                         << QStringLiteral("Un altre programa té el fitxer en ús. Tanca'l o espera que "
                                                           "acabi i torna-ho a provar.");
        QTest::newRow("Spanish: locked") << QStringLiteral("es_ES") << sqlite_text(SQLITE_BUSY)
                                         << QStringLiteral("Otro programa tiene el archivo en uso. Ciérralo o espera a "
                                                           "que termine y vuelve a intentarlo.");
        QTest::newRow("Catalan: full") << QStringLiteral("ca_ES") << system_text(ENOSPC)
                                       << QStringLiteral("El disc és ple. Allibera espai i torna-ho a provar.");
        // The Catalan row starts from the system's ENOSPC text and this one from SQLite's, and
        // both end in the sentence for a full disk.
        QTest::newRow("Spanish: full") << QStringLiteral("es_ES") << sqlite_text(SQLITE_FULL)
                                       << QStringLiteral("El disco está lleno. Libera espacio y vuelve a intentarlo.");
        QTest::newRow("Catalan: not a ZIP") << QStringLiteral("ca_ES") << QStringLiteral("a is not a ZIP archive")
                                            << QStringLiteral("El fitxer no és un arxiu ZIP.");
        QTest::newRow("Spanish: not a ZIP") << QStringLiteral("es_ES") << QStringLiteral("a is not a ZIP archive")
                                            << QStringLiteral("El archivo no tiene formato ZIP.");
        QTest::newRow("Catalan: not a database") << QStringLiteral("ca_ES") << sqlite_text(SQLITE_NOTADB)
                                                 << QStringLiteral("El fitxer no és una base de dades.");
        QTest::newRow("Spanish: not a database") << QStringLiteral("es_ES") << sqlite_text(SQLITE_NOTADB)
                                                 << QStringLiteral("El archivo no es una base de datos.");
        QTest::newRow("Catalan: no permission") << QStringLiteral("ca_ES") << system_text(EACCES)
                                                << QStringLiteral("No tens permís per a fer servir aquest fitxer o "
                                                                  "aquesta carpeta.");
        // A read-only disk gets the same reason as a refused access, since EROFS and EACCES both
        // count as NoPermission.
        QTest::newRow("Spanish: no permission") << QStringLiteral("es_ES") << system_text(EROFS)
                                                << QStringLiteral("No tienes permiso para usar este archivo o esta "
                                                                  "carpeta.");
        QTest::newRow("Catalan: no database in the archive")
            << QStringLiteral("ca_ES") << QStringLiteral("a.zip holds no member \"veltrumbd.db\"")
            << QStringLiteral("L'arxiu no conté cap base de dades de Veltrum.");
        QTest::newRow("Spanish: no database in the archive")
            << QStringLiteral("es_ES") << QStringLiteral("a.zip holds no member \"veltrumbd.db\"")
            << QStringLiteral("El archivo no contiene ninguna base de datos de Veltrum.");
        QTest::newRow("Catalan: a file for the folder")
            << QStringLiteral("ca_ES") << QStringLiteral("\"bd\" is not a folder")
            << QStringLiteral("Hi ha un fitxer on hi hauria d'haver una carpeta. Canvia-li el nom o mou-lo i torna-ho "
                              "a provar.");
        QTest::newRow("Spanish: a file for the folder")
            << QStringLiteral("es_ES") << QStringLiteral("\"bd\" is not a folder")
            << QStringLiteral("Hay un archivo donde debería haber una carpeta. Cámbiale el nombre o muévelo y vuelve "
                              "a intentarlo.");
        QTest::newRow("Catalan: no such file")
            << QStringLiteral("ca_ES") << QStringLiteral("bd/veltrumbd.db: no such file")
            << QStringLiteral("El fitxer o la carpeta no hi és: potser s'ha mogut o "
                              "esborrat.");
        QTest::newRow("Spanish: no such file")
            << QStringLiteral("es_ES") << system_text(ENOENT)
            << QStringLiteral("El archivo o la carpeta no está: quizá se ha movido o "
                              "borrado.");
        QTest::newRow("Catalan: already there") << QStringLiteral("ca_ES") << QStringLiteral("b.db already exists")
                                                << QStringLiteral("Ja hi ha un fitxer amb aquest nom, i no s'ha "
                                                                  "substituït.");
        QTest::newRow("Spanish: already there") << QStringLiteral("es_ES") << QStringLiteral("b.db already exists")
                                                << QStringLiteral("Ya hay un archivo con este nombre, y no se ha "
                                                                  "sustituido.");
        QTest::newRow("Catalan: folder not made")
            << QStringLiteral("ca_ES") << QStringLiteral("the folder temp_restore cannot be created")
            << QStringLiteral("No s'ha pogut crear la carpeta.");
        QTest::newRow("Spanish: folder not made")
            << QStringLiteral("es_ES") << QStringLiteral("the folder temp_restore cannot be created")
            << QStringLiteral("No se ha podido crear la carpeta.");
        // A CRC error has the cause Other, which has no sentence of its own, so the text comes
        // back unchanged, file names included.
        QTest::newRow("unknown cause: the library's words")
            << QStringLiteral("ca_ES") << QStringLiteral("arxiu.zip: veltrumbd.db: CRC error")
            << QStringLiteral("arxiu.zip: veltrumbd.db: CRC error");
    }

    // The table is loaded again for each row, so no row depends on the language of the one before.
    void text()
    {
        QFETCH(QString, code);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QCOMPARE(failure_text(shipped(code), error), shown);
    }

    // A table without the reasons (one written for an older version) still gives a reason: the library's words.
    void tableWithoutTheKey()
    {
        // The table has one entry that has nothing to do with failures. The cause is still
        // recognised as Locked, but with no sentence for it the result must be the "database is
        // locked" that went in, not an empty text or the name of a key.
        const TextTable old({{QStringLiteral("menu_file"), QStringLiteral("Fitxer")}});
        QCOMPARE(failure_text(old, sqlite_text(SQLITE_BUSY)), sqlite_text(SQLITE_BUSY));
    }
};

// Starts the tests with a QCoreApplication only, so they run without a display; a test that
// creates a widget would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failure_text.moc"
