/*
 * Adds up the rows' durations for the reports and stops at the first row that cannot be read or
 * counted.
 */
#include "review/reports.h"

#include "db/db_manager.h"

#include <limits>
#include <optional>

ReportTotal report_total_seconds(const QList<ReportRow> &rows)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 total = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const std::optional<qint64> seconds = parse_duration(rows[i].temps);
        if (!seconds) {
            return ReportTotal::failure(QStringLiteral("row %1 (%2) has a duration that cannot be read: \"%3\"")
                                            .arg(i + 1)
                                            .arg(rows[i].dia, rows[i].temps));
        }
        // Signed overflow is undefined, so the limit is tested before adding. With total at kMax -
        // 5, a duration of 5 still fits, while 6 fails because total > kMax - 6. Negative
        // durations are tested against kMin the same way.
        if ((*seconds > 0 && total > kMax - *seconds) || (*seconds < 0 && total < kMin - *seconds)) {
            return ReportTotal::failure(
                QStringLiteral("the durations add up to more than can be counted (from row %1 on)").arg(i + 1));
        }
        total += *seconds;
    }
    return ReportTotal::success(total);
}
