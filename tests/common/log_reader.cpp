/*
 * Each read reopens the log at the byte offset kept by the mark, and the line and message lists
 * are cut from that text.
 */
#include "log_reader.h"

#include "shell/log.h"

#include <QFile>
#include <QFileInfo>

void LogReader::mark()
{
    // A log that does not exist yet has size 0, so its whole content counts later.
    m_start = QFileInfo(logger().filePath()).size();
}

QString LogReader::text() const
{
    QFile f(logger().filePath()); // a text file: CR LF line ends and the ANSI code page on Windows
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || !f.seek(m_start)) {
        return {};
    }
    return QString::fromLocal8Bit(f.readAll());
}

QStringList LogReader::lines() const
{
    return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList LogReader::messages() const
{
    static const QLatin1String kSeparator(" - veltrum - ");
    QStringList out;
    for (const QString &line : lines()) {
        const qsizetype at = line.indexOf(kSeparator);
        // A separator at 19 is 13 long, so the message starts at 32; a line without one stays
        // whole.
        out.append(at < 0 ? line : line.mid(at + kSeparator.size()));
    }
    return out;
}
