#pragma once
// The automatic stop's look at the user's input each second: the pointer's position and, where the system says
// when the last input came, the time since then (typing counts too; the pointer alone misses it).

#include <QElapsedTimer>
#include <QPoint>

#include <optional>

class InputLook
{
  public:
    // True when the user moved the pointer or gave other input since the last look; keeps the window's counter
    // and pointer positions as the automatic stop's rules say.
    bool moved(int &contadorAutoParada, std::optional<QPoint> &posMouse, std::optional<QPoint> &posMousex);

  private:
    // When the system's idle time was last looked at.
    QElapsedTimer m_lastIdleLook;
};
