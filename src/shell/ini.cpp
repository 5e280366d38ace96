#include "shell/ini.h"

#include "shell/files.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

namespace ini {

namespace {

const QString kDefaultSection = QStringLiteral("DEFAULT");

// The blanks Python's str.strip() drops; the settings file has always been read by that rule.
bool is_blank(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0d) || (u >= 0x1c && u <= 0x20) || u == 0x85 || u == 0xa0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200a) || u == 0x2028 || u == 0x2029 || u == 0x202f || u == 0x205f || u == 0x3000;
}

QString strip_right(const QString &s)
{
    qsizetype end = s.size();
    while (end > 0 && is_blank(s.at(end - 1))) {
        --end;
    }
    return s.left(end);
}

QString strip(const QString &s)
{
    qsizetype begin = 0;
    while (begin < s.size() && is_blank(s.at(begin))) {
        ++begin;
    }
    return strip_right(s.mid(begin));
}

// Lines end at "\r\n", "\r" or "\n", as when the file is read as text.
QStringList split_lines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.append(text.mid(start));
    }
    return lines;
}

} // namespace

Outcome Document::parse(const QByteArray &content)
{
    QList<Section> sections;
    Section defaults{kDefaultSection, {}};
    auto at_line = [](int line, const QString &what) {
        return Outcome::failure(QStringLiteral("line %1: %2").arg(line).arg(what));
    };

    if (content.startsWith("\xEF\xBB\xBF")) {
        return at_line(1, QStringLiteral("begins with a byte-order mark"));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(content);
    if (decoder.hasError()) {
        return Outcome::failure(QStringLiteral("not valid UTF-8 text"));
    }

    // A value is kept as its lines until the end, as configparser does: an indented line after a setting continues
    // its value, and blank lines inside a value are part of it (trailing ones are dropped at the end).
    QList<QStringList> values; // per entry, in the order the entries were made
    struct Ref {
        int section;
        qsizetype entry;
    }; // section -1 is DEFAULT
    QList<Ref> refs;

    int current = -2;    // -2: no section yet, -1: DEFAULT, otherwise an index into sections
    int open_value = -1; // index into values of the setting that continuation lines extend
    qsizetype indent_level = 0;
    bool defaults_seen = false;
    QSet<QString> names;
    // The keys seen so far in each section (by index, as `current`) and in DEFAULT: a duplicate is found at once,
    // however many keys came before.
    QList<QSet<QString>> keys_seen;
    QSet<QString> default_keys_seen;

    const QStringList lines = split_lines(text);
    for (int n = 0; n < lines.size(); ++n) {
        const int line_no = n + 1;
        const QString &line = lines.at(n);
        const QString value = strip(line);
        if (value.startsWith(QLatin1Char('#')) || value.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (value.isEmpty()) {
            if (open_value >= 0) {
                values[open_value].append(QString());
            }
            continue;
        }
        qsizetype indent = 0;
        while (indent < line.size() && is_blank(line.at(indent))) {
            ++indent;
        }
        if (open_value >= 0 && indent > indent_level) {
            values[open_value].append(value);
            continue;
        }
        indent_level = indent;

        const qsizetype close = value.lastIndexOf(QLatin1Char(']'));
        if (value.startsWith(QLatin1Char('[')) && close >= 2) {
            const QString name = value.mid(1, close - 1);
            if (name == kDefaultSection) {
                if (defaults_seen) {
                    return at_line(line_no, QStringLiteral("section [%1] given twice").arg(name));
                }
                defaults_seen = true;
                current = -1;
            } else {
                if (names.contains(name)) {
                    return at_line(line_no, QStringLiteral("section [%1] given twice").arg(name));
                }
                names.insert(name);
                sections.append(Section{name, {}});
                keys_seen.append(QSet<QString>());
                current = int(sections.size() - 1);
            }
            open_value = -1;
            continue;
        }
        if (current == -2) {
            return at_line(line_no, QStringLiteral("a line before the first section"));
        }
        qsizetype delimiter = -1;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value.at(i) == QLatin1Char('=') || value.at(i) == QLatin1Char(':')) {
                delimiter = i;
                break;
            }
        }
        const QString key = strip_right(value.left(delimiter)).toLower();
        if (delimiter < 0 || key.isEmpty()) {
            return at_line(line_no, QStringLiteral("neither a section, a setting nor a comment"));
        }
        Section &section = current == -1 ? defaults : sections[current];
        QSet<QString> &seen = current == -1 ? default_keys_seen : keys_seen[current];
        if (seen.contains(key)) {
            return at_line(line_no, QStringLiteral("key \"%1\" given twice in section [%2]").arg(key, section.name));
        }
        seen.insert(key);
        section.entries.append(Entry{key, QString()});
        refs.append(Ref{current, section.entries.size() - 1});
        values.append(QStringList{strip(value.mid(delimiter + 1))});
        open_value = int(values.size() - 1);
    }

    for (qsizetype i = 0; i < refs.size(); ++i) {
        Section &section = refs[i].section == -1 ? defaults : sections[refs[i].section];
        section.entries[refs[i].entry].raw = strip_right(values.at(i).join(QLatin1Char('\n')));
    }
    m_sections = sections;
    m_defaults = defaults;
    return Outcome::success();
}

