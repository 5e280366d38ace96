#include "review/duration_sum.h"

QString duration_sum_text(qint64 seconds)
{
    constexpr qint64 kDay = 24 * 3600;
    // Floor division without a product that could overflow at the ends of the range.
    qint64 days = seconds / kDay;
    qint64 rest = seconds % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(rest / 3600)
                              .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(rest % 60, 2, 10, QLatin1Char('0'));
    if (days == 0) {
        return clock;
    }
    const bool one = days == 1 || days == -1;
    return QStringLiteral("%1 %2, %3").arg(days).arg(one ? QStringLiteral("day") : QStringLiteral("days"), clock);
}
