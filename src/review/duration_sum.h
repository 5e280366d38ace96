#pragma once
// How the review windows and the reports write a sum of durations.

#include <QString>

// Hours below 24 without a leading zero, minutes and seconds with two digits ("3:25:00"); from 24 hours on the
// whole days come first ("1 day, 2:00:00", "2 days, 2:00:00"). A negative sum is written as zero.
QString duration_sum_text(qint64 seconds);
