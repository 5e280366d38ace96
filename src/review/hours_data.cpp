#include "review/hours_data.h"

#include "db/sql.h"
#include "shell/log.h"

#include <QHash>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

qint64 add_saturating(qint64 sum, qint64 value)
{
    return value > kMax - sum ? kMax : sum + value;
}

// Counts the rows left out of one load and writes one log line for all of them.
class SkippedRows
{
  public:
    explicit SkippedRows(const char *table)
        : m_table(table)
    {
    }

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

// A statement over the engine's own interface, so that the rows of a long list are read without a wrapper object
// per value. Failures are the engine's own (SQLite::Exception with its message), which the reads turn into DbError.
class Query
{
  public:
    Query(SQLite::Database &db, const std::string &sql)
        : m_db(db.getHandle())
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
        const std::string bytes = sqlkit::utf8(text);
        if (sqlite3_bind_text64(m_statement, index, bytes.data(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT,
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
    [[noreturn]] void fail() const { throw SQLite::Exception(m_db, sqlite3_errcode(m_db)); }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// Reads the rows of a statement whose columns are (id, dia, temps), as stored: a NULL reads as the empty text. A
// row is counted only when its day and its duration are readable. The texts that repeat down a long list are held
// once: consecutive rows of one day share its text, every session of a project shares the project's name, and
// the rows of one duration share its text.
class RowReader
{
  public:
    RowReader(const Query &query, QString projecte)
        : m_statement(query.handle())
        , m_projecte(std::move(projecte))
    {
    }

    ListedRow read()
    {
        // The type first: reading a value as text may change the type the engine reports for it.
        const bool noDay = sqlite3_column_type(m_statement, 1) == SQLITE_NULL;
        const bool noTime = sqlite3_column_type(m_statement, 2) == SQLITE_NULL;
        const bool dayReadable = read_day();
        const Duration &duration = read_duration();
        // Made whole in one go: each text is shared, not assigned over an empty one.
        const bool counted = !noDay && !noTime && dayReadable && duration.seconds.has_value();
        return ListedRow{.id = sqlite3_column_int64(m_statement, 0),
                         .dia = m_day,
                         .projecte = m_projecte,
                         .temps = duration.text,
                         .seconds = counted ? *duration.seconds : 0,
                         .counted = counted};
    }

  private:
    struct Duration {
        QString text;
        std::optional<qint64> seconds;
    };

    // The row's duration text and what it reads as. A duration of eight bytes ("01:30:00") is held once for every
    // row that stores it, up to a bound on the number of different ones: years of records hold far fewer different
    // durations than rows, and each row then costs no text of its own.
    const Duration &read_duration()
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, 2));
        const int size = bytes ? sqlite3_column_bytes(m_statement, 2) : 0;
        if (size != int(sizeof(quint64))) {
            m_other = make_duration(sqlkit::column_text(m_statement, 2));
            return m_other;
        }
        quint64 key = 0;
        std::memcpy(&key, bytes, sizeof key);
        const auto found = m_durations.constFind(key);
        if (found != m_durations.cend()) {
            return *found;
        }
        Duration duration = make_duration(QString::fromUtf8(bytes, size));
        if (m_durations.size() >= kSharedDurations) {
            m_other = std::move(duration);
            return m_other;
        }
        return *m_durations.insert(key, duration);
    }

    static Duration make_duration(QString text)
    {
        std::optional<qint64> seconds = parse_duration(text);
        return {std::move(text), seconds};
    }

    static constexpr qsizetype kSharedDurations = qsizetype(1) << 17;

    // Takes the row's day text, the previous row's when the bytes are the same; whether it is a day text.
    bool read_day()
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, 1));
        const int size = bytes ? sqlite3_column_bytes(m_statement, 1) : 0;
        const std::string_view stored(bytes ? bytes : "", size_t(size));
        if (!m_hasDay || stored != m_dayBytes) {
            // The buffer keeps its room from day to day: a new day costs its text only.
            m_dayBytes.assign(stored);
            m_day = QString::fromUtf8(stored.data(), qsizetype(stored.size()));
            m_dayReadable = day_month(m_day).has_value();
            m_hasDay = true;
        }
        return m_dayReadable;
    }

    sqlite3_stmt *m_statement;
    QString m_projecte;
    bool m_hasDay = false;
    std::string m_dayBytes;
    QString m_day;
    bool m_dayReadable = false;
    QHash<quint64, Duration> m_durations;
    Duration m_other;
};