Section *Document::findSection(const QString &name)
{
    if (name == kDefaultSection) {
        return &m_defaults;
    }
    for (Section &s : m_sections) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

bool Document::hasSection(const QString &name) const
{
    return section(name) != nullptr;
}

const Section *Document::section(const QString &name) const
{
    for (const Section &s : m_sections) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

std::optional<QString> Document::value(const QString &sectionName, const QString &key) const
{
    const Section *s = sectionName == kDefaultSection ? &m_defaults : section(sectionName);
    if (!s) {
        return std::nullopt;
    }
    const QString k = key.toLower();
    for (const Section *where : {s, &m_defaults}) {
        for (const Entry &e : where->entries) {
            if (e.key == k) {
                return unescape(e.raw);
            }
        }
    }
    return std::nullopt;
}

void Document::setRaw(const QString &sectionName, const QString &key, const QString &raw)
{
    Section *s = findSection(sectionName);
    if (!s) {
        m_sections.append(Section{sectionName, {}});
        s = &m_sections.last();
    }
    const QString k = key.toLower();
    for (Entry &e : s->entries) {
        if (e.key == k) {
            e.raw = raw;
            return;
        }
    }
    s->entries.append(Entry{k, raw});
}

QByteArray Document::serialize() const
{
    QString out;
    auto write = [&out](const Section &s) {
        out += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const Entry &e : s.entries) {
            QString raw = e.raw;
            out += e.key + QLatin1String(" = ") + raw.replace(QLatin1Char('\n'), QLatin1String("\n\t")) +
                   QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    };
    if (!m_defaults.entries.isEmpty()) {
        write(m_defaults);
    }
    for (const Section &s : m_sections) {
        write(s);
    }
    return out.toUtf8();
}

std::optional<QString> unescape(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
        } else if (i + 1 < raw.size() && raw.at(i + 1) == QLatin1Char('%')) {
            out.append(c);
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

Outcome set_value(const QString &path, const QString &section, const QString &key, const QString &raw)
{
    const QString where = QFileInfo(path).absoluteFilePath();
    auto failed = [&](const QString &what) { return Outcome::failure(where + QLatin1String(": ") + what); };
    if (!unescape(raw)) {
        return failed(QStringLiteral("the value \"%1\" holds a '%' that is not written \"%%\"").arg(raw));
    }
    const QString k = strip(key);
    if (k.isEmpty() || k != key || k.contains(QLatin1Char('=')) || k.contains(QLatin1Char(':')) ||
        k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char('#')) || k.startsWith(QLatin1Char(';'))) {
        return failed(QStringLiteral("\"%1\" cannot be written as a key").arg(key));
    }
    if (section.isEmpty() || section.contains(QLatin1Char('\n')) || section.contains(QLatin1Char('\r'))) {
        return failed(QStringLiteral("\"%1\" cannot be written as a section name").arg(section));
    }

    // A file that is not there counts as empty. One that is there but cannot be read is not overwritten: its
    // settings would be lost.
    const FileContent in = read_whole_file(path, kMaxFileSize);
    if (!in && !in.missing) {
        return failed(in.error);
    }
    const QByteArray content = in.content;
    Document doc;
    if (const Outcome parsed = doc.parse(content); !parsed) {
        return failed(parsed.error);
    }
    doc.setRaw(section, k, raw);

    // Written to a temporary file that replaces the old one only once every byte is in it. Unbuffered, so that a
    // full disk shows at the write that hit it, with the system's reason; a write that fell short is retried once
    // for its rest, which then fails with that reason.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failed(QStringLiteral("cannot be written: %1").arg(out.errorString()));
    }
    const QByteArray bytes = doc.serialize();
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = out.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString why = out.errorString();
            out.cancelWriting(); // the temporary file is removed with `out`; the old file stays
            return failed(QStringLiteral("cannot be written: %1").arg(why));
        }
        done += n;
    }
    if (!out.flush()) {
        const QString why = out.errorString();
        out.cancelWriting();
        return failed(QStringLiteral("cannot be written: %1").arg(why));
    }
    if (!out.commit()) {
        return failed(QStringLiteral("cannot be written: %1").arg(out.errorString()));
    }
    return Outcome::success();
}

} // namespace ini
