// The day and duration texts stored in the database: a count of seconds written and read back is the same count,
// any text read as a duration is read or refused without a fault, a total too large is refused rather than
// wrapped, and a day text has its fixed form.

#include "fuzz_support.h"

#include "db/db_manager.h"

#include <QStringList>

#include <limits>
#include <optional>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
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
    return f.size() == 3 && all_digits(f[0]) && f[0].size() >= 2 && all_digits(f[1]) && f[1].size() == 2
        && f[1].toInt() < 60 && all_digits(f[2]) && f[2].size() == 2 && f[2].toInt() < 60;
}

// What a duration text means, worked out apart from the reader: three fields of an optional sign and digits
// (blanks around them allowed), hours * 3600 + minutes * 60 + seconds, added up in that order. No value when
// anything on the way does not fit 64 bits: a field, a field times its factor, or a sum so far. (A field too
// large for 64 bits is refused even where the others would bring the total back in range.)
std::optional<qint64> expected_duration(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(':'));
    if (fields.size() != 3) {
        return std::nullopt;
    }
    auto fits = [](Wide v) { return v >= kMin && v <= kMax; };
    Wide total = 0;
    const int factors[3] = {3600, 60, 1};
    for (int i = 0; i < 3; ++i) {
        QString field = fields[i].trimmed();
        bool negative = false;
        if (field.startsWith(QLatin1Char('+')) || field.startsWith(QLatin1Char('-'))) {
            negative = field.startsWith(QLatin1Char('-'));
            field.remove(0, 1);
        }
        if (!all_digits(field)) {
            return std::nullopt;
        }
        Wide value = 0;
        for (const QChar c : field) {
            value = value * 10 + (c.unicode() - '0');
            if (value > Wide(kMax) + 1) {
                return std::nullopt; // past any 64-bit value, signed or not
            }
        }
        value = negative ? -value : value;
        if (!fits(value) || !fits(value * factors[i]) || !fits(total + value * factors[i])) {
            return std::nullopt;
        }
        total += value * factors[i];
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
