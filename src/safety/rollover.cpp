#include "safety/rollover.h"

#include "shell/files.h"

#include "db/db_manager.h"
#include "safety/db_files.h"
#include "shell/clock.h"
#include "shell/failure_text.h"
#include "shell/ini.h"
#include "shell/log.h"
#include "shell/name_rules.h"
#include "shell/variables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Section and key are shared by get_any_actual and update_year_in_file, so reading and writing
// always meet at the same entry.
const QString kGeneral = QStringLiteral("General");
const QString kKey = QStringLiteral("any_actual");
// Relative, so the folder lies under the working directory.
const QString kCopyFolder = QStringLiteral("Backup");
const QString kTitle = QStringLiteral("not_canvi_any_titol");
const QString kErrorTitle = QStringLiteral("not_err_canvi_any_titol");

int clock_year()
{
    return Clock::now().date().year();
}

QString number(int year)
{
    return QString::number(year);
}

// The tables of the time records, each row under its day.
const char *const kRecordTables[] = {"temps", "tempdia"};

// veltrum_day_year(dia): the year of a day text ("5/3/2024" gives 2024; leading zeros are read too), NULL when
// the text is not three whole numbers joined by "/".
void day_year(sqlite3_context *context, int, sqlite3_value **values)
{
    const unsigned char *text = sqlite3_value_text(values[0]);
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const QStringList parts = QString::fromUtf8(reinterpret_cast<const char *>(text)).split(QLatin1Char('/'));
    bool ok = parts.size() == 3;
    for (const QString &part : parts) {
        ok = ok && !part.isEmpty() && part.size() <= 9 && name_rules::isDigits(part);
    }
    if (!ok) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, parts[2].toInt());
}

void add_day_year(SQLite::Database &db)
{
    const int rc = sqlite3_create_function_v2(db.getHandle(), "veltrum_day_year", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, day_year, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        throw DbError(sql::utf8(sql::engine_text(rc)));
    }
}

// The rows dated in `first_kept` or later belong to the year the rollover opens (or a later one) and stay in the
// live database; the others, those whose day cannot be read among them, belong to the closed year's copy.
void keep_closed_year(SQLite::Database &copy, int first_kept)
{
    add_day_year(copy);
    for (const char *table : kRecordTables) {
        SQLite::Statement remove(copy, std::string("DELETE FROM `") + table + "` WHERE veltrum_day_year(`dia`) >= ?");
        remove.bind(1, first_kept);
        remove.exec();
    }
}

// Clears the closed year's rows of both tables in one transaction, keeping those dated in `first_kept` or later;
// the reason when that fails (then both keep every row).
QString clear_records(int first_kept)
{
    const Connexio db;
    SqliteHandle connection;
    try {
        connection = sql::open_or_throw(db);
    } catch (const DbError &e) {
        return QStringLiteral("%1 %2").arg(sql::failure_reason(e), safety::shown_path(db.db_path));
    }
    try {
        add_day_year(*connection);
        in_transaction(*connection, [&] {
            for (const char *table : kRecordTables) {
                SQLite::Statement remove(*connection, std::string("DELETE FROM `") + table +
                                                          "` WHERE coalesce(veltrum_day_year(`dia`), 0) < ?");
                remove.bind(1, first_kept);
                remove.exec();
            }
        });
    } catch (const std::exception &e) {
        return sql::failure_reason(e);
    }
    return {};
}

// The rollover's texts, all looked up and tried before anything is done, so that a faulty text table stops the
// rollover before the copy rather than after the clearing.
struct RolloverTexts {
    QString title, same_year, question, error_title, copy_error, clear_error, copied, cleared, opened, not_recorded;
    TextTable reasons; // the reasons an error box gives, in the user's words where the cause is known

    explicit RolloverTexts(const TextTable &texts)
        : title(texts[kTitle])
        , same_year(texts[QStringLiteral("not_canvi_any2_text")])
        , question(texts[QStringLiteral("not_canvi_any2_pergunta")])
        , error_title(texts[kErrorTitle])
        , copy_error(texts[QStringLiteral("not_err_canvi_any_text")])
        , clear_error(texts[QStringLiteral("not_err_canvi_any_text2")])
        , copied(texts[QStringLiteral("not_canvi_any3_text")])
        , cleared(texts[QStringLiteral("not_canvi_any4_text")])
        , opened(texts[QStringLiteral("not_canvi_any5_text")])
        , not_recorded(texts[QStringLiteral("not_err_canvi_any_text3")])
        , reasons(texts)
    {
        for (const QString *text : {&copy_error, &clear_error, &not_recorded}) {
            fill(*text, {{QStringLiteral("e"), QString()}});
        }
        fill(copied, {{QStringLiteral("backup_filename"), QString()}});
        fill(opened, {{QStringLiteral("any_actual"), QString()}});
        fill(question, {{QStringLiteral("any_guardat"), QString()}, {QStringLiteral("any_actual"), QString()}});
    }
};

