#include "review/hours_data.h"

#include "shell/log.h"

#include <QHash>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <limits>

namespace
{

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

qint64 add_saturating(qint64 sum, qint64 value)
{
    return value > kMax - sum ? kMax : sum + value;
}

QString column_text(const SQLite::Column &column)
{
    const char *text = column.getText();
    return QString::fromUtf8(text, column.getBytes());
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

// One row read from a statement whose columns are (id, dia, [projecte,] temps), as stored: a NULL reads as the
// empty text. Counted only when its day and its duration are readable.
ListedRow read_row(SQLite::Statement &query, bool withProject)
{
    ListedRow row;
    row.id = query.getColumn(0).getInt64();
    const SQLite::Column dia = query.getColumn(1);
    const SQLite::Column temps = query.getColumn(withProject ? 3 : 2);
    row.dia = column_text(dia);
    row.temps = column_text(temps);
    if (withProject) {
        row.projecte = column_text(query.getColumn(2));
    }
    if (dia.isNull() || temps.isNull() || !day_month(row.dia)) {
        return row;
    }
    if (const std::optional<qint64> seconds = parse_duration(row.temps)) {
        row.seconds = *seconds;
        row.counted = true;
    }
    return row;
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
        SQLite::Statement query(*connection, "SELECT `id`, `dia`, `temps` FROM `tempdia` ORDER BY `id`");
        while (query.executeStep()) {
            ListedRow row = read_row(query, false);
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
            std::string sql = "SELECT `id`, `dia`, `projecte`, `temps` FROM `temps` WHERE `projecte` = ?";
            if (!mes.isEmpty()) {
                sql += " AND `dia` LIKE ?";
            }
            sql += " ORDER BY `id`";
            SQLite::Statement query(db, sql);
            query.bind(1, project.toStdString());
            if (!mes.isEmpty()) {
                query.bind(2, (QStringLiteral("%/") + mes + QStringLiteral("/%")).toStdString());
            }
            std::vector<ListedRow> read;
            while (query.executeStep()) {
                ListedRow row = read_row(query, true);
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
