#include "review/project_store.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

namespace
{

Connection open_connection()
{
    Connection connection = Connexio().sqlite_conection();
    if (!connection) {
        throw DbError("no connection to the database");
    }
    return connection;
}

// Opens a connection and runs `body` on it in a transaction; engine failures become DbError.
template <typename F> auto with_transaction(F &&body)
{
    const Connection connection = open_connection();
    SQLite::Database &db = *connection;
    try {
        return in_transaction(db, [&] { return body(db); });
    } catch (const SQLite::Exception &e) {
        throw DbError(e.what());
    }
}

QString column_text(const SQLite::Column &column)
{
    const char *text = column.getText();
    return QString::fromUtf8(text, column.getBytes());
}

} // namespace

std::vector<ProjectRow> read_projects()
{
    return with_transaction([](SQLite::Database &db) {
        std::vector<ProjectRow> rows;
        SQLite::Statement query(db, "SELECT `id`, `nom` FROM `projectes` ORDER BY `nom`, `id`");
        while (query.executeStep()) {
            ProjectRow row;
            row.id = query.getColumn(0).getInt64();
            const SQLite::Column nom = query.getColumn(1);
            if (!nom.isNull()) {
                row.nom = column_text(nom);
            }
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
            const SQLite::Column nom = query.getColumn(0);
            if (!nom.isNull()) {
                names.append(column_text(nom));
            }
        }
        return names;
    });
}

void add_project(const QString &nom)
{
    with_transaction([&nom](SQLite::Database &db) {
        SQLite::Statement insert(db, "INSERT INTO `projectes`(`nom`) VALUES(?)");
        insert.bind(1, nom.toStdString());
        insert.exec();
    });
}

bool delete_project(qint64 id, const std::optional<QString> &nom)
{
    return with_transaction([&](SQLite::Database &db) {
        // "IS" compares a NULL name as well as a text one.
        SQLite::Statement remove(db, "DELETE FROM `projectes` WHERE `id` = ? AND `nom` IS ?");
        remove.bind(1, static_cast<int64_t>(id));
        if (nom) {
            remove.bind(2, nom->toStdString());
        } else {
            remove.bind(2);
        }
        return remove.exec() > 0;
    });
}
