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

// How long the project list load may compute before it gives up: a database that makes the read endless (a view in
// the table's place) never keeps a thread busy for good.
inline constexpr int kProjectLoadBoundMs = 10000;

// The project list load: the names sorted by name, to `done`. Logs "Error a dades_combobox: " on failure, and when
// the read computes longer than `time_bound_ms`; `done` is then not called.
void load_project_names(const Connexio &db, const std::function<void(const QStringList &)> &done,
                        int time_bound_ms = kProjectLoadBoundMs);

// Today's total load: to `done`. Logs "Error onLoad: " on failure.
void load_daily_total(const Connexio &db, const QString &day,
                      const std::function<void(double seconds, const QString &text)> &done);
