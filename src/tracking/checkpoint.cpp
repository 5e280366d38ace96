#include "tracking/checkpoint.h"

#include "db/sql.h"
#include "db/startup_loads.h"
#include "shell/clock.h"
#include "shell/files.h"
#include "shell/guard.h"
#include "shell/log.h"
#include "shell/name_rules.h"
#include "shell/program_lock.h"
#include "shell/variables.h"
#include "tracking/session_names.h"
#include "tracking/session_recording.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

const QString kFormat = QStringLiteral("veltrum-sessio");
constexpr int kVersion = 1;
const QString kFileName = QStringLiteral("session.checkpoint");
// Row ids as JSON numbers stay exact up to here.
constexpr qint64 kMaxExactId = qint64(1) << 53;

const QString kWriteLine = QStringLiteral("Error desant el punt de control de la sessió: ");
const QString kRemoveLine = QStringLiteral("Error esborrant el punt de control de la sessió: ");

// The `registre` part written just before a recovery commits.
struct RecordingNote {
    qint64 temps_id = 0; // the session row; 0 for the project "No", which gets none
    QString tempdia;     // the day's total recorded
};

// A checkpoint that cannot be written, renamed or read as it must be; it never leaves this file (each step that
// may fail is guarded here and logged).
class CheckpointError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString &what)
{
    throw CheckpointError(what.toStdString());
}

// A text as a JSON string literal: a name with line breaks or quotes stays on one log line and readable.
QString quoted(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

bool valid_day_text(const QString &text)
{
    // "d/m/yyyy": one or two digits, one or two digits, four digits.
    const QList<QStringView> parts = QStringView(text).split(u'/');
    const auto digits = [](QStringView part, qsizetype low, qsizetype high) {
        return part.size() >= low && part.size() <= high && name_rules::isDigits(part);
    };
    if (parts.size() != 3 || !digits(parts[0], 1, 2) || !digits(parts[1], 1, 2) || !digits(parts[2], 4, 4)) {
        return false;
    }
    const QDate date(parts[2].toInt(), parts[1].toInt(), parts[0].toInt());
    // Written back the same way: no leading zeros, a real date.
    return date.isValid() && day_text(date) == text;
}

// The files a window writes its checkpoint to: "session.checkpoint", or "session-" and a number for a second
// window.
bool is_checkpoint_name(QStringView name)
{
    const QStringView head = u"session";
    const QStringView tail = u".checkpoint";
    if (!name.startsWith(head) || !name.endsWith(tail) || name.size() < head.size() + tail.size()) {
        return false;
    }
    const QStringView middle = name.mid(head.size(), name.size() - head.size() - tail.size());
    return middle.isEmpty() || (middle.startsWith(u'-') && name_rules::isDigits(middle.mid(1)));
}

// A JSON number that is a whole number within [low, high].
std::optional<qint64> whole_number(const QJsonValue &value, qint64 low, qint64 high)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < double(low) || d > double(high)) {
        return std::nullopt;
    }
    return qint64(d);
}

// Why a checkpoint's data cannot be what the window wrote; empty when it can.
QString data_fault(const CheckpointData &data)
{
    if (data.projecte.isEmpty()) {
        return QStringLiteral("the project name is empty");
    }
    if (!valid_day_text(data.dia)) {
        return QStringLiteral("\"%1\" is not a day text").arg(data.dia);
    }
    if (data.segons < 0 || data.segons > kMaxCheckpointSeconds) {
        return QStringLiteral("%1 is not a number of seconds of a session").arg(data.segons);
    }
    return {};
}

