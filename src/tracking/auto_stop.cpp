#include "tracking/auto_stop.h"

#include "shell/variables.h"

bool auto_stop_off(const std::optional<QString> &threshold)
{
    // Read as the threshold is read: "00", "+0", "-0" or " 0 " would stop every session at its first tick that saw
    // the pointer move (where the counter is 0), so they turn the watch off as "0" does.
    if (!threshold) {
        return false;
    }
    bool ok = false;
    const qint64 value = threshold->trimmed().toLongLong(&ok, 10);
    return ok && value == 0;
}

bool see_pointer(int &contadorAutoParada, std::optional<QPoint> &posMouse, std::optional<QPoint> &posMousex,
                 const QPoint &now)
{
    posMouse = now;
    contadorAutoParada += 1;
    const bool moved = posMouse != posMousex;
    if (moved) {
        contadorAutoParada = 0;
    }
    posMousex = posMouse;
    return moved;
}

bool see_idle_time(int &contadorAutoParada, qint64 idle_ms, qint64 since_last_look_ms)
{
    // With looks 3000 ms apart, an idle time of 2500 is input; with looks 200 ms apart the floor
    // of 1000 applies, so 900 is too. Negative never is.
    const bool input = idle_ms >= 0 && idle_ms < qMax(kTickMilliseconds, since_last_look_ms);
    if (input) {
        contadorAutoParada = 0;
    }
    return input;
}

bool auto_stop_reached(int contadorAutoParada, const std::optional<QString> &threshold)
{
    if (!threshold) {
        throw ConfigError("segons_autoestop has no value");
    }
    bool ok = false;
    const qint64 value = threshold->trimmed().toLongLong(&ok, 10);
    if (!ok) {
        throw ConfigError(QStringLiteral("segons_autoestop is not a whole number: '%1'").arg(*threshold).toStdString());
    }
    return contadorAutoParada == value;
}
