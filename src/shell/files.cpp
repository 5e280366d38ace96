/*
 * Reads a file whole within a size limit and turns paths and system errors into the forms callers
 * need. read_whole_file() checks the kind, then the size, and only then opens and reads. Each
 * refusal goes through refused(), which leaves the content empty and gives a phrase to put after
 * the file's name.
 */
#include "shell/files.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace {

QString size_text(qint64 bytes)
{
    constexpr qint64 kMiB = qint64(1024) * 1024;
    // Only exact multiples are shortened: 2097152 gives "2 MiB", 1500000 gives "1500000 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

FileContent refused(const QString &why, bool missing = false)
{
    FileContent result;
    result.error = why;
    result.missing = missing;
    return result;
}

} // namespace

FileContent read_whole_file(const QString &path, qint64 cap)
{
    namespace fs = std::filesystem;
    QFile file(path);

    // The kind is looked at before opening: opening a FIFO would wait for a writer, a device may never end.
    std::error_code ec;
    // With an error code passed in, status() reports a failure through its result instead of
    // throwing. A link that points to nothing comes out as not_found.
    const fs::file_status status = fs::status(file.filesystemFileName(), ec); // follows links
    switch (status.type()) {
    case fs::file_type::regular:
        break;
    case fs::file_type::not_found:
        return refused(QStringLiteral("is not there"), true);
    case fs::file_type::directory:
        return refused(QStringLiteral("is a folder, not a file"));
    case fs::file_type::fifo:
        return refused(QStringLiteral("is a FIFO (named pipe), not a regular file"));
    case fs::file_type::character:
    case fs::file_type::block:
        return refused(QStringLiteral("is a device, not a regular file"));
    case fs::file_type::socket:
        return refused(QStringLiteral("is a socket, not a regular file"));
    case fs::file_type::none:
        return refused(QStringLiteral("cannot be read: %1").arg(system_text(ec)));
    default:
        return refused(QStringLiteral("is not a regular file"));
    }
    const qint64 size = file.size();
    // A file of exactly the cap is accepted. Testing here also bounds the memory reserved below.
    if (size > cap) {
        return refused(QStringLiteral("is larger than %1 (%2 bytes)").arg(size_text(cap)).arg(size));
    }

    if (!file.open(QIODevice::ReadOnly)) {
        return refused(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    }
    // Read to the end, but never more than one byte past the cap: the file may have grown since it was measured.
    FileContent result;
    result.ok = true;
    result.content.reserve(size);
    // With a cap of 100 the reads ask for at most 101 bytes in all: holding 101 ends the loop and
    // is enough to know the file is too long.
    while (result.content.size() <= cap) {
        const QByteArray chunk = file.read(qMin<qint64>(qint64(64) * 1024, cap + 1 - result.content.size()));
        if (chunk.isEmpty()) {
            break;
        }
        result.content += chunk;
    }
    // An empty chunk means either the end of the file or a failed read; only error() tells them
    // apart, so a partly read file is not returned as whole.
    if (file.error() != QFileDevice::NoError) {
        return refused(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    }
    if (result.content.size() > cap) {
        return refused(QStringLiteral("is larger than %1").arg(size_text(cap)));
    }
    return result;
}

std::filesystem::path native_path(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

QString system_text(const std::error_code &ec)
{
    return QString::fromLocal8Bit(ec.message().c_str());
}
