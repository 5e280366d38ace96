#pragma once
// The local date and time as the program sees it. Tests set it; the program reads the system clock.

#include <QDateTime>

namespace Clock {
QDateTime now();

// Test hooks. After setNow, now() returns that moment (plus whatever advance() added) until reset().
void setNow(const QDateTime &moment);
void advance(qint64 seconds);
void reset();
} // namespace Clock
