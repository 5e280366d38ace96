/*
 * Splits a count of seconds into whole days and an h:mm:ss clock: 93784 leaves 7384 after one day,
 * which gives "1 day, 2:03:04".
 */
#include "review/duration_sum.h"

QString duration_sum_text(qint64 seconds)
{
    if (seconds < 0) {
        seconds = 0;
    }
    const qint64 days = seconds / 86400;
    const qint64 rest = seconds % 86400;
    QString clock = QStringLiteral("%1:%2:%3")
                        .arg(rest / 3600)
                        .arg(rest % 3600 / 60, 2, 10, QLatin1Char('0'))
                        .arg(rest % 60, 2, 10, QLatin1Char('0'));
    if (days == 0) {
        return clock;
    }
    return QStringLiteral("%1 %2, %3").arg(days).arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"), clock);
}
