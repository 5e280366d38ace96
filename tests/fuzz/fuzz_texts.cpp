// Filling the named fields of a text: any text is filled or refused with a TextError, never a fault, and a text
// that reads fills the same way each time: its fields are exactly those it names, a value is put in as given and
// never read again, and the text rebuilt from its pieces reads the same.

#include "fuzz_support.h"

#include "shell/texts.h"

#include <QSet>

namespace {

const QChar kMark(0xE000); // a private-use character, to see where the fields went

// Fills the text with every name given one value; no value for the names past the third.
QString fill_all(const QString &text, const QStringList &names, const QString &value)
{
    switch (names.size()) {
    case 0:
        return fill(text, {});
    case 1:
        return fill(text, {{names[0], value}});
    case 2:
        return fill(text, {{names[0], value}, {names[1], value}});
    default:
        return fill(text, {{names[0], value}, {names[1], value}, {names[2], value}});
    }
}

QString escaped(QString literal)
{
    return literal.replace(QLatin1Char('{'), QLatin1String("{{")).replace(QLatin1Char('}'), QLatin1String("}}"));
}

bool throws_text_error(const QString &text, const QStringList &names, const QString &value)
{
    try {
        fill_all(text, names, value);
    } catch (const TextError &) {
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz_bytes(data, size));

    // Any literal comes back unchanged once its braces are doubled.
    FUZZ_REQUIRE(text_fields(escaped(text)).isEmpty());
    FUZZ_REQUIRE(fill(escaped(text), {}) == text);

    QStringList fields;
    try {
        fields = text_fields(text);
    } catch (const TextError &) {
        // A text that does not read cannot be filled, whatever is given.
        FUZZ_REQUIRE(throws_text_error(text, {}, QString()));
        FUZZ_REQUIRE(throws_text_error(text, {QStringLiteral("e"), QStringLiteral("projecte")}, QString()));
        return 0;
    }
    for (const QString &name : fields) {
        FUZZ_REQUIRE(!name.isEmpty());
        FUZZ_REQUIRE(!name.contains(QLatin1Char('{')) && !name.contains(QLatin1Char('}')));
    }

    const QStringList names = QSet<QString>(fields.begin(), fields.end()).values();
    if (names.size() > 3) {
        // fill_all gives only three of them: a field without value is refused.
        FUZZ_REQUIRE(throws_text_error(text, names, QString()));
        return 0;
    }
    if (!names.isEmpty()) {
        FUZZ_REQUIRE(throws_text_error(text, {}, QString()));
    }

    const QString empty = fill_all(text, names, QString());
    // A value is put in as given, braces and all, once per field named.
    const QString braces = fill_all(text, names, QStringLiteral("{}}"));
    FUZZ_REQUIRE(braces.size() == empty.size() + 3 * fields.size());
    FUZZ_REQUIRE(fill(escaped(empty), {}) == empty);

    if (!text.contains(kMark)) {
        // Rebuilt from its literal pieces and its fields, the text reads and fills the same.
        const QStringList pieces = fill_all(text, names, QString(kMark)).split(kMark);
        FUZZ_REQUIRE(pieces.size() == fields.size() + 1);
        QString rebuilt = escaped(pieces[0]);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            rebuilt += QLatin1Char('{') + fields[i] + QLatin1Char('}') + escaped(pieces[i + 1]);
        }
        FUZZ_REQUIRE(text_fields(rebuilt) == fields);
        FUZZ_REQUIRE(fill_all(rebuilt, names, QString()) == empty);
        FUZZ_REQUIRE(fill_all(rebuilt, names, QStringLiteral("{}}")) == braces);
    }
    return 0;
}