QByteArray to_json(const CheckpointData &data, const QString &written_at, const std::optional<RecordingNote> &note)
{
    QJsonObject object{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("versio"), kVersion},
        {QStringLiteral("projecte"), data.projecte},
        {QStringLiteral("dia"), data.dia},
        {QStringLiteral("segons"), double(data.segons)},
        {QStringLiteral("escrit"), written_at},
    };
    if (const QString programa = held_program_lock(); !programa.isEmpty()) {
        object.insert(QStringLiteral("programa"), programa);
    }
    if (note) {
        object.insert(QStringLiteral("registre"), QJsonObject{{QStringLiteral("temps_id"), double(note->temps_id)},
                                                              {QStringLiteral("tempdia"), note->tempdia}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Replaces the file at `path` with `content` atomically: the old file stays whole unless the new one is complete.
// Unbuffered, so that a write that falls short (a full disk, a size limit) shows at that write: a buffered write's
// failure would surface only in the flush inside commit(), which does not fail for it. A short write is retried for
// its rest, which then fails with the system's reason; the length is checked once more before the commit.
void save_file(const QString &path, const QByteArray &content)
{
    if (content.size() > kMaxCheckpointSize) {
        fail(QStringLiteral("%1: the checkpoint would be larger than %2 bytes").arg(path).arg(kMaxCheckpointSize));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(path + QStringLiteral(": ") + file.errorString());
    }
    auto cancel = [&file, &path](const QString &why) {
        file.cancelWriting(); // the temporary file goes with `file`; the old checkpoint stays
        fail(path + QStringLiteral(": ") + why);
    };
    for (qint64 done = 0; done < content.size();) {
        const qint64 n = file.write(content.constData() + done, content.size() - done);
        if (n <= 0) {
            cancel(file.errorString());
        }
        done += n;
    }
    if (file.size() != content.size()) {
        cancel(QStringLiteral("%1 of %2 bytes written").arg(file.size()).arg(content.size()));
    }
    if (!file.commit()) {
        fail(path + QStringLiteral(": ") + file.errorString());
    }
}

bool exists_at(const QString &path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(native_path(path), ec));
}

// The first free name "<stem>-<n>.checkpoint" beside `path`.
QString free_numbered_name(const QString &folder)
{
    for (int n = 1;; ++n) {
        QString candidate = QDir(folder).filePath(QStringLiteral("session-%1.checkpoint").arg(n));
        if (!exists_at(candidate)) {
            return candidate;
        }
    }
}

// Renames `path` to `target` (which must not exist). Throws on failure.
void rename_to(const QString &path, const QString &target)
{
    std::error_code ec;
    fs::rename(native_path(path), native_path(target), ec);
    if (ec) {
        fail(QStringLiteral("%1 cannot be renamed %2: %3").arg(path, target, system_text(ec)));
    }
}

// A damaged checkpoint is kept, under a name that is not read again, for whoever wants to look at it.
void set_aside(const QString &path, const QString &why)
{
    QString target = path + QStringLiteral(".damaged");
    for (int n = 2; exists_at(target); ++n) {
        target = path + QStringLiteral(".damaged-%1").arg(n);
    }
    std::error_code ec;
    fs::rename(native_path(path), native_path(target), ec);
    if (ec) {
        logger().error(QStringLiteral("Punt de control de la sessió malmès, %1: %2; no s'ha pogut apartar: %3")
                           .arg(path, why, system_text(ec)));
        return;
    }
    logger().error(
        QStringLiteral("Punt de control de la sessió malmès, %1: %2; apartat com a %3").arg(path, why, target));
}

Outcome remove_file(const QString &path)
{
    std::error_code ec;
    fs::remove(native_path(path), ec);
    if (ec) {
        return Outcome::failure(QStringLiteral("%1: %2").arg(path, system_text(ec)));
    }
    return Outcome::success();
}

// Whether the commit of an earlier recovery of this checkpoint went through.
bool already_recorded(SQLite::Database &db, const CheckpointData &data, const CheckpointFile &file)
{
    if (*file.temps_id == 0) {
        return sql::read_daily_total(db, data.dia) == file.tempdia;
    }
    SQLite::Statement query(db, "SELECT `dia`, `projecte`, `temps` FROM `temps` WHERE `id` = ?");
    query.bind(1, static_cast<int64_t>(*file.temps_id));
    return query.executeStep() && sql::column_text(query.getColumn(0)) == data.dia &&
           sql::column_text(query.getColumn(1)) == data.projecte &&
           sql::column_text(query.getColumn(2)) == duration_text(data.segons);
}

// Records one checkpoint; the result goes into `result`.
void recover_one(const Connexio &db, const QString &path, CheckpointRecovery &result)
{
    const CheckpointFile file = read_checkpoint(path);
    if (!file.data) {
        set_aside(path, file.error);
        ++result.set_aside;
        return;
    }
    if (program_running(file.programa)) {
        // A session still being timed by a program that runs (in this folder reached by another path): its own.
        logger().info(QStringLiteral("Punt de control d'una sessió en marxa en un altre programa, no es recupera: ") +
                      path);
        ++result.in_use;
        return;
    }
    const CheckpointData &data = *file.data;
    const QString session = duration_text(data.segons);
    const QString what = QStringLiteral("projecte %1, dia %2, temps %3").arg(quoted(data.projecte), data.dia, session);
    if (data.segons == 0) {
        if (const Outcome removed = remove_file(path); !removed) {
            logger().error(kRemoveLine + removed.error);
        }
        logger().info(QStringLiteral("Punt de control de la sessió sense temps, esborrat: ") + what);
        return;
    }

    const QString failLine = QStringLiteral("Error recuperant la sessió del punt de control %1 (%2): ").arg(path, what);
    bool recordedBefore = false;
    const bool done = guarded(failLine, [&] {
        const SqliteHandle connection = sql::open_or_throw(db);
        SQLite::Database &conn = *connection;
        // Immediate: the day's total read below cannot change before it is written.
        TransactionScope transaction(conn, TransactionMode::Immediate);
        if (file.temps_id && already_recorded(conn, data, file)) {
            recordedBefore = true;
            return; // nothing to write; the transaction is rolled back
        }
        // The stored total is read as the start-up reads it. One it cannot read is never written over: the session
        // gets its row and the total stays as it is; the project "No", which has nothing else to go to, waits.
        std::optional<qint64> stored = 0;
        const std::optional<QString> text = sql::read_daily_total(conn, data.dia);
        if (text) {
            stored = read_day_total_text(*text);
        }
        if (!stored && is_no_project(data.projecte)) {
            fail(QStringLiteral("the day's stored total \"%1\" cannot be read").arg(*text));
        }
        if (stored && *stored > std::numeric_limits<qint64>::max() - data.segons) {
            fail(QStringLiteral("the day's stored total is too large"));
        }
        // Without a total written, the record names the session's own time; only its `temps` row is checked then.
        const QString total = duration_text(stored.value_or(0) + data.segons);
        if (stored) {
            sql::write_daily_total(conn, data.dia, total);
        }
        RecordingNote note{0, total};
        if (!is_no_project(data.projecte)) {
            SQLite::Statement insert(conn, "INSERT INTO `temps`(`dia`, `projecte`, `temps`) VALUES(?, ?, ?)");
            insert.bind(1, sql::utf8(data.dia));
            insert.bind(2, sql::utf8(data.projecte));
            insert.bind(3, sql::utf8(session));
            insert.exec();
            note.temps_id = conn.getLastInsertRowid();
        }
        // Said before the commit, so that a checkpoint outliving the commit is known as recorded.
        save_file(path, to_json(data, file.escrit, note));
        transaction.commit();
    });
    if (!done) {
        ++result.kept;
        return;
    }
    // The removal comes only after the commit; if it fails, the `registre` keeps the session from counting twice.
    if (const Outcome removed = remove_file(path); !removed) {
        logger().error(kRemoveLine + removed.error);
    }
    logger().info((recordedBefore ? QStringLiteral("Sessió del punt de control ja desada: ")
                                  : QStringLiteral("Sessió recuperada del punt de control: ")) +
                  what);
    result.recorded.append(data);
}

} // namespace

SessionCheckpoint::SessionCheckpoint(QString folder)
    : m_folder(folder.isEmpty() ? variables().ruta_bd : std::move(folder))
{
}

QString SessionCheckpoint::path() const
{
    return m_path.isEmpty() ? QDir(m_folder).filePath(kFileName) : m_path;
}

bool SessionCheckpoint::write(const QString &projecte, const QString &dia, double seconds)
{
    // Until this write has succeeded, the file holds the one before it, if any.
    m_lastWriteFailed = true;
    return guarded(kWriteLine, [&] {
        const CheckpointData data{projecte, dia, parse_duration(counter_text(seconds)).value_or(0)};
        if (const QString fault = data_fault(data); !fault.isEmpty()) {
            fail(fault);
        }
        if (!m_written) {
            m_path.clear();
            // Another program's session still being timed under that name: this one takes a name of its own.
            if (exists_at(path()) && program_running(read_checkpoint(path()).programa)) {
                m_path = free_numbered_name(m_folder);
            }
        }
        const QString target = path();
        // A checkpoint this run did not write is an earlier session still to record: keep it under a name of its
        // own rather than write over it.
        if (!m_written && exists_at(target)) {
            const QString aside = free_numbered_name(m_folder);
            rename_to(target, aside);
            logger().info(QStringLiteral("Punt de control anterior guardat per a la propera arrencada com a ") + aside);
        }
        save_file(target, to_json(data, Clock::now().toString(Qt::ISODate), std::nullopt));
        m_written = true;
        m_writtenSeconds = data.segons;
        m_lastWriteFailed = false;
    });
}

bool SessionCheckpoint::remove()
{
    if (!m_written) {
        return true;
    }
    if (const Outcome removed = remove_file(path()); !removed) {
        // Still ours: the next write replaces it.
        logger().error(kRemoveLine + removed.error);
        return false;
    }
    m_written = false;
    return true;
}

void SessionCheckpoint::keep()
{
    if (m_written && m_lastWriteFailed) {
        // The last write did not reach the disk: what waits for the next start is the checkpoint written before.
        logger().info(QStringLiteral("No s'ha pogut escriure el punt de control de la sessió; es guarda l'anterior "
                                     "(%1) per a la propera arrencada: %2")
                          .arg(counter_text(double(m_writtenSeconds)), path()));
    } else if (m_written) {
        logger().info(QStringLiteral("Punt de control de la sessió guardat per a la propera arrencada: ") + path());
    }
    m_written = false;
}

CheckpointRecovery SessionCheckpoint::recover(const Connexio &db)
{
    CheckpointRecovery result;
    guarded(QStringLiteral("Error recuperant els punts de control de la sessió: "), [&] {
        const QDir folder(m_folder);
        QStringList names =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &entry : names) {
            if (!is_checkpoint_name(entry)) {
                continue;
            }
            const QString path = folder.filePath(entry);
            // The file this object is writing is the running session's, not one left behind.
            if (m_written && path == this->path()) {
                continue;
            }
            recover_one(db, path, result);
        }
    });
    return result;
}

