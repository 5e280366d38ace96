// The idle time on Windows: the tick count of the last input event of the session.

#include "shell/system_idle.h"

#include <windows.h>

std::optional<qint64> system_idle_milliseconds()
{
    LASTINPUTINFO info;
    info.cbSize = sizeof(info);
    info.dwTime = 0;
    if (!GetLastInputInfo(&info)) {
        return std::nullopt;
    }
    // Both are 32-bit tick counts: the difference is right across their wrap-around after 49.7 days.
    const DWORD idle = GetTickCount() - info.dwTime;
    return qint64(idle);
}
