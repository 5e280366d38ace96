#pragma once
// How the review windows and reports write a sum of durations.

#include <QString>

// "0:05:00" below a day; from 24 hours on the whole days come first: "1 day, 2:00:00", "2 days, 2:00:00".
// A negative sum counts whole days downwards and keeps the time of day positive: -1 hour is "-1 day, 23:00:00".
QString duration_sum_text(qint64 seconds);
