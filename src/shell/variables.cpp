#include "shell/variables.h"

#include "shell/files.h"
#include "shell/ini.h"

#include <QFileInfo>

#include <array>

namespace {

const QString kGeneral = QStringLiteral("General");

struct ReadSettings {
    bool read = false;
    QString path; // absolute
    ini::Document doc;
};

ReadSettings &read_settings()
{
    static ReadSettings settings;
    return settings;
}

[[noreturn]] void fail(const QString &path, const QString &what)
{
    throw ConfigError((path + QLatin1String(": ") + what).toStdString());
}

// Reads and parses the whole file; false (nothing thrown) only when the file is not there and `missing_ok`.
bool read_document(const QString &file_path, ini::Document &doc, bool missing_ok)
{
    const QString path = QFileInfo(file_path).absoluteFilePath();
    const FileContent file = read_whole_file(path, ini::kMaxFileSize);
    if (file.missing) {
        if (missing_ok) {
            return false;
        }
        fail(path, QStringLiteral("settings file not found"));
    }
    if (!file) {
        fail(path, QStringLiteral("settings file ") + file.error);
    }
    if (const Outcome parsed = doc.parse(file.content); !parsed) {
        fail(path, parsed.error);
    }
    return true;
}

QMap<QString, std::optional<QString>> section_map(const ini::Document &doc, const QString &path, const QString &section)
{
    const ini::Section *s = doc.section(section);
    if (!s) {
        fail(path, QStringLiteral("section [%1] missing").arg(section));
    }
    QMap<QString, std::optional<QString>> map;
    for (const ini::Section *from : {&doc.defaults(), s}) {
        for (const ini::Entry &e : from->entries) {
            map.insert(e.key, ini::unescape(e.raw));
        }
    }
    return map;
}

std::optional<QString> take(const QMap<QString, std::optional<QString>> &map, const QString &path, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd()) {
        fail(path, QStringLiteral("key \"%1\" missing from section [%2]").arg(key, kGeneral));
    }
    return *it;
}

} // namespace

QMap<QString, std::optional<QString>> ConfigSectionMap(const QString &section)
{
    const ReadSettings &settings = read_settings();
    if (!settings.read) {
        throw ConfigError("no settings file has been read");
    }
    return section_map(settings.doc, settings.path, section);
}

Variables &variables()
{
    static Variables v;
    return v;
}

void load_variables(const QString &path)
{
    ReadSettings settings;
    settings.path = QFileInfo(path).absoluteFilePath();
    read_document(path, settings.doc, false);
    settings.read = true;

    // The keys in this order, each taken from the section's map as a caller of ConfigSectionMap sees it; the map
    // is made once, so that a large file costs no more than one pass per key.
    static const std::array<const char *, 6> keys = {"debug",    "urlact",    "urlver", "segons_autoestop",
                                                     "language", "any_actual"};
    const auto general = section_map(settings.doc, settings.path, kGeneral);
    std::array<std::optional<QString>, 6> values;
    for (size_t i = 0; i < keys.size(); ++i) {
        values[i] = take(general, settings.path, QString::fromLatin1(keys[i]));
    }

    read_settings() = std::move(settings);
    Variables &v = variables();
    v.debug = values[0];
    v.urlact = values[1];
    v.urlver = values[2];
    v.segons_autoestop = values[3];
    v.lang = values[4];
    v.any_actual = values[5];
    const Variables fresh;
    v.versio = fresh.versio;
    v.nom_bd = fresh.nom_bd;
    v.ruta_bd = fresh.ruta_bd;
    v.crea = true;
    v.bd_temp = true;
}

namespace {

// The language of a window unit from one reading of the settings file (`doc` read from `where`).
QString language_of(const ini::Document &doc, const QString &where)
{
    QString fallback = QStringLiteral("ca_ES");
    const ini::Section *general = doc.section(kGeneral);
    if (!general) {
        return fallback;
    }
    // The section's own key first, then the one of [DEFAULT] that stands in for it.
    const QString key = QStringLiteral("language");
    std::optional<QString> raw;
    for (const ini::Section *from : {general, &doc.defaults()}) {
        for (const ini::Entry &e : from->entries) {
            if (e.key == key) {
                raw = e.raw;
                break;
            }
        }
        if (raw) {
            break;
        }
    }
    if (!raw) {
        return fallback;
    }
    const std::optional<QString> value = ini::unescape(*raw);
    if (!value) {
        fail(where, QStringLiteral("the value of key \"language\" in section [%1] cannot be read: a '%' not written "
                                   "\"%%\"")
                        .arg(kGeneral));
    }
    return *value;
}

} // namespace

QString window_language(const QString &path)
{
    ini::Document doc;
    // No file has neither the section nor the key.
    if (!read_document(path, doc, true)) {
        return QStringLiteral("ca_ES");
    }
    return language_of(doc, QFileInfo(path).absoluteFilePath());
}

QString startup_window_language()
{
    const ReadSettings &settings = read_settings();
    if (!settings.read) {
        throw ConfigError("no settings file has been read");
    }
    return language_of(settings.doc, settings.path);
}
