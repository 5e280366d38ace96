// Where the system gives no idle time, the inactivity watch goes by the pointer alone.

#include "shell/system_idle.h"

std::optional<qint64> system_idle_milliseconds()
{
    return std::nullopt;
}
