// How long the loading steps of start-up and one settings rewrite take on a large config.ini.
//
// Usage: settings_read [KEYS]   (default 80000)
//
// Builds, in a temporary working directory, a config.ini whose section General holds the six settings and KEYS
// more keys, with the shipped text tables beside it, then times: parsing the file once, the whole loading of
// start-up (log, settings, the text tables of every window) and one rewrite of the language. Prints the figures;
// it is a measurement, not a test.

#include "shell/ini.h"
#include "shell/log.h"
#include "shell/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// An outcome's verdict, with its reason into `error`.
bool take(const Outcome &outcome, QString &error)
{
    error = outcome.error;
    return outcome.ok;
}

QByteArray big_settings(int keys)
{
    QByteArray out = "[General]\n"
                     "debug = False\n"
                     "urlact = http://127.0.0.1:9/\n"
                     "urlver = http://127.0.0.1:9/version\n"
                     "segons_autoestop = 300\n"
                     "language = ca_ES\n"
                     "any_actual = 2026\n";
    out.reserve(out.size() + qsizetype(keys) * 12);
    for (int i = 0; i < keys; ++i) {
        out += 'k' + QByteArray::number(i, 36) + " = v\n";
    }
    return out;
}

bool copy_folder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to)) {
        return false;
    }
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name))) {
            return false;
        }
    }
    return true;
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? std::atoi(argv[1]) : 80000;
    if (keys < 0) {
        std::fprintf(stderr, "usage: settings_read [KEYS]\n");
        return 2;
    }

    QTemporaryDir dir;
    if (!dir.isValid() || !copy_folder(QStringLiteral(VELTRUM_SOURCE_DIR "/data/lang"), dir.filePath("lang"))) {
        std::fprintf(stderr, "cannot prepare a working directory\n");
        return 2;
    }
    const QByteArray content = big_settings(keys);
    {
        QFile f(dir.filePath(QStringLiteral("config.ini")));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
            std::fprintf(stderr, "cannot write config.ini\n");
            return 2;
        }
    }
    QDir::setCurrent(dir.path());
    std::printf("config.ini: %d extra keys, %lld bytes\n", keys, static_cast<long long>(content.size()));

    QElapsedTimer t;
    t.start();
    ini::Document doc;
    QString error;
    const bool parsed = take(doc.parse(content), error);
    std::printf("parse once            %10.1f ms%s\n", ms(t), parsed ? "" : qPrintable(" (" + error + ")"));

    t.restart();
    try {
        load_startup(dir.filePath(QStringLiteral("logs")));
        std::printf("start-up loading      %10.1f ms\n", ms(t));
    } catch (const std::exception &e) {
        std::printf("start-up loading      %10.1f ms (refused: %s)\n", ms(t), e.what());
    }
    logger().close();

    t.restart();
    const bool written = take(ini::set_value(QStringLiteral("config.ini"), QStringLiteral("General"),
                                             QStringLiteral("language"), QStringLiteral("es_ES")),
                              error);
    std::printf("rewrite the language  %10.1f ms%s\n", ms(t), written ? "" : qPrintable(" (" + error + ")"));
    QDir::setCurrent(QDir::rootPath());
    return 0;
}
