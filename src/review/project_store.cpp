/*
 * Reads, adds and deletes projects, each call passing its SQL work as a function to
 * with_transaction, which supplies the database and hands back the result. No connection or
 * statement outlives a call, so callers hold only copied values.
 */
#include "review/project_store.h"

#include "db/sql.h"

#include <SQLiteCpp/Statement.h>

namespace {

// Opens a connection and runs `body` on it in a transaction; engine failures become DbError.
template <typename F>
auto with_transaction(F &&body)
{
    const SqliteHandle connection = sql::open_or_throw(Connexio());
    SQLite::Database &db = *connection;
    // The guard encloses the whole transaction, so engine failures outside `body` are converted
    // too.
    return sql::engine_guard([&] { return in_transaction(db, [&] { return body(db); }); });
}

} // namespace

std::vector<ProjectRow> read_projects()
{
    return with_transaction([](SQLite::Database &db) {
        std::vector<ProjectRow> rows;
        // The id settles equal names: two projects called "A" with ids 7 and 3 are listed as 3,
        // then 7.
        SQLite::Statement query(db, "SELECT `id`, `nom` FROM `projectes` ORDER BY `nom`, `id`");
        while (query.executeStep()) {
            ProjectRow row;
            row.id = query.getColumn(0).getInt64();
            row.nom = sql::nullable_text(query.getColumn(1));
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

QStringList read_project_names()
{
    return with_transaction([](SQLite::Database &db) {
        QStringList names;
        SQLite::Statement query(db, "SELECT `nom` FROM `projectes` ORDER BY `nom`, `id`");
        while (query.executeStep()) {
            // Skipping NULL names means positions here need not match those of read_projects.
            if (std::optional<QString> nom = sql::nullable_text(query.getColumn(0))) {
                names.append(std::move(*nom));
            }
        }
        return names;
    });
}

void add_project(const QString &nom)
{
    with_transaction([&nom](SQLite::Database &db) {
        SQLite::Statement insert(db, "INSERT INTO `projectes`(`nom`) VALUES(?)");
        insert.bind(1, sql::utf8(nom));
        insert.exec();
    });
}

bool delete_project(qint64 id, const std::optional<QString> &nom)
{
    return with_transaction([&](SQLite::Database &db) {
        // "IS" compares a NULL name as well as a text one.
        SQLite::Statement remove(db, "DELETE FROM `projectes` WHERE `id` = ? AND `nom` IS ?");
        // qint64 and int64_t can be different types of the same width, so the cast selects the
        // exact bind overload.
        remove.bind(1, static_cast<int64_t>(id));
        sql::bind_nullable(remove, 2, nom);
        return remove.exec() > 0;
    });
}