RolloverResult run_rollover(const RolloverTexts &t, const Boxes &boxes, const std::function<void()> &before_change)
{
    RolloverResult result;
    const int current = clock_year();
    const int stored = get_any_actual();
    if (current == stored) {
        boxes.information(t.title, t.same_year);
        return result;
    }
    if (!boxes.question(t.title, fill(t.question, {{QStringLiteral("any_guardat"), number(stored)},
                                                   {QStringLiteral("any_actual"), number(current)}}))) {
        result.ended(RolloverEnd::Declined);
        return result;
    }

    auto copy_failed = [&](const QString &why) {
        result.failed(RolloverEnd::CopyFailed, why);
        boxes.error(t.error_title, fill(t.copy_error, {{QStringLiteral("e"), failure_text(t.reasons, why)}}));
        return result;
    };
    const Connexio db;
    // Another program writing the database would change it between the copy and the clearing.
    const QString held = QFileInfo::exists(db.db_path) ? safety::held_by_another_program(db.db_path) : QString();
    if (!held.isEmpty()) {
        return copy_failed(held);
    }
    std::error_code ec;
    std::filesystem::create_directories(native_path(kCopyFolder), ec);
    if (ec) {
        return copy_failed(QStringLiteral("the folder %1 cannot be created: %2").arg(kCopyFolder, system_text(ec)));
    }
    // The closed year's copy is taken next: what is still to be recorded goes into it.
    if (before_change) {
        before_change();
    }
    // The rows of the year being opened, and of any later one, stay in the live database: sessions recorded
    // before the year was closed (a start that did not close it, a session recovered after a crash). What is dated
    // before it, up to the closed year, goes into the closed year's copy, as does what has no readable day.
    const int first_kept = std::max(stored + 1, current);
    const QString base = QFileInfo(db.nom_bd).completeBaseName();
    const QString target = QDir(kCopyFolder).filePath(QStringLiteral("%1_%2.db").arg(base).arg(stored));
    const safety::FileResult copy =
        safety::copy_database(db.db_path, target, safety::Placement::NewName, true,
                              [first_kept](SQLite::Database &c) { keep_closed_year(c, first_kept); });
    if (!copy) {
        return copy_failed(copy.error);
    }
    result.copy = copy.file;

    // Straight after the copy: nothing may be recorded in between that the copy would not hold.
    const QString not_cleared = clear_records(first_kept);
    if (!not_cleared.isEmpty()) {
        result.failed(RolloverEnd::ClearFailed, not_cleared);
        boxes.error(t.error_title, fill(t.clear_error, {{QStringLiteral("e"), failure_text(t.reasons, not_cleared)}}));
        return result;
    }
    variables().any_actual = number(current);
    const Outcome recorded = update_year_in_file(clock_year());

    boxes.information(t.title, fill(t.copied, {{QStringLiteral("backup_filename"), QFileInfo(copy.file).fileName()}}));
    boxes.information(t.title, t.cleared);
    if (!recorded) {
        result.failed(RolloverEnd::YearNotRecorded, recorded.error);
        boxes.error(t.error_title,
                    fill(t.not_recorded, {{QStringLiteral("e"), failure_text(t.reasons, recorded.error)}}));
        return result;
    }
    result.ended(RolloverEnd::Done);
    boxes.information(t.title, fill(t.opened, {{QStringLiteral("any_actual"), number(current)}}));
    return result;
}

} // namespace

int get_any_actual(const QString &config_path)
{
    // Falling back to the clock's year makes both years equal, so a missing or unreadable setting
    // never sets off a rollover.
    const int fallback = clock_year();
    const FileContent file = read_whole_file(config_path, ini::kMaxFileSize);
    ini::Document doc;
    if (!file || !doc.parse(file.content) || !doc.hasSection(kGeneral)) {
        return fallback;
    }
    const std::optional<QString> value = doc.value(kGeneral, kKey);
    if (!value) {
        return fallback;
    }
    // A whole number written out: an optional sign and digits 0-9, nothing else.
    const QString text = value->trimmed();
    // The sign is split off so that the rest can be tested as plain digits: "+2024" gives 2024 and
    // "20x4" the fallback. "99999999999" is all digits but overflows int, so `ok` is false and it
    // falls back too.
    const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? QStringView(text).mid(1) : text;
    bool ok = false;
    const int year = text.toInt(&ok);
    if (!name_rules::isDigits(digits) || !ok) {
        return fallback;
    }
    return year;
}

Outcome update_year_in_file(int new_year, const QString &config_path)
{
    return ini::set_value(config_path, kGeneral, kKey, number(new_year));
}

RolloverResult check_year(const TextTable &texts, const Boxes &boxes, const std::function<void()> &before_change)
{
    RolloverResult result;
    const int current = clock_year();
    const int stored = get_any_actual();
    if (current == stored) {
        return result;
    }
    // Looking up and filling the texts can throw; caught here, that ends the check before any
    // change. No box is shown, and the log and the result carry the reason.
    try {
        const QString message =
            fill(texts[QStringLiteral("not_canvi_any_text")],
                 {{QStringLiteral("any_actual"), number(current)}, {QStringLiteral("any_guardat"), number(stored)}}) +
            QLatin1Char(' ') + texts[QStringLiteral("not_canvi_any_pergunta")];
        if (!boxes.question(texts[kTitle], message)) {
            result.ended(RolloverEnd::Declined);
            return result;
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error en el canvi d'any: %1").arg(QString::fromUtf8(e.what())));
        result.failed(RolloverEnd::NotStarted, QString::fromUtf8(e.what()));
        return result;
    }
    // canvi_any reads both years again and asks its own question, so a rollover begun here needs a
    // second yes.
    return canvi_any(texts, boxes, before_change);
}

RolloverResult canvi_any(const TextTable &texts, const Boxes &boxes, const std::function<void()> &before_change)
{
    // A faulty text table is found before anything is done, and must not take the window down with it.
    try {
        // Building the texts is a step of its own, finished before run_rollover reads the stored
        // year or shows a box.
        const RolloverTexts t(texts);
        return run_rollover(t, boxes, before_change);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error en el canvi d'any: %1").arg(QString::fromUtf8(e.what())));
        RolloverResult result;
        result.failed(RolloverEnd::NotStarted, QString::fromUtf8(e.what()));
        return result;
    }
}
