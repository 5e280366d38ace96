#pragma once
// The reads the main window starts at start-up on worker threads: they run on whatever thread calls them and hand
// their result on; failures are logged with the load's own line and hand nothing on.

#include "db/db_manager.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>

// A stored day total read as the start-up reads it: three whole numbers joined by ":" (hours, minutes, seconds),
// each one or more digits 0-9, minutes and seconds below 60, so "1:5:3" is 1 h 5 min 3 s. No value for anything
// else (a sign, a blank, a missing or extra field, a minute of 60, a total past the 64-bit count).
std::optional<qint64> read_day_total_text(QStringView text);

// Today's stored total in seconds with its text: the first stored row of the day; zero and no text when the day
// has none or its text cannot be read (read_day_total_text). Throws DbError when the database cannot be read.
std::pair<double, QString> read_daily_total(const Connexio &db, const QString &day);

// The project list as the selector offers it.
struct ProjectNames {
    // The names ordered by name, each exactly as stored.
    QStringList names;
    // Names that cannot be offered: they hold a NUL byte or are not valid UTF-8, so a name shown (and then booked)
    // would not be the one stored. Each as far as it can be read: a NUL as "\0", bytes that are not UTF-8 as
    // U+FFFD.
    QStringList refused;
};

// How long the project list load may compute before it gives up: a database that makes the read endless (a view in
// the table's place) never keeps a thread busy for good.
inline constexpr int kProjectLoadBoundMs = 10000;

// Reads the project list, computing for at most `time_bound_ms` (no limit when zero). Throws DbError on any failure,
// and when the read computes longer than the bound.
ProjectNames read_project_names(const Connexio &db, int time_bound_ms = 0);

// The project list load: to `done`. Logs "Error a dades_combobox: " on failure, and when the read computes longer
// than `time_bound_ms`; `done` is then not called.
void load_project_names(const Connexio &db, const std::function<void(const ProjectNames &)> &done,
                        int time_bound_ms = kProjectLoadBoundMs);

// Today's total load: the text of the day's first `tempdia` row, or none when the day has no row, to `done`. Logs
// "Error onLoad: " on failure; `done` is then not called.
void load_daily_total(const Connexio &db, const QString &day,
                      const std::function<void(const std::optional<QString> &stored)> &done);
