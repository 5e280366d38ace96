#pragma once
// The run-time settings: the six values of config.ini as read at start-up plus the program's fixed values.

#include <QMap>
#include <QString>

#include <atomic>
#include <optional>
#include <stdexcept>

class ConfigError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// A map from key (lower case) to value for every key of one section of the settings file read at start-up; a value
// that cannot be read is present with no value. Throws ConfigError when the section is missing or no settings file
// was read.
QMap<QString, std::optional<QString>> ConfigSectionMap(const QString &section);

struct Variables {
    std::optional<QString> debug;
    std::optional<QString> urlact;
    std::optional<QString> urlver;
    std::optional<QString> segons_autoestop;
    std::optional<QString> lang;
    std::optional<QString> any_actual;

    QString versio = QStringLiteral(VELTRUM_VERSION); // project(VERSION) in CMakeLists.txt
    QString nom_bd = QStringLiteral("veltrumbd.db");
    QString ruta_bd = QStringLiteral("bd");
    std::atomic<bool> crea{true};
    bool bd_temp = true;

    bool debugMode() const { return debug && *debug == QLatin1String("True"); }
};

// The one shared set, filled once by load_variables.
Variables &variables();

// Reads the settings file at `path` (config.ini of the working directory at start-up), keeps it for
// ConfigSectionMap and fills variables(). Throws ConfigError, whose text says what is wrong and where, when the file
// is missing, not a regular file, larger than ini::kMaxFileSize or malformed, or when a key is missing.
void load_variables(const QString &path = QStringLiteral("config.ini"));

// The language a window unit picks its text table by: key `language` of section General of config.ini, read anew,
// "ca_ES" when the section or the key is missing. Throws ConfigError when the file cannot be read or is malformed,
// or when the value cannot be read.
QString window_language(const QString &path = QStringLiteral("config.ini"));

// The same language taken from the settings file as load_variables read it, so that start-up reads the file once
// for every window unit. Throws ConfigError as window_language does, and when no settings file has been read.
QString startup_window_language();
