#pragma once
// The reads the main window starts at start-up on worker threads: they run on whatever thread calls them and hand
// their result on; failures are logged with the load's own line and hand nothing on.

#include "db/db_manager.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// Today's stored total in seconds with its text: the first stored row of the day; zero and no text when the day
// has none or its text is not a duration. Throws DbError when the database cannot be read.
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

// Today's total load: to `done`. Logs "Error onLoad: " on failure.
void load_daily_total(const Connexio &db, const QString &day,
                      const std::function<void(double seconds, const QString &text)> &done);
