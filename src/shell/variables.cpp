#include "shell/variables.h"

#include "shell/ini.h"

#include <QFile>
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
    QFile file(path);
    if (!file.exists()) {
        if (missing_ok) {
            return false;
        }
        fail(path, QStringLiteral("settings file not found"));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(path, QStringLiteral("settings file cannot be read: %1").arg(file.errorString()));
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(path, QStringLiteral("settings file cannot be read: %1").arg(file.errorString()));
    }
    QString error;
    if (!doc.parse(content, &error)) {
        fail(path, error);
    }
    return true;
}

QMap<QString, std::optional<QString>> section_map(const ini::Document &doc, const QString &path,
                                                  const QString &section)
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

std::optional<QString> take(const QMap<QString, std::optional<QString>> &map, const QString &path,
                            const QString &key)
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

    // One look-up per key, in this order, each through the section's map as a caller of ConfigSectionMap sees it.
    static const std::array<const char *, 6> keys = {"debug",    "urlact",   "urlver",
                                                     "segons_autoestop", "language", "any_actual"};
    std::array<std::optional<QString>, 6> values;
    for (size_t i = 0; i < keys.size(); ++i) {
        values[i] = take(section_map(settings.doc, settings.path, kGeneral), settings.path,
                         QString::fromLatin1(keys[i]));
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

QString window_language(const QString &path)
{
    const QString where = QFileInfo(path).absoluteFilePath();
    const QString fallback = QStringLiteral("ca_ES");
    ini::Document doc;
    // No file has neither the section nor the key.
    if (!read_document(path, doc, true) || !doc.hasSection(kGeneral)) {
        return fallback;
    }
    const auto map = section_map(doc, where, kGeneral);
    const auto it = map.constFind(QStringLiteral("language"));
    if (it == map.constEnd()) {
        return fallback;
    }
    if (!*it) {
        fail(where, QStringLiteral("the value of key \"language\" in section [%1] cannot be read: a '%' not written "
                                   "\"%%\"")
                        .arg(kGeneral));
    }
    return **it;
}
