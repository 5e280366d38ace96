#pragma once
// The inactivity watch of the clock cycle, without widgets: the counter of ticks since the pointer was last seen to
// move, and the test that stops a running session by itself once the pointer has rested for the threshold.

#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <optional>

// The threshold as written in the settings: any text that reads as zero ("0", "00", "+0", " 0 ") turns the watch off
// (the pointer is not even read).
bool auto_stop_off(const std::optional<QString> &threshold);

// One tick's look at the pointer: the counter grows by one, or starts again at 0 when the pointer is somewhere new
// (the first look always counts as a movement). True when the pointer moved.
bool see_pointer(int &contadorAutoParada, std::optional<QPoint> &posMouse, std::optional<QPoint> &posMousex,
                 const QPoint &now);

// The clock cycle's period: a look at the system's idle time sees any input of at least the last period.
inline constexpr qint64 kTickMilliseconds = 1000;

// One tick's look at the system's idle time, after the pointer's: input since the previous look (an idle time
// shorter than the time between the two looks, taken as at least one period) starts the counter again at 0, as a
// movement of the pointer does. True when there was input.
bool see_idle_time(int &contadorAutoParada, qint64 idle_ms, qint64 since_last_look_ms);

// Whether the counter has just reached the threshold: equality, so a counter already past it waits for the next
// movement. Throws ConfigError (a setting that cannot be read) when the threshold is not a whole decimal number (blanks
// around and a sign are allowed).
bool auto_stop_reached(int contadorAutoParada, const std::optional<QString> &threshold);
