#include "shell/log.h"

#include "shell/clock.h"
#include "shell/name_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
constexpr qint64 kRotationSeconds = qint64(Log::kRotationDays) * 24 * 60 * 60;

const QString &baseName()
{
    static const QString name = QStringLiteral("file.log");
    return name;
}

// Rotated files are "file.log." followed by the local date the period began.
bool isRotatedName(const QString &name)
{
    using namespace name_rules;
    const QStringView date = QStringView(name).mid(baseName().size() + 1);
    return name.size() == baseName().size() + 11 && name.startsWith(baseName() + QLatin1Char('.')) &&
           isRun(date.mid(0, 4), 4, isDigit) && date.at(4) == u'-' && isRun(date.mid(5, 2), 2, isDigit) &&
           date.at(7) == u'-' && isRun(date.mid(8, 2), 2, isDigit);
}
} // namespace

Outcome Log::open(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    if (m_file.isOpen()) {
        m_file.close();
    }
    m_folder.clear();

    const QString absolute = QDir(folder).absolutePath();
    if (!QDir().mkpath(absolute)) {
        return Outcome::failure(
            QStringLiteral("cannot create the log folder %1").arg(QDir::toNativeSeparators(absolute)));
    }

    const QString path = QDir(absolute).filePath(baseName());
    const QFileInfo existing(path);
    // The first period ends five days after the file was last written to, or after now when there is no file.
    const QDateTime start = existing.exists() ? existing.lastModified() : Clock::now();

    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        return Outcome::failure(QStringLiteral("cannot open the log file %1: %2")
                                    .arg(QDir::toNativeSeparators(path), m_file.errorString()));
    }
    m_folder = absolute;
    m_rolloverAt = start.addSecs(kRotationSeconds);
    return Outcome::success();
}

void Log::close()
{
    std::lock_guard lock(m_mutex);
    m_file.close();
    m_folder.clear();
}

bool Log::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_file.isOpen();
}

void Log::error(const QString &message)
{
    write("ERROR", message);
}

void Log::info(const QString &message)
{
    write("INFO", message);
}

QString Log::filePath() const
{
    std::lock_guard lock(m_mutex);
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(baseName());
}

QString Log::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void Log::write(const char *level, const QString &message)
{
    std::lock_guard lock(m_mutex);
    // Read under the lock, so the lines stand in the order of their times.
    const QDateTime now = Clock::now().toLocalTime();
    if (m_folder.isEmpty()) {
        return; // never opened, or closed: nowhere to write
    }
    if (now >= m_rolloverAt) {
        rotate(now);
    }
    if (!m_file.isOpen() && !m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        return; // the file could not be started again; the next line tries once more
    }

    const QString line = now.toString(QStringLiteral("dd-MM-yy HH:mm:ss")) + QStringLiteral(" - veltrum - ") +
                         QLatin1String(level) + QStringLiteral(" - ") + message + QLatin1Char('\n');
    m_file.write(line.toLocal8Bit());
    m_file.flush();
}

// Called with m_mutex held.
void Log::rotate(const QDateTime &now)
{
    const QString path = m_file.fileName();
    m_file.close();

    const QDateTime periodStart = m_rolloverAt.addSecs(-kRotationSeconds).toLocalTime();
    const QString target = path + QLatin1Char('.') + periodStart.toString(QStringLiteral("yyyy-MM-dd"));
    if (QFileInfo::exists(path)) {
        QFile::remove(target);
        // When the rename fails the lines simply go on in the same file: nothing is lost.
        QFile::rename(path, target);
    }

    QDir dir(m_folder);
    QStringList rotated;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (isRotatedName(name)) {
            rotated.append(name);
        }
    }
    rotated.sort();
    for (qsizetype i = 0; i + kBackupCount < rotated.size(); ++i) {
        dir.remove(rotated.at(i));
    }

    m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);

    // The next period runs from now, so that a log left alone for several periods rotates once, not once per period.
    m_rolloverAt = now.addSecs(kRotationSeconds);
}

Log &logger()
{
    static Log log;
    return log;
}
