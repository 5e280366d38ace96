#pragma once
// How the review windows and reports write a sum of durations.

#include <QString>

// "0:05:00" below a day; from 24 hours on the whole days come first: "1 day, 2:00:00", "2 days, 2:00:00".
// A negative sum is written as zero.
QString duration_sum_text(qint64 seconds);
