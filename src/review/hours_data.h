#pragma once
// The hours the review windows list and add up: the daily totals of `tempdia` and one project's sessions of
// `temps`, read once per load into a vector, and their totals. Failures reach the caller as DbError.

#include "db/db_manager.h"

#include <QString>
#include <QStringView>

#include <optional>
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

// The month field of a stored day ("3" of "13/3/2024"); none when the text is not three whole numbers joined
// by '/'.
std::optional<QStringView> day_month(QStringView day);

// The daily totals, in storage order: all of them when `mes` is empty, otherwise those whose day has `mes` as its
// month field, compared as text (every year). Rows whose day or duration is missing or malformed are listed as
// stored (when their month field still names the month), not counted, and logged.
std::vector<ListedRow> read_daily_totals(const QString &mes);
// One project's sessions (its exact name, letter case included), in storage order: all of them when `mes` is
// empty, otherwise those of that month in every year (the day text holds "/mes/"). Bad rows as above.
std::vector<ListedRow> read_project_sessions(const QString &project, const QString &mes);

// The sum of every counted row's duration, or of the counted rows at the given positions. Sums saturate rather
// than wrap.
qint64 sum_durations(const std::vector<ListedRow> &rows);
qint64 sum_durations(const std::vector<ListedRow> &rows, const std::vector<int> &positions);
// A day's stored total grows with each Stop, and older files hold one row per Stop: count each day once, with
// the largest total stored for it among the counted rows taken.
qint64 sum_days_once(const std::vector<ListedRow> &rows);
qint64 sum_days_once(const std::vector<ListedRow> &rows, const std::vector<int> &positions);
// How many of the rows, or of the rows at the given positions, a total leaves out.
qint64 count_left_out(const std::vector<ListedRow> &rows);
qint64 count_left_out(const std::vector<ListedRow> &rows, const std::vector<int> &positions);
