#pragma once
// The settings file dialect: sections in brackets, "key = value" (or ':'), comments starting with '#' or ';',
// case-insensitive keys, "%%" for a single '%'. Reading is strict: a setting before the first section, a duplicate
// section or key, or a line that is none of these ends the read with an error.

#include "shell/outcome.h"

#include <QList>
#include <QString>

#include <optional>

namespace ini {

// A settings file is a few hundred bytes; anything larger than this is refused unread.
constexpr qint64 kMaxFileSize = qint64(1024) * 1024;

struct Entry {
    QString key; // lower case
    QString raw; // the value exactly as stored in the file ("%%" kept as "%%")
};

struct Section {
    QString name;
    QList<Entry> entries;
};

class Document
{
  public:
    // Parses the file content; fails, saying where and why, on malformed content.
    Outcome parse(const QByteArray &content);

    const QList<Section> &sections() const { return m_sections; }
    // The keys of "[DEFAULT]": like configparser, they stand in for keys a section lacks, and they are written first.
    const Section &defaults() const { return m_defaults; }
    bool hasSection(const QString &name) const;
    const Section *section(const QString &name) const;

    // The value of a key with "%%" turned into '%'; no value when the section or key is missing or the raw value
    // holds a lone '%'.
    std::optional<QString> value(const QString &section, const QString &key) const;

    // Sets one key (added at the end of its section, the section added at the end when missing). The value is
    // stored as given, so a '%' meant literally must come as "%%".
    void setRaw(const QString &section, const QString &key, const QString &raw);

    // The rewritten form: per section "[name]", one "key = raw" line per key, then an empty line.
    QByteArray serialize() const;

  private:
    Section *findSection(const QString &name);
    QList<Section> m_sections;
    Section m_defaults{QStringLiteral("DEFAULT"), {}};
};

// Turns a raw value into its text: "%%" -> '%'. No value when any other '%' is in it.
std::optional<QString> unescape(const QString &raw);

// The one writing rule shared by every writer of the settings file: read the whole file (a file that is not there
// counts as empty), set the one key, write the whole file back in UTF-8. Fails with the reason, the file left as
// it was, when the file cannot be read or parsed (not a regular file, larger than kMaxFileSize, malformed)
// or cannot be written completely.
Outcome set_value(const QString &path, const QString &section, const QString &key, const QString &raw);

} // namespace ini
