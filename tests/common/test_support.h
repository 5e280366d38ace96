#pragma once
// What every test shares, windows or not: a fresh working directory and the settings file as installed.

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <source_location>

// A temporary directory made the working directory for as long as it lives.
class WorkDir
{
  public:
    WorkDir();
    ~WorkDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Writes a file (creating folders) relative to the directory; a failure fails the running test at the caller's
    // line.
    void write(const QString &name, const QByteArray &content,
               std::source_location where = std::source_location::current()) const;
    // Copies data/lang (and data/img) of the source tree into the directory; a failure fails the running test.
    void installData(std::source_location where = std::source_location::current()) const;

  private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The settings file as installed, with the given values replaced (or removed with an empty optional).
QByteArray config_ini(const QList<QPair<QString, std::optional<QString>>> &overrides = {});
