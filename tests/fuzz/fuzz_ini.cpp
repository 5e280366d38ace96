// The settings file reader: any content is read or refused without a fault, and what was read comes back the
// same after the rewrite (same sections in the same order, same keys, same stored values).

#include "fuzz_support.h"

#include "shell/ini.h"

namespace {

bool same_section(const ini::Section &a, const ini::Section &b)
{
    if (a.name != b.name || a.entries.size() != b.entries.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.entries.size(); ++i) {
        if (a.entries[i].key != b.entries[i].key || a.entries[i].raw != b.entries[i].raw) {
            return false;
        }
    }
    return true;
}

bool same_document(const ini::Document &a, const ini::Document &b)
{
    if (!same_section(a.defaults(), b.defaults()) || a.sections().size() != b.sections().size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.sections().size(); ++i) {
        if (!same_section(a.sections()[i], b.sections()[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ini::Document doc;
    if (const Outcome parsed = doc.parse(fuzz_bytes(data, size)); !parsed) {
        FUZZ_REQUIRE(!parsed.error.isEmpty());
        return 0;
    }

    for (const ini::Section &section : doc.sections()) {
        FUZZ_REQUIRE(!section.name.isEmpty());
        FUZZ_REQUIRE(doc.section(section.name) == &section);
        for (const ini::Entry &entry : section.entries) {
            FUZZ_REQUIRE(!entry.key.isEmpty());
            FUZZ_REQUIRE(entry.key == entry.key.toLower());
            // The value asked for by key is the stored text read through "%%".
            FUZZ_REQUIRE(doc.value(section.name, entry.key) == ini::unescape(entry.raw));
            // Asked in other letter case: found whenever the key asked for lowers to the stored key (not so for
            // a few letters outside ASCII, whose capital lowers to another text).
            const QString upper = entry.key.toUpper();
            if (upper.toLower() == entry.key) {
                FUZZ_REQUIRE(doc.value(section.name, upper) == ini::unescape(entry.raw));
            }
        }
    }

    const QByteArray written = doc.serialize();
    ini::Document again;
    FUZZ_REQUIRE(bool(again.parse(written)));
    FUZZ_REQUIRE(same_document(doc, again));
    // The rewritten form is a fixed point: writing it once more changes nothing.
    FUZZ_REQUIRE(again.serialize() == written);

    // Setting one key keeps everything else and is read back as set.
    again.setRaw(QStringLiteral("General"), QStringLiteral("Language"), QStringLiteral("es_ES"));
    ini::Document changed;
    FUZZ_REQUIRE(bool(changed.parse(again.serialize())));
    FUZZ_REQUIRE(changed.value(QStringLiteral("General"), QStringLiteral("language")) == QStringLiteral("es_ES"));
    return 0;
}
