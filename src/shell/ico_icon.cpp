/*
 * Builds icons out of PNG data by two routes. For an .ico, the capped content from read_whole_file
 * goes to ico_png_images, which cuts the PNG entries out of the directory, and icon_from_ico
 * gathers the decoded images in one QIcon. icon_from_pngs has no directory to walk and hands each
 * opened file to the same read_png. An unusable entry or file is passed over, so the others still
 * count.
 */
#include "shell/ico_icon.h"

#include "shell/files.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace {

// The program's icon is about 50 KiB; far larger is no icon of ours.
constexpr qint64 kMaxIconFile = qint64(4) * 1024 * 1024;
constexpr qsizetype kDirectorySize = 6;
constexpr qsizetype kEntrySize = 16;
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Does no bounds check: the caller must know that at + 2 lies within `data`. The bytes 01 00 give
// 1 on any host.
quint16 word_at(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 dword_at(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

QImage read_png(QIODevice *device)
{
    // The format named and no guessing: a reader left to detect the format asks every plugin first.
    QImageReader reader(device, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QList<QImage> ico_png_images(const QByteArray &content)
{
    QList<QImage> images;
    // Reserved 0, type 1 (an icon), then the number of entries.
    if (content.size() < kDirectorySize || word_at(content, 0) != 0 || word_at(content, 2) != 1) {
        return images;
    }
    const qsizetype count = word_at(content, 4);
    // Two entries need 6 + 2 * 16 = 38 bytes. Passing this keeps the directory reads in the loop
    // within the content; a directory cut short gives no images, not its first few.
    if (kDirectorySize + count * kEntrySize > content.size()) {
        return images;
    }
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = kDirectorySize + i * kEntrySize;
        const quint64 size = dword_at(content, entry + 8);
        const quint64 offset = dword_at(content, entry + 12);
        // The offset is tested before it is subtracted, so the unsigned difference cannot wrap.
        // With 100 bytes of content, offset 90 and size 20 fail, as 20 > 10.
        if (size < quint64(kPngSignature.size()) || offset > quint64(content.size()) ||
            size > quint64(content.size()) - offset) {
            continue;
        }
        const QByteArray bytes = content.mid(qsizetype(offset), qsizetype(size));
        if (!bytes.startsWith(kPngSignature)) {
            continue;
        }
        QBuffer buffer;
        // QBuffer ignores setData() once it is open, so the data goes in first.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = read_png(&buffer);
        if (!image.isNull()) {
            images.append(image);
        }
    }
    return images;
}

QIcon icon_from_ico(const QString &path)
{
    const FileContent file = read_whole_file(path, kMaxIconFile);
    if (!file) {
        return QIcon();
    }
    QIcon icon;
    for (const QImage &image : ico_png_images(file.content)) {
        // QPixmap needs a running QGuiApplication, whereas ico_png_images gets by with QImage.
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon icon_from_pngs(const QStringList &paths)
{
    QIcon icon;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QImage image = read_png(&file);
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}
