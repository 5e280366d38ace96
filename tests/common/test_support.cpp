/*
 * Gives a test a folder of its own as the working directory and fills it with files. WorkDir
 * remembers the previous directory and goes back to it on destruction, so relative paths land in
 * the temporary folder only while the object lives. A failed write or copy marks the running test
 * as failed but returns normally, so the code after the call still runs.
 */
#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

WorkDir::WorkDir()
    : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

WorkDir::~WorkDir()
{
    // This runs before m_dir removes the folder; Windows refuses to delete a directory that is a
    // process's working directory.
    QDir::setCurrent(m_previous);
}

namespace {
void fail_at(const std::source_location &where, const QString &message)
{
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
}
} // namespace

void WorkDir::write(const QString &name, const QByteArray &content, std::source_location where) const
{
    const QString path = file(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QFile buffers its writes, so a full disk may show only at flush().
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size() || !f.flush()) {
        fail_at(where, QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    }
}

void WorkDir::installData(std::source_location where) const
{
    const QString source = QStringLiteral(VELTRUM_SOURCE_DIR "/data");
    for (const QString &folder : {QStringLiteral("lang"), QStringLiteral("img")}) {
        QDirIterator it(source + QLatin1Char('/') + folder, QDir::Files);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = file(folder + QLatin1Char('/') + QFileInfo(from).fileName());
            QDir().mkpath(QFileInfo(to).absolutePath());
            // QFile::copy() does not overwrite, so a second installData() in the same directory
            // would fail without this.
            QFile::remove(to);
            if (!QFile::copy(from, to)) {
                fail_at(where, QStringLiteral("cannot copy %1 to %2").arg(from, to));
            }
        }
    }
}

QByteArray config_ini(const QList<QPair<QString, std::optional<QString>>> &overrides)
{
    QList<QPair<QString, std::optional<QString>>> values = {
        {QStringLiteral("debug"), QStringLiteral("False")},
        {QStringLiteral("urlact"), QStringLiteral("https://veltrum.example.com/")},
        // Nothing listens there: the version check fails at once, and no test leaves the machine.
        {QStringLiteral("urlver"), QStringLiteral("http://127.0.0.1:9/version")},
        {QStringLiteral("segons_autoestop"), QStringLiteral("300")},
        {QStringLiteral("language"), QStringLiteral("ca_ES")},
        {QStringLiteral("any_actual"), QStringLiteral("2026")},
    };
    for (const auto &o : overrides) {
        for (auto &v : values) {
            // A name that is not in the list above is ignored, not added.
            if (v.first == o.first) {
                v.second = o.second;
            }
        }
    }
    QByteArray out = "[General]\n";
    for (const auto &v : values) {
        if (v.second) {
            out += v.first.toUtf8() + " = " + v.second->toUtf8() + "\n";
        }
    }
    return out;
}
