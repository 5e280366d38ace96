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
    QString dia;
    QString projecte; // empty for a daily total
    QString temps;
    qint64 seconds = 0; // `temps` read as seconds
};

// A stored duration read as seconds: three whole numbers of digits (blanks around each allowed) joined by ':';
// the hours may pass 23. None for anything else: a missing field, a sign, a field too long to be a duration.
std::optional<qint64> read_duration(QStringView text);
// The month field of a stored day ("3" of "13/3/2024"); none when the text is not three whole numbers joined
// by '/'.
std::optional<QStringView> day_month(QStringView day);

// The daily totals, in storage order: all of them when `mes` is empty, otherwise those whose day has `mes` as its
// month field, compared as text (every year). Rows whose day or duration is missing or malformed are left out and
// logged.
std::vector<ListedRow> read_daily_totals(const QString &mes);
// One project's sessions (its exact name, letter case included), in storage order: all of them when `mes` is
// empty, otherwise those of that month in every year (the day text holds "/mes/"). Bad rows as above.
std::vector<ListedRow> read_project_sessions(const QString &project, const QString &mes);

// The sum of every row's duration, or of the rows at the given positions. Sums saturate rather than wrap.
qint64 sum_durations(const std::vector<ListedRow> &rows);
qint64 sum_durations(const std::vector<ListedRow> &rows, const std::vector<int> &positions);
// A day's stored total grows with each Stop, and older files hold one row per Stop: count each day once, with
// the largest total stored for it among the rows taken.
qint64 sum_days_once(const std::vector<ListedRow> &rows);
qint64 sum_days_once(const std::vector<ListedRow> &rows, const std::vector<int> &positions);
