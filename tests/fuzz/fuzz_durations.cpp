// The day and duration texts stored in the database: a count of seconds written and read back is the same count,
// any text read as a duration is read by the program's one rule or refused without a fault, a total too large is
// refused rather than wrapped, and a day text has its fixed form.

#include "fuzz_support.h"

#include "db/db_manager.h"

#include <QStringList>

#include <limits>
#include <optional>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
__extension__ typedef __int128 Wide; // gcc and clang both have it; wide enough to see an overflow of 64 bits

bool all_digits(const QString &s)
{
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return !s.isEmpty();
}

// The form of a duration text: hours of two or more digits, then minutes and seconds of two digits below 60.
bool is_duration_form(const QString &text)
{
    const QStringList f = text.split(QLatin1Char(':'));
    return f.size() == 3 && all_digits(f[0]) && f[0].size() >= 2 && all_digits(f[1]) && f[1].size() == 2 &&
           f[1].toInt() < 60 && all_digits(f[2]) && f[2].size() == 2 && f[2].toInt() < 60;
}

// What a duration text means, worked out apart from the reader: the form above, except that the hours may take a
// single digit, read as hours * 3600 + minutes * 60 + seconds. No value for any other text, nor when the total
// does not fit 64 bits.
std::optional<qint64> expected_duration(const QString &text)
{
    const QStringList f = text.split(QLatin1Char(':'));
    if (f.size() != 3 || !all_digits(f[0]) || !all_digits(f[1]) || f[1].size() != 2 || f[1].toInt() >= 60 ||
        !all_digits(f[2]) || f[2].size() != 2 || f[2].toInt() >= 60) {
        return std::nullopt;
    }
    Wide hours = 0;
    for (const QChar c : f[0]) {
        hours = hours * 10 + (c.unicode() - '0');
        if (hours > Wide(kMax)) {
            return std::nullopt;
        }
    }
    const Wide total = hours * 3600 + Wide(f[1].toInt()) * 60 + f[2].toInt();
    if (total > Wide(kMax)) {
        return std::nullopt;
    }
    return qint64(total);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);

    // A count of seconds, written and read back.
    const qint64 seconds = in.take<qint64>();
    const QString written = duration_text(seconds);
    FUZZ_REQUIRE(is_duration_form(written));
    FUZZ_REQUIRE(parse_duration(written) == std::optional<qint64>(seconds < 0 ? 0 : seconds));

    // A real reading of the counter, rounded to a whole second.
    const double reading = in.take<double>();
    const QString counter = counter_text(reading);
    FUZZ_REQUIRE(is_duration_form(counter));
    const std::optional<qint64> counted = parse_duration(counter);
    FUZZ_REQUIRE(counted.has_value() && *counted >= 0);
    if (reading >= 0.0 && reading < 1e15) {
        FUZZ_REQUIRE(double(*counted) >= reading - 0.5 && double(*counted) <= reading + 0.5);
    }

    // A day text: day and month without leading zeros, four-digit year.
    const int year = in.take_in_range(-20000, 20000);
    const int month = in.take_in_range(-1, 14);
    const int day = in.take_in_range(-1, 33);
    const QDate date(year, month, day);
    const QString dayText = day_text(date);
    if (!date.isValid()) {
        FUZZ_REQUIRE(dayText.isEmpty());
    } else if (year >= 1 && year <= 9999) {
        const QStringList f = dayText.split(QLatin1Char('/'));
        FUZZ_REQUIRE(f.size() == 3);
        FUZZ_REQUIRE(f[0] == QString::number(day) && f[1] == QString::number(month));
        FUZZ_REQUIRE(f[2].size() == 4 && all_digits(f[2]) && f[2].toInt() == year);
    }

    // Whatever text stands in the database: read as the three whole numbers it holds, or refused.
    const QString text = in.rest_as_utf8();
    FUZZ_REQUIRE(parse_duration(text) == expected_duration(text));
    return 0;
}
