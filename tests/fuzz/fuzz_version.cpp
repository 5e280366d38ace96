// The version text: any text is turned into numbers or refused with a VersionError, never a fault, and the
// comparison is a consistent order that agrees with comparing the numbers themselves.

#include "fuzz_support.h"

#include "safety/version_check.h"

#include <QStringList>

#include <compare>
#include <optional>
#include <vector>

namespace {

bool is_number(const QString &piece)
{
    if (piece.isEmpty()) {
        return false;
    }
    for (const QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

std::optional<VersionTuple> read_version(const QString &text)
{
    try {
        return versio_a_tupla(text);
    } catch (const VersionError &) {
        return std::nullopt;
    }
}

// The numbers of a version when each fits 64 bits, for a comparison apart from the one under test.
std::optional<std::vector<quint64>> as_numbers(const QString &text)
{
    std::vector<quint64> numbers;
    for (const QString &piece : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const quint64 n = piece.toULongLong(&ok);
        if (!ok || !is_number(piece)) {
            return std::nullopt;
        }
        numbers.push_back(n);
    }
    return numbers;
}

std::strong_ordering flip(std::strong_ordering o)
{
    return 0 <=> o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Up to three version texts, one per line.
    const QStringList texts = QString::fromUtf8(fuzz_bytes(data, size)).split(QLatin1Char('\n'));
    std::vector<QString> shown;
    std::vector<VersionTuple> versions;
    for (qsizetype i = 0; i < texts.size() && i < 3; ++i) {
        const QString &text = texts[i];
        const std::optional<VersionTuple> v = read_version(text);
        bool readable = true;
        for (const QString &piece : text.split(QLatin1Char('.'))) {
            readable = readable && is_number(piece);
        }
        FUZZ_REQUIRE(v.has_value() == readable);
        if (!v) {
            continue;
        }
        FUZZ_REQUIRE(v->size() == text.count(QLatin1Char('.')) + 1);
        for (const QString &n : *v) {
            FUZZ_REQUIRE(is_number(n));
            FUZZ_REQUIRE(n == QLatin1String("0") || n.at(0) != QLatin1Char('0'));
        }
        // Written back without leading zeros, it reads as the same numbers.
        FUZZ_REQUIRE(read_version(v->join(QLatin1Char('.'))) == v);
        shown.push_back(text);
        versions.push_back(*v);
    }

    for (std::size_t a = 0; a < versions.size(); ++a) {
        FUZZ_REQUIRE(compare_versions(versions[a], versions[a]) == std::strong_ordering::equal);
        for (std::size_t b = 0; b < versions.size(); ++b) {
            const std::strong_ordering ab = compare_versions(versions[a], versions[b]);
            FUZZ_REQUIRE(compare_versions(versions[b], versions[a]) == flip(ab));
            FUZZ_REQUIRE((ab == 0) == (versions[a] == versions[b]));
            const auto x = as_numbers(shown[a]);
            const auto y = as_numbers(shown[b]);
            if (x && y) {
                FUZZ_REQUIRE(ab == (*x <=> *y));
            }
            for (std::size_t c = 0; c < versions.size(); ++c) {
                const std::strong_ordering bc = compare_versions(versions[b], versions[c]);
                if (ab <= 0 && bc <= 0) {
                    FUZZ_REQUIRE(compare_versions(versions[a], versions[c]) <= 0);
                }
            }
        }
    }
    return 0;
}
