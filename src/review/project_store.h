#pragma once
// The projects as the review windows read and change them. Every value is bound; every operation opens its own
// connection and runs in its own transaction. Failures reach the caller as DbError.

#include "db/db_manager.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct ProjectRow {
    qint64 id = 0;
    std::optional<QString> nom; // none for a NULL name (an imported file may hold one)
};

// Every project with its id, ordered by name with the engine's byte-wise comparison.
std::vector<ProjectRow> read_projects();
// The project names ordered by name; NULL names are left out.
QStringList read_project_names();
// Adds one project under `nom`, exactly as given.
void add_project(const QString &nom);
// Deletes the project with this id only if it still has this name; true when a row was removed. An id remembered
// from an older listing (another window changed the list, an import replaced the file) then deletes nothing.
bool delete_project(qint64 id, const std::optional<QString> &nom);
