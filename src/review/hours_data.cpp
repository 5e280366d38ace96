#include "review/hours_data.h"

#include "db/sql.h"
#include "shell/log.h"

#include <QHash>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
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
        const std::string bytes = sql::utf8(text);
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

// A whole number of at most `most` digits, with no sign and no leading zero unless the number is 0; -1 when the
// bytes are not one.
qint64 plain_number(std::string_view digits, size_t most)
{
    if (digits.empty() || digits.size() > most || (digits.size() > 1 && digits[0] == '0')) {
        return -1;
    }
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Two digits of 00 to 59; -1 otherwise.
int sixty(std::string_view two)
{
    if (two.size() != 2 || two[0] < '0' || two[0] > '5' || two[1] < '0' || two[1] > '9') {
        return -1;
    }
    return (two[0] - '0') * 10 + (two[1] - '0');
}

constexpr quint32 kNoDay = std::numeric_limits<quint32>::max();

// A day as the program writes it ("13/3/2024": day and month with no leading zero, the year in four digits), as
// three numbers in one; kNoDay for any other text. Made back into text, it gives exactly the same bytes.
quint32 packed_day(std::string_view stored)
{
    const size_t first = stored.find('/');
    const size_t second = first == std::string_view::npos ? first : stored.find('/', first + 1);
    if (second == std::string_view::npos) {
        return kNoDay;
    }
    const std::string_view year = stored.substr(second + 1);
    const qint64 day = plain_number(stored.substr(0, first), 3);
    const qint64 month = plain_number(stored.substr(first + 1, second - first - 1), 3);
    if (day < 0 || day > 255 || month < 0 || month > 255 || year.size() != 4) {
        return kNoDay;
    }
    quint32 y = 0;
    for (const char c : year) {
        if (c < '0' || c > '9') {
            return kNoDay;
        }
        y = y * 10 + quint32(c - '0');
    }
    return y << 16 | quint32(month) << 8 | quint32(day);
}

QString day_text(quint32 packed)
{
    char text[16];
    const int size = std::snprintf(text, sizeof text, "%u/%u/%04u", packed & 0xFF, packed >> 8 & 0xFF, packed >> 16);
    return QString::fromLatin1(text, size);
}

// The seconds of a duration as the program writes it (duration_text: the hours in at least two digits, with no
// leading zero beyond them, then ":MM:SS"); -1 for any other text, which parse_duration then reads.
qint64 written_duration(std::string_view stored)
{
    if (stored.size() < 8 || stored[stored.size() - 6] != ':' || stored[stored.size() - 3] != ':') {
        return -1;
    }
    const std::string_view hours = stored.substr(0, stored.size() - 6);
    const int minutes = sixty(stored.substr(stored.size() - 5, 2));
    const int seconds = sixty(stored.substr(stored.size() - 2, 2));
    // Twelve digits of hours are far from the largest number of seconds.
    const qint64 h =
        hours.size() == 2 ? plain_number(hours.substr(hours[0] == '0' ? 1 : 0), 2) : plain_number(hours, 12);
    if (h < 0 || minutes < 0 || seconds < 0) {
        return -1;
    }
    return h * 3600 + qint64(minutes) * 60 + seconds;
}

// Room for the rows of `table` before they are read: a list of years of records then fills its vector once instead
// of copying it at each doubling (every copy of a large block is memory the system must hand out afresh). The
// largest rowid stands for the number of rows: it is found without reading the table, where a count reads every
// page of it, and room beyond the rows is never touched, so the system never hands it out. Bounded, and only asked
// for: a table larger than that, a table without rowids, or room the system refuses, grows as it is read.
void reserve_for(ListedRows &rows, SQLite::Database &db, const char *table)
{
    constexpr sqlite3_int64 kMostReserved = sqlite3_int64(1) << 21;
    const std::string sql = std::string("SELECT max(rowid) FROM `") + table + '`';
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db.getHandle(), sql.c_str(), int(sql.size()), &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        try {
            rows.reserve(size_t(std::clamp<sqlite3_int64>(sqlite3_column_int64(statement, 0), 0, kMostReserved)));
        } catch (const std::bad_alloc &) {
            // Read without it.
        }
    }
    sqlite3_finalize(statement);
}

