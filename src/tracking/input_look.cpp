/*
 * Detects user activity between looks from the pointer's position and, when available, the idle
 * time.
 */
#include "tracking/input_look.h"

#include "shell/pointer.h"
#include "tracking/auto_stop.h"

bool InputLook::moved(int &contadorAutoParada, std::optional<QPoint> &posMouse, std::optional<QPoint> &posMousex)
{
    bool moved = see_pointer(contadorAutoParada, posMouse, posMousex, Pointer::position());
    if (const std::optional<qint64> idle = Pointer::idleMilliseconds()) {
        // The first look has no earlier one to measure from, so one tick's length stands in.
        const qint64 since = m_lastIdleLook.isValid() ? m_lastIdleLook.restart() : kTickMilliseconds;
        if (!m_lastIdleLook.isValid()) {
            m_lastIdleLook.start();
        }
        // The call stands left of `||` so that it still runs when the pointer has moved.
        moved = see_idle_time(contadorAutoParada, *idle, since) || moved;
    }
    return moved;
}
