#include "shell/guard.h"

#include "shell/log.h"

void log_guard_failure(const QString &line_start, const char *what) noexcept
{
    try {
        logger().error(line_start + QString::fromUtf8(what));
    } catch (...) {
        // Nothing more can be done about a failure that cannot even be logged.
    }
}