// Adds the statement's row, whose columns are (id, dia, temps); whether it is counted.
bool append_row(ListedRows &rows, sqlite3_stmt *statement)
{
    // A NULL reads as no text (so does an empty BLOB: listed as empty, never counted, like an empty text).
    const auto *day = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
    const int dayBytes = day ? sqlite3_column_bytes(statement, 1) : 0;
    const auto *temps = reinterpret_cast<const char *>(sqlite3_column_text(statement, 2));
    const int tempsBytes = temps ? sqlite3_column_bytes(statement, 2) : 0;
    return rows.append(sqlite3_column_int64(statement, 0), day, dayBytes, temps, tempsBytes);
}

// The month field of a stored day for the month filter: the middle one of exactly three fields joined by '/',
// whatever they hold, so that a day written wrongly still lists under the month it names.
std::optional<std::string_view> month_bytes(std::string_view day)
{
    const size_t first = day.find('/');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t second = day.find('/', first + 1);
    if (second == std::string_view::npos || day.find('/', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return day.substr(first + 1, second - first - 1);
}

template <typename Positions>
qint64 sum_positions(const ListedRows &rows, const Positions &positions)
{
    qint64 sum = 0;
    for (const int i : positions) {
        if (i >= 0 && size_t(i) < rows.size() && rows.counted(size_t(i))) {
            sum = add_saturating(sum, rows.seconds(size_t(i)));
        }
    }
    return sum;
}

template <typename Positions>
qint64 left_out_positions(const ListedRows &rows, const Positions &positions)
{
    qint64 count = 0;
    for (const int i : positions) {
        if (i >= 0 && size_t(i) < rows.size() && !rows.counted(size_t(i))) {
            ++count;
        }
    }
    return count;
}

template <typename Positions>
qint64 days_once_positions(const ListedRows &rows, const Positions &positions)
{
    // The rows of one day follow each other (each Stop of the day wrote one): a run of them is taken as one, with
    // its largest total. The runs are then put in order of their day, and each day takes the largest of its runs.
    struct Run {
        quint32 day;
        qint64 largest;
    };
    std::vector<Run> runs;
    for (const int i : positions) {
        if (i < 0 || size_t(i) >= rows.size() || !rows.counted(size_t(i))) {
            continue;
        }
        const quint32 day = rows.day_key(size_t(i));
        const qint64 seconds = rows.seconds(size_t(i));
        if (!runs.empty() && runs.back().day == day) {
            runs.back().largest = std::max(runs.back().largest, seconds);
        } else {
            runs.push_back({day, seconds});
        }
    }
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.day < b.day; });
    qint64 sum = 0;
    for (size_t i = 0; i < runs.size();) {
        qint64 largest = runs[i].largest;
        size_t next = i + 1;
        for (; next < runs.size() && runs[next].day == runs[i].day; ++next) {
            largest = std::max(largest, runs[next].largest);
        }
        sum = add_saturating(sum, largest);
        i = next;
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

QString ListedRows::dia(size_t row) const
{
    const quint32 day = m_rows[row].day;
    return day & kText ? m_texts[day & ~kText] : day_text(day);
}

QString ListedRows::temps(size_t row) const
{
    const quint32 temps = m_rows[row].temps;
    return temps & kHeldText ? m_texts[temps & kLow] : duration_text(temps & kLow);
}

qint64 ListedRows::seconds(size_t row) const
{
    const quint32 temps = m_rows[row].temps;
    if ((temps & kCounted) == 0) {
        return 0;
    }
    return temps & kHeldText ? m_textSeconds[temps & kLow] : qint64(temps & kLow);
}

qint64 ListedRows::wide_id(size_t row) const
{
    const auto found = std::lower_bound(m_wideIds.begin(), m_wideIds.end(), row,
                                        [](const std::pair<size_t, qint64> &wide, size_t r) { return wide.first < r; });
    return found != m_wideIds.end() && found->first == row ? found->second : 0;
}

quint32 ListedRows::text_place(QString text)
{
    const auto found = m_places.constFind(text);
    if (found != m_places.cend()) {
        return *found;
    }
    const auto place = quint32(m_texts.size());
    m_places.insert(text, place);
    m_texts.push_back(std::move(text));
    m_textSeconds.push_back(0);
    return place;
}

bool ListedRows::append(qint64 id, const char *day, int dayBytes, const char *temps, int tempsBytes)
{
    Row row;
    if (id >= 0 && id < qint64(kWideId)) {
        row.id = quint32(id);
    } else {
        row.id = kWideId;
        m_wideIds.emplace_back(m_rows.size(), id);
    }
    const std::string_view dayText(day ? day : "", size_t(dayBytes));
    // The rows of one day follow each other: the day is read once for them.
    if (!m_hasLastDay || dayText != m_lastDayBytes) {
        m_lastDayBytes.assign(dayText);
        const quint32 packed = packed_day(dayText);
        if (packed != kNoDay) {
            m_lastDay = packed;
            m_lastDayReadable = true;
        } else {
            const QString text = QString::fromUtf8(dayText.data(), qsizetype(dayText.size()));
            m_lastDayReadable = day_month(text).has_value();
            m_lastDay = kText | text_place(text);
        }
        m_hasLastDay = true;
    }
    row.day = m_lastDay;

    const std::string_view tempsText(temps ? temps : "", size_t(tempsBytes));
    const qint64 written = written_duration(tempsText);
    std::optional<qint64> seconds;
    if (written >= 0 && written <= qint64(kLow)) {
        seconds = written;
        row.temps = quint32(written);
    } else {
        // A duration the row cannot hold as its seconds is held as its text, with what the text reads as.
        QString text = QString::fromUtf8(tempsText.data(), qsizetype(tempsText.size()));
        seconds = written >= 0 ? std::optional<qint64>(written) : parse_duration(text);
        const quint32 place = text_place(std::move(text));
        m_textSeconds[place] = seconds.value_or(0);
        row.temps = kHeldText | place;
    }
    const bool counted = day && temps && m_lastDayReadable && seconds.has_value();
    if (counted) {
        row.temps |= kCounted;
    }
    m_rows.push_back(row);
    return counted;
}

void ListedRows::fit()
{
    // A filter may have left most of the room unused.
    if (m_rows.capacity() / 2 > m_rows.size()) {
        m_rows.shrink_to_fit();
    }
    m_places = {};
    m_lastDayBytes = {};
    m_hasLastDay = false;
}

ListedRows read_daily_totals(const QString &mes)
{
    const SqliteHandle connection = sql::open_or_throw(Connexio());
    SkippedRows skipped("tempdia");
    const std::string month = sql::utf8(mes);
    ListedRows rows = sql::engine_guard([&] {
        ListedRows read;
        reserve_for(read, *connection, "tempdia");
        Query query(*connection, "SELECT `id`, `dia`, `temps` FROM `tempdia` ORDER BY `id`");
        sqlite3_stmt *statement = query.handle();
        while (query.step()) {
            if (!mes.isEmpty()) {
                const auto *day = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
                const std::string_view stored(day ? day : "", day ? size_t(sqlite3_column_bytes(statement, 1)) : 0);
                if (month_bytes(stored) != std::string_view(month)) {
                    continue;
                }
            }
            if (!append_row(read, statement)) {
                skipped.add(read.id(read.size() - 1));
            }
        }
        read.fit();
        return read;
    });
    skipped.log();
    return rows;
}

ListedRows read_project_sessions(const QString &project, const QString &mes)
{
    const SqliteHandle connection = sql::open_or_throw(Connexio());
    SQLite::Database &db = *connection;
    SkippedRows skipped("temps");
    ListedRows rows = sql::engine_guard([&] {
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
            ListedRows read(project);
            reserve_for(read, db, "temps");
            while (query.step()) {
                if (!append_row(read, query.handle())) {
                    skipped.add(read.id(read.size() - 1));
                }
            }
            read.fit();
            return read;
        });
    });
    skipped.log();
    return rows;
}

qint64 sum_durations(const ListedRows &rows)
{
    return sum_positions(rows, AllPositions{int(rows.size())});
}

qint64 sum_durations(const ListedRows &rows, const std::vector<int> &positions)
{
    return sum_positions(rows, positions);
}

qint64 sum_days_once(const ListedRows &rows)
{
    return days_once_positions(rows, AllPositions{int(rows.size())});
}

qint64 sum_days_once(const ListedRows &rows, const std::vector<int> &positions)
{
    return days_once_positions(rows, positions);
}

qint64 count_left_out(const ListedRows &rows)
{
    return left_out_positions(rows, AllPositions{int(rows.size())});
}

qint64 count_left_out(const ListedRows &rows, const std::vector<int> &positions)
{
    return left_out_positions(rows, positions);
}
