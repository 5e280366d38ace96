#pragma once
// The hours the review windows list and add up: the daily totals of `tempdia` and one project's sessions of
// `temps`, read once per load into a compact list, and their totals. Failures reach the caller as DbError.

#include "db/db_manager.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ListedRow {
    qint64 id = 0;
    QString dia;        // as stored; empty for a NULL
    QString projecte;   // empty for a daily total
    QString temps;      // as stored; empty for a NULL
    qint64 seconds = 0; // `temps` read as seconds; 0 for a row that is not counted
    // The day is a day text and the duration a duration text (parse_duration). A row that is not is listed as it
    // is stored, so that the user can see it, and left out of every total.
    bool counted = false;
};

// The rows of one load, held in a few bytes each: years of records are a million rows and more. A day written as
// the program writes it ("13/3/2024") is held as three numbers and a duration written as the program writes it
// ("01:30:00") as its seconds; their texts are made again when asked for. Every other text is held as stored, once
// for all the rows that store it. A row read back gives exactly the texts stored.
class ListedRows
{
  public:
    ListedRows() = default;
    explicit ListedRows(QString projecte)
        : m_projecte(std::move(projecte))
    {
    }

    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    qint64 id(size_t row) const { return m_rows[row].id == kWideId ? wide_id(row) : qint64(m_rows[row].id); }
    QString dia(size_t row) const;
    const QString &projecte() const { return m_projecte; }
    QString temps(size_t row) const;
    qint64 seconds(size_t row) const;
    bool counted(size_t row) const { return (m_rows[row].temps & kCounted) != 0; }
    ListedRow operator[](size_t row) const
    {
        return {id(row), dia(row), m_projecte, temps(row), seconds(row), counted(row)};
    }
    // What the days' total takes as one day: equal for two rows exactly when their day texts are equal.
    quint32 day_key(size_t row) const { return m_rows[row].day; }

    class const_iterator
    {
      public:
        const_iterator(const ListedRows *rows, size_t row)
            : m_list(rows)
            , m_row(row)
        {
        }
        ListedRow operator*() const { return (*m_list)[m_row]; }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return m_row != other.m_row; }

      private:
        const ListedRows *m_list;
        size_t m_row;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_rows.size()}; }

    // Adds a row from its stored texts (UTF-8 bytes; a null `day` or `temps` for a NULL); whether it is counted.
    bool append(qint64 id, const char *day, int dayBytes, const char *temps, int tempsBytes);
    void reserve(size_t rows) { m_rows.reserve(rows); }
    // Gives back what the building needed and the list does not hold.
    void fit();

  private:
    // Twelve bytes a row: a list of years of records is a million rows, and every page of it is memory the system
    // hands out afresh when the window opens.
    struct Row {
        quint32 id = 0;    // the row's id, or kWideId when it is held in m_wideIds
        quint32 day = 0;   // the day's three numbers, or kText and the place of its text
        quint32 temps = 0; // kCounted; then kHeldText and the place of its text, or else the duration's seconds
    };
    static constexpr quint32 kWideId = 0xFFFFFFFFu;
    static constexpr quint32 kText = 0x80000000u;
    static constexpr quint32 kCounted = 0x80000000u;
    static constexpr quint32 kHeldText = 0x40000000u;
    static constexpr quint32 kLow = 0x3FFFFFFFu;

    // The place of a stored text, the same place for the same text.
    quint32 text_place(QString text);
    qint64 wide_id(size_t row) const;

    std::vector<Row> m_rows;
    std::vector<QString> m_texts;
    // What each text of m_texts reads as when it is a row's duration (0 when it is none, or only a day).
    std::vector<qint64> m_textSeconds;
    // The ids that do not fit in a row (negative, or of 32 bits and more), by row, in the order of the rows.
    std::vector<std::pair<size_t, qint64>> m_wideIds;
    QHash<QString, quint32> m_places;
    QString m_projecte;
    // The last day text read, for the rows of one day that follow each other.
    std::string m_lastDayBytes;
    quint32 m_lastDay = 0;
    bool m_lastDayReadable = false;
    bool m_hasLastDay = false;
};

// The month field of a stored day ("3" of "13/3/2024"); none when the text is not three whole numbers joined
// by '/'.
std::optional<QStringView> day_month(QStringView day);

// The daily totals, in storage order: all of them when `mes` is empty, otherwise those whose day has `mes` as its
// month field, compared as text (every year). Rows whose day or duration is missing or malformed are listed as
// stored (when their month field still names the month), not counted, and logged.
ListedRows read_daily_totals(const QString &mes);
// One project's sessions (its exact name, letter case included), in storage order: all of them when `mes` is
// empty, otherwise those of that month in every year (the day text holds "/mes/"). Bad rows as above.
ListedRows read_project_sessions(const QString &project, const QString &mes);

// The sum of every counted row's duration, or of the counted rows at the given positions. Sums saturate rather
// than wrap.
qint64 sum_durations(const ListedRows &rows);
qint64 sum_durations(const ListedRows &rows, const std::vector<int> &positions);
// A day's stored total grows with each Stop, and older files hold one row per Stop: count each day once, with
// the largest total stored for it among the counted rows taken.
qint64 sum_days_once(const ListedRows &rows);
qint64 sum_days_once(const ListedRows &rows, const std::vector<int> &positions);
// How many of the rows, or of the rows at the given positions, a total leaves out.
qint64 count_left_out(const ListedRows &rows);
qint64 count_left_out(const ListedRows &rows, const std::vector<int> &positions);