// Room for the rows of `table` before they are read: a list of years of records then fills its vector once instead
// of copying it at each doubling (every copy of a large block is memory the system must hand out afresh). Bounded,
// and only asked for: a table larger than that, or room the system refuses, grows as it is read.
void reserve_for(std::vector<ListedRow> &rows, SQLite::Database &db, const char *table)
{
    constexpr sqlite3_int64 kMostReserved = sqlite3_int64(1) << 21;
    Query count(db, std::string("SELECT count(*) FROM `") + table + '`');
    if (count.step()) {
        try {
            rows.reserve(size_t(std::clamp<sqlite3_int64>(sqlite3_column_int64(count.handle(), 0), 0, kMostReserved)));
        } catch (const std::bad_alloc &) {
            // Read without it.
        }
    }
}

// A filter may have left most of the room unused; the list keeps only what it holds.
void fit(std::vector<ListedRow> &rows)
{
    if (rows.capacity() / 2 > rows.size()) {
        rows.shrink_to_fit();
    }
}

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

template <typename Positions>
qint64 sum_positions(const std::vector<ListedRow> &rows, const Positions &positions)
{
    qint64 sum = 0;
    for (const int i : positions) {
        if (i >= 0 && size_t(i) < rows.size() && rows[size_t(i)].counted) {
            sum = add_saturating(sum, rows[size_t(i)].seconds);
        }
    }
    return sum;
}

template <typename Positions>
qint64 left_out_positions(const std::vector<ListedRow> &rows, const Positions &positions)
{
    qint64 count = 0;
    for (const int i : positions) {
        if (i >= 0 && size_t(i) < rows.size() && !rows[size_t(i)].counted) {
            ++count;
        }
    }
    return count;
}

template <typename Positions>
qint64 days_once_positions(const std::vector<ListedRow> &rows, const Positions &positions)
{
    QHash<QString, qint64> largest;
    // The rows of one day follow each other (each Stop of the day wrote one): a run of them is taken as one, and
    // only its largest total is looked up among the days.
    const QString *runDay = nullptr;
    qint64 runLargest = 0;
    const auto endRun = [&] {
        if (!runDay) {
            return;
        }
        auto it = largest.find(*runDay);
        if (it == largest.end()) {
            largest.insert(*runDay, runLargest);
        } else if (runLargest > *it) {
            *it = runLargest;
        }
    };
    for (const int i : positions) {
        if (i < 0 || size_t(i) >= rows.size()) {
            continue;
        }
        const ListedRow &row = rows[size_t(i)];
        if (!row.counted) {
            continue;
        }
        if (runDay && row.dia == *runDay) {
            runLargest = std::max(runLargest, row.seconds);
            continue;
        }
        endRun();
        runDay = &row.dia;
        runLargest = row.seconds;
    }
    endRun();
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
    const Connection connection = sqlkit::open_or_throw(Connexio());
    SkippedRows skipped("tempdia");
    std::vector<ListedRow> rows = sqlkit::engine_guard([&] {
        std::vector<ListedRow> read;
        reserve_for(read, *connection, "tempdia");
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
            read.push_back(std::move(row));
        }
        fit(read);
        return read;
    });
    skipped.log();
    return rows;
}

std::vector<ListedRow> read_project_sessions(const QString &project, const QString &mes)
{
    const Connection connection = sqlkit::open_or_throw(Connexio());
    SQLite::Database &db = *connection;
    SkippedRows skipped("temps");
    std::vector<ListedRow> rows = sqlkit::engine_guard([&] {
        return in_transaction(db, [&] {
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
            reserve_for(read, db, "temps");
            RowReader reader(query, project);
            while (query.step()) {
                ListedRow row = reader.read();
                if (!row.counted) {
                    skipped.add(row.id);
                }
                read.push_back(std::move(row));
            }
            fit(read);
            return read;
        });
    });
    skipped.log();
    return rows;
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
