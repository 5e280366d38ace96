#pragma once
// Small matchers for the fixed forms of the names and numbers the program reads back (rotated logs, checkpoints,
// temporary files, whole numbers), written out by hand: they run while a session runs, where a pattern engine
// would cost its compiled patterns and the pages of its code for a few characters' test.

#include <QChar>
#include <QStringView>

namespace name_rules {

inline bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isLowerHex(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f');
}

inline bool isLetterOrDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether `text` is exactly `count` characters, each one `accepted`.
template <typename Accepted>
bool isRun(QStringView text, qsizetype count, Accepted accepted)
{
    if (text.size() != count) {
        return false;
    }
    for (const QChar c : text) {
        if (!accepted(c)) {
            return false;
        }
    }
    return true;
}

// Whether `text` is one or more digits 0-9.
inline bool isDigits(QStringView text)
{
    return isRun(text, text.size(), isDigit) && !text.isEmpty();
}

// Whether `text` starts with `prefix` and what follows is accepted by `rest`.
template <typename Rest>
bool startsThen(QStringView text, QStringView prefix, Rest rest)
{
    return text.startsWith(prefix) && rest(text.mid(prefix.size()));
}

} // namespace name_rules
