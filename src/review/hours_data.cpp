#include "review/hours_data.h"

#include "shell/log.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace
{

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

qint64 add_saturating(qint64 sum, qint64 value)
{
    return value > kMax - sum ? kMax : sum + value;
}

// Counts the rows left out of one load and writes one log line for all of them.
class SkippedRows
{
  public:
    explicit SkippedRows(const char *table) : m_table(table) {}

    void add(qint64 id)
    {
        if (m_count < kNamed) {
            m_ids += (m_ids.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(id);
        }
        ++m_count;
    }

    void log() const
    {
        if (m_count == 0) {
            return;
        }
        logger().error(QStringLiteral("Files de %1 sense comptar per dia o temps no vàlid: %2 (id %3%4)")
                           .arg(QLatin1String(m_table))
                           .arg(m_count)
                           .arg(m_ids, m_count > kNamed ? QStringLiteral(", ...") : QString()));
    }

  private:
    static constexpr qint64 kNamed = 10;
    const char *m_table;
    qint64 m_count = 0;
    QString m_ids;
};

Connection open_connection()
{
    Connection connection = Connexio().sqlite_conection();
    if (!connection) {
        throw DbError("no connection to the database");
    }
    return connection;
}

// A statement over the engine's own interface, so that the rows of a long list are read without a wrapper object
// per value. Failures are DbError with the engine's message.
class Query
{
  public:
    Query(SQLite::Database &db, const std::string &sql) : m_db(db.getHandle())
    {
        if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
            fail();
        }
    }
    ~Query() { sqlite3_finalize(m_statement); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void bind(int index, const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        if (sqlite3_bind_text64(m_statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8) != SQLITE_OK) {
            fail();
        }
    }
    // The next row; false after the last.
    bool step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result != SQLITE_DONE) {
            fail();
        }
        return false;
    }
    sqlite3_stmt *handle() const { return m_statement; }

  private:
    [[noreturn]] void fail() const { throw DbError(sqlite3_errmsg(m_db)); }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// Reads the rows of a statement whose columns are (id, dia, temps), as stored: a NULL reads as the empty text. A
// row is counted only when its day and its duration are readable. The texts that repeat down a long list are held
// once: consecutive rows of one day share its text, and every session of a project shares the project's name.
class RowReader
{
  public:
    RowReader(const Query &query, QString projecte) : m_statement(query.handle()), m_projecte(std::move(projecte))
    {
    }

    ListedRow read()
    {
        ListedRow row;
        row.id = sqlite3_column_int64(m_statement, 0);
        row.projecte = m_projecte;
        // The type first: reading a value as text may change the type the engine reports for it.
        const bool noDay = sqlite3_column_type(m_statement, 1) == SQLITE_NULL;
        const bool noTime = sqlite3_column_type(m_statement, 2) == SQLITE_NULL;
        const bool dayReadable = read_day(row.dia);
        row.temps = text(2);
        if (noDay || noTime || !dayReadable) {
            return row;
        }
        if (const std::optional<qint64> seconds = parse_duration(row.temps)) {
            row.seconds = *seconds;
            row.counted = true;
        }
        return row;
    }

  private:
    QString text(int column) const
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column)) : QString();
    }

    // The row's day text, the previous row's when the bytes are the same; whether it is a day text.
    bool read_day(QString &day)
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, 1));
        const int size = bytes ? sqlite3_column_bytes(m_statement, 1) : 0;
        const QByteArrayView stored(bytes, size);
        if (!m_hasDay || stored != QByteArrayView(m_dayBytes)) {
            m_dayBytes = stored.toByteArray();
            m_day = QString::fromUtf8(m_dayBytes);
            m_dayReadable = day_month(m_day).has_value();
            m_hasDay = true;
        }
        day = m_day;
        return m_dayReadable;
    }

    sqlite3_stmt *m_statement;
    QString m_projecte;
    bool m_hasDay = false;
    QByteArray m_dayBytes;
    QString m_day;
    bool m_dayReadable = false;
};

// The month field of a stored day for the month filter: the middle one of exactly three fields joined by '/',
// whatever they hold, so that a day written wrongly still lists under the month it names.
std::optional<QStringView> month_field(QStringView day)
{
    const qsizetype first = day.indexOf(QLatin1Char('/'));
    if (first < 0) {
        return std::nullopt;
    }
    const qsizetype second = day.indexOf(QLatin1Char('/'), first + 1);
    if (second < 0 || day.indexOf(QLatin1Char('/'), second + 1) >= 0) {
        return std::nullopt;
    }
    return day.sliced(first + 1, second - first - 1);
}

template <typename Positions> qint64 sum_positions(const std::vector<ListedRow> &rows, const Positions &positions)
{
    qint64 sum = 0;
    for (const int i : positions) {
        if (i >= 0 && size_t(i) < rows.size() && rows[size_t(i)].counted) {
            sum = add_saturating(sum, rows[size_t(i)].seconds);
        }
    }
    return sum;
}

