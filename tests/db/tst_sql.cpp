// The SQL toolkit against a real database file: the write lock an immediate transaction takes, the day-total write
// and read, a column read whole, and NULL kept apart from an empty text.

#include "db/sql.h"
#include "test_support.h"

#include <QTest>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <optional>

namespace {

using Rows = QList<QPair<QString, QString>>; // (dia, temps) in `id` order

const char *const kTempdia = "CREATE TABLE `tempdia`(`id` integer PRIMARY KEY, `dia` text, `temps` text)";

Rows daily_rows(SQLite::Database &db)
{
    Rows rows;
    SQLite::Statement query(db, "SELECT `dia`, `temps` FROM `tempdia` ORDER BY `id`");
    while (query.executeStep()) {
        rows.append({sql::column_text(query.getColumn(0)), sql::column_text(query.getColumn(1))});
    }
    return rows;
}

void insert_daily(SQLite::Database &db, const Rows &rows)
{
    for (const auto &[dia, temps] : rows) {
        SQLite::Statement insert(db, "INSERT INTO `tempdia`(`dia`, `temps`) VALUES(?, ?)");
        insert.bind(1, sql::utf8(dia));
        insert.bind(2, sql::utf8(temps));
        insert.exec();
    }
}

} // namespace

Q_DECLARE_METATYPE(TransactionMode)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSql : public QObject
{
    Q_OBJECT

  private slots:
    // A second writer that does not wait: with an immediate transaction open on the first connection it is refused
    // as busy before the first has written anything; a deferred transaction holds no lock until it writes.
    void immediate_transaction_takes_the_write_lock_data()
    {
        QTest::addColumn<TransactionMode>("mode");
        QTest::addColumn<int>("second_writer");

        QTest::newRow("immediate") << TransactionMode::Immediate << SQLITE_BUSY;
        QTest::newRow("deferred") << TransactionMode::Deferred << SQLITE_OK;
    }
    void immediate_transaction_takes_the_write_lock()
    {
        QFETCH(TransactionMode, mode);
        QFETCH(int, second_writer);
        const WorkDir dir;
        const QString path = dir.file(QStringLiteral("t.db"));
        SQLite::Database first = sql::open_file(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        first.exec(kTempdia);
        SQLite::Database second(sql::utf8(path), SQLite::OPEN_READWRITE, 0);

        {
            TransactionScope scope(first, mode);
            QCOMPARE(second.tryExec("INSERT INTO `tempdia`(`dia`, `temps`) VALUES('1/1/2024', '00:00:01')"),
                     second_writer);
        }
        // The first connection's scope ended without commit(): only what the second wrote is there.
        const Rows expected =
            second_writer == SQLITE_OK ? Rows{{QStringLiteral("1/1/2024"), QStringLiteral("00:00:01")}} : Rows{};
        QCOMPARE(daily_rows(first), expected);
    }

    void write_daily_total_data()
    {
        QTest::addColumn<Rows>("before");
        QTest::addColumn<Rows>("after");

        const QString day = QStringLiteral("5/3/2024");
        const QString other = QStringLiteral("15/3/2024");
        const QString total = QStringLiteral("02:00:00");
        QTest::newRow("no row: one added") << Rows{} << Rows{{day, total}};
        QTest::newRow("another day only: kept, one added")
            << Rows{{other, QStringLiteral("01:00:00")}} << Rows{{other, QStringLiteral("01:00:00")}, {day, total}};
        QTest::newRow("one row: set") << Rows{{day, QStringLiteral("00:10:00")}} << Rows{{day, total}};
        QTest::newRow("two rows of the day: both set, none added")
            << Rows{{day, QStringLiteral("00:10:00")}, {other, QStringLiteral("01:00:00")}, {day, QStringLiteral("x")}}
            << Rows{{day, total}, {other, QStringLiteral("01:00:00")}, {day, total}};
    }
    void write_daily_total()
    {
        QFETCH(Rows, before);
        QFETCH(Rows, after);
        const WorkDir dir;
        SQLite::Database db =
            sql::open_file(dir.file(QStringLiteral("t.db")), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(kTempdia);
        insert_daily(db, before);

        sql::write_daily_total(db, QStringLiteral("5/3/2024"), QStringLiteral("02:00:00"));
        QCOMPARE(daily_rows(db), after);
    }

    // Inside the caller's transaction: a scope that ends without commit() takes the write back with it.
    void write_daily_total_rolls_back_with_the_caller()
    {
        const WorkDir dir;
        SQLite::Database db =
            sql::open_file(dir.file(QStringLiteral("t.db")), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(kTempdia);
        const Rows before{{QStringLiteral("5/3/2024"), QStringLiteral("00:10:00")}};
        insert_daily(db, before);
        {
            TransactionScope scope(db, TransactionMode::Immediate);
            sql::write_daily_total(db, QStringLiteral("5/3/2024"), QStringLiteral("02:00:00"));
            sql::write_daily_total(db, QStringLiteral("6/3/2024"), QStringLiteral("01:00:00"));
        }
        QCOMPARE(daily_rows(db), before);
    }

    // A text value is read whole, a zero byte included, and as UTF-8.
    void column_text_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("read");

        QTest::newRow("plain") << QByteArray("Projecte") << QStringLiteral("Projecte");
        QTest::newRow("accents") << QByteArray("Gestió àèç") << QStringLiteral("Gestió àèç");
        QTest::newRow("zero byte inside")
            << QByteArray("a\0b", 3) << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void column_text()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, read);
        SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
        db.exec("CREATE TABLE `projectes`(`id` integer PRIMARY KEY, `nom` text)");
        SQLite::Statement insert(db, "INSERT INTO `projectes`(`nom`) VALUES(?)");
        insert.bind(1, std::string(stored.constData(), size_t(stored.size())));
        insert.exec();

        SQLite::Statement query(db, "SELECT `nom` FROM `projectes`");
        QVERIFY(query.executeStep());
        QCOMPARE(sql::column_text(query.getColumn(0)), read);
    }

    // NULL and an empty text stay apart both ways: bound as none, a NULL is stored and found by "IS ?", and read
    // back as none; an empty text is stored, found and read as an empty text. A text is read whole.
    void nullable_text_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<bool>("stored_null");

        QTest::newRow("none") << std::optional<QString>() << true;
        QTest::newRow("empty text") << std::optional<QString>(QString()) << false;
        QTest::newRow("text") << std::optional<QString>(QStringLiteral("Gestió")) << false;
        QTest::newRow("zero byte inside")
            << std::optional<QString>(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    }
    void nullable_text()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(bool, stored_null);
        SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
        db.exec("CREATE TABLE `projectes`(`id` integer PRIMARY KEY, `nom` text)");
        // Rows of the other kinds beside it, which "IS ?" must not find.
        db.exec("INSERT INTO `projectes`(`nom`) VALUES(NULL), (''), ('a')");
        SQLite::Statement insert(db, "INSERT INTO `projectes`(`nom`) VALUES(?)");
        sql::bind_nullable(insert, 1, value);
        insert.exec();
        const qint64 id = db.getLastInsertRowid();

        SQLite::Statement stored(db, "SELECT `nom` IS NULL FROM `projectes` WHERE `id` = ?");
        stored.bind(1, static_cast<int64_t>(id));
        QVERIFY(stored.executeStep());
        QCOMPARE(stored.getColumn(0).getInt() != 0, stored_null);

        SQLite::Statement found(db, "SELECT `id`, `nom` FROM `projectes` WHERE `nom` IS ? AND `id` > 3");
        sql::bind_nullable(found, 1, value);
        QVERIFY(found.executeStep());
        QCOMPARE(found.getColumn(0).getInt64(), id);
        const std::optional<QString> read = sql::nullable_text(found.getColumn(1));
        QCOMPARE(read.has_value(), value.has_value());
        if (value) {
            QCOMPARE(*read, *value);
        }
        QVERIFY(!found.executeStep());
    }

    // The day's total the main window loads: the first row of the day in `id` order, whole; none for a day without
    // a row, whatever other days hold.
    void read_daily_total_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<std::optional<QString>>("total");

        const QString day = QStringLiteral("5/3/2024");
        QTest::newRow("no row") << Rows{} << std::optional<QString>();
        QTest::newRow("another day only")
            << Rows{{QStringLiteral("15/3/2024"), QStringLiteral("01:00:00")}} << std::optional<QString>();
        QTest::newRow("one row") << Rows{{day, QStringLiteral("00:10:00")}}
                                 << std::optional<QString>(QStringLiteral("00:10:00"));
        QTest::newRow("rising rows of one Stop each: the first")
            << Rows{{QStringLiteral("4/3/2024"), QStringLiteral("09:00:00")},
                    {day, QStringLiteral("01:00:00")},
                    {day, QStringLiteral("03:00:00")}}
            << std::optional<QString>(QStringLiteral("01:00:00"));
        QTest::newRow("not a duration: as stored")
            << Rows{{day, QStringLiteral("1:x:00")}, {day, QStringLiteral("02:00:00")}}
            << std::optional<QString>(QStringLiteral("1:x:00"));
    }
    void read_daily_total()
    {
        QFETCH(Rows, rows);
        QFETCH(std::optional<QString>, total);
        SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
        db.exec(kTempdia);
        insert_daily(db, rows);

        QCOMPARE(sql::read_daily_total(db, QStringLiteral("5/3/2024")), total);
    }
};

QTEST_GUILESS_MAIN(TestSql)
#include "tst_sql.moc"
