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

// The project list load: the names sorted by name, to `done`. Logs "Error a dades_combobox: " on failure.
void load_project_names(const Connexio &db, const std::function<void(const QStringList &)> &done);

// Today's total load: to `done`. Logs "Error onLoad: " on failure.
void load_daily_total(const Connexio &db, const QString &day,
                      const std::function<void(double seconds, const QString &text)> &done);