template <typename Positions> qint64 left_out_positions(const std::vector<ListedRow> &rows, const Positions &positions)
{
    qint64 count = 0;
    for (const int i : positions) {
        if (i >= 0 && size_t(i) < rows.size() && !rows[size_t(i)].counted) {
            ++count;
        }
    }
    return count;
}

template <typename Positions> qint64 days_once_positions(const std::vector<ListedRow> &rows, const Positions &positions)
{
    QHash<QString, qint64> largest;
    largest.reserve(qsizetype(std::min(rows.size(), size_t(1) << 20)));
    for (const int i : positions) {
        if (i < 0 || size_t(i) >= rows.size()) {
            continue;
        }
        const ListedRow &row = rows[size_t(i)];
        if (!row.counted) {
            continue;
        }
        auto it = largest.find(row.dia);
        if (it == largest.end()) {
            largest.insert(row.dia, row.seconds);
        } else if (row.seconds > *it) {
            *it = row.seconds;
        }
    }
    qint64 sum = 0;
    for (const qint64 seconds : std::as_const(largest)) {
        sum = add_saturating(sum, seconds);
    }
    return sum;
}

// Every position of a vector, without building a vector of them.
struct AllPositions {
    int count;
    struct iterator {
        int i;
        int operator*() const { return i; }
        iterator &operator++()
        {
            ++i;
            return *this;
        }
        bool operator!=(const iterator &other) const { return i != other.i; }
    };
    iterator begin() const { return {0}; }
    iterator end() const { return {count}; }
};

} // namespace

std::optional<QStringView> day_month(QStringView day)
{
    const qsizetype first = day.indexOf(QLatin1Char('/'));
    if (first < 0) {
        return std::nullopt;
    }
    const qsizetype second = day.indexOf(QLatin1Char('/'), first + 1);
    if (second < 0 || day.indexOf(QLatin1Char('/'), second + 1) >= 0) {
        return std::nullopt;
    }
    const QStringView fields[3] = {day.first(first), day.sliced(first + 1, second - first - 1), day.sliced(second + 1)};
    for (const QStringView field : fields) {
        if (field.isEmpty()) {
            return std::nullopt;
        }
        for (const QChar c : field) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return std::nullopt;
            }
        }
    }
    return fields[1];
}

std::vector<ListedRow> read_daily_totals(const QString &mes)
{
    const Connection connection = open_connection();
    SkippedRows skipped("tempdia");
    std::vector<ListedRow> rows;
    try {
        Query query(*connection, "SELECT `id`, `dia`, `temps` FROM `tempdia` ORDER BY `id`");
        RowReader reader(query, QString());
        while (query.step()) {
            ListedRow row = reader.read();
            if (!mes.isEmpty() && month_field(row.dia) != QStringView(mes)) {
                continue;
            }
            if (!row.counted) {
                skipped.add(row.id);
            }
            rows.push_back(std::move(row));
        }
    } catch (const SQLite::Exception &e) {
        throw DbError(e.what());
    }
    skipped.log();
    return rows;
}

std::vector<ListedRow> read_project_sessions(const QString &project, const QString &mes)
{
    const Connection connection = open_connection();
    SQLite::Database &db = *connection;
    SkippedRows skipped("temps");
    try {
        std::vector<ListedRow> rows = in_transaction(db, [&] {
            // Every row read holds exactly the name asked for (compared byte for byte), so it is not read again.
            std::string sql = "SELECT `id`, `dia`, `temps` FROM `temps` WHERE `projecte` = ?";
            if (!mes.isEmpty()) {
                sql += " AND `dia` LIKE ?";
            }
            sql += " ORDER BY `id`";
            Query query(db, sql);
            query.bind(1, project);
            if (!mes.isEmpty()) {
                query.bind(2, QStringLiteral("%/") + mes + QStringLiteral("/%"));
            }
            std::vector<ListedRow> read;
            RowReader reader(query, project);
            while (query.step()) {
                ListedRow row = reader.read();
                if (!row.counted) {
                    skipped.add(row.id);
                }
                read.push_back(std::move(row));
            }
            return read;
        });
        skipped.log();
        return rows;
    } catch (const SQLite::Exception &e) {
        throw DbError(e.what());
    }
}

qint64 sum_durations(const std::vector<ListedRow> &rows)
{
    return sum_positions(rows, AllPositions{int(rows.size())});
}

qint64 sum_durations(const std::vector<ListedRow> &rows, const std::vector<int> &positions)
{
    return sum_positions(rows, positions);
}

qint64 sum_days_once(const std::vector<ListedRow> &rows)
{
    return days_once_positions(rows, AllPositions{int(rows.size())});
}

qint64 sum_days_once(const std::vector<ListedRow> &rows, const std::vector<int> &positions)
{
    return days_once_positions(rows, positions);
}

qint64 count_left_out(const std::vector<ListedRow> &rows)
{
    return left_out_positions(rows, AllPositions{int(rows.size())});
}

qint64 count_left_out(const std::vector<ListedRow> &rows, const std::vector<int> &positions)
{
    return left_out_positions(rows, positions);
}