CheckpointFile read_checkpoint(const QString &path)
{
    CheckpointFile result;
    auto damaged = [&result](const QString &why) {
        result.error = why;
        return result;
    };
    const FileContent content = read_whole_file(path, kMaxCheckpointSize);
    if (!content) {
        return damaged(QStringLiteral("the checkpoint ") + content.error);
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(content.content, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return damaged(
            QStringLiteral("not valid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString()));
    }
    if (!doc.isObject()) {
        return damaged(QStringLiteral("not a JSON object"));
    }
    const QJsonObject object = doc.object();
    if (object.value(QStringLiteral("format")).toString() != kFormat ||
        whole_number(object.value(QStringLiteral("versio")), kVersion, kVersion) != kVersion) {
        return damaged(QStringLiteral("not a session checkpoint of this program"));
    }
    const QJsonValue projecte = object.value(QStringLiteral("projecte"));
    const QJsonValue dia = object.value(QStringLiteral("dia"));
    if (!projecte.isString() || !dia.isString()) {
        return damaged(QStringLiteral("the project or the day is missing"));
    }
    const std::optional<qint64> segons = whole_number(object.value(QStringLiteral("segons")), 0, kMaxCheckpointSeconds);
    if (!segons) {
        return damaged(
            QStringLiteral("the seconds are missing or not a whole number from 0 to %1").arg(kMaxCheckpointSeconds));
    }
    const CheckpointData data{projecte.toString(), dia.toString(), *segons};
    if (const QString fault = data_fault(data); !fault.isEmpty()) {
        return damaged(fault);
    }
    result.escrit = object.value(QStringLiteral("escrit")).toString();
    result.programa = object.value(QStringLiteral("programa")).toString();
    if (object.contains(QStringLiteral("registre"))) {
        const QJsonObject registre = object.value(QStringLiteral("registre")).toObject();
        const std::optional<qint64> id = whole_number(registre.value(QStringLiteral("temps_id")), 0, kMaxExactId);
        const QJsonValue tempdia = registre.value(QStringLiteral("tempdia"));
        if (!id || !tempdia.isString() || !parse_duration(tempdia.toString()) ||
            (*id == 0) != is_no_project(data.projecte)) {
            return damaged(QStringLiteral("the record of an earlier recovery is damaged"));
        }
        result.temps_id = *id;
        result.tempdia = tempdia.toString();
    }
    result.data = data;
    return result;
}
