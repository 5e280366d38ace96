// Build tool: writes every image of an .ico file as <dir>/<N>x<N>/apps/<name>.png, the layout of an icon theme,
// so the desktop's launcher shows the same stopwatch as the program's windows.
//
// Usage: ico_to_png ICON_FILE OUTPUT_DIR NAME

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QSet>

#include <cstdio>
#include <cstdlib>

namespace {
// Hands back the exit code, so that main can report and leave in one return statement.
int fail(const QString &what)
{
    std::fprintf(stderr, "ico_to_png: %s\n", qPrintable(what));
    return EXIT_FAILURE;
}
} // namespace

// Images are handled one at a time, so a failure at a later image leaves the PNGs already
// committed in place.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as the first argument, hence four for three operands.
    if (args.size() != 4) {
        return fail(QStringLiteral("usage: ico_to_png ICON_FILE OUTPUT_DIR NAME"));
    }
    const QString &source = args.at(1);
    const QDir out(args.at(2));
    const QString &name = args.at(3);

    QImageReader reader(source, "ico");
    if (!reader.canRead()) {
        return fail(QStringLiteral("%1: %2").arg(source, reader.errorString()));
    }
    const int count = reader.imageCount();
    // Without this check a count of zero would skip the loop and end as a success with nothing
    // written.
    if (count < 1) {
        return fail(QStringLiteral("%1: no image").arg(source));
    }
    QSet<int> sizes;
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) {
            return fail(QStringLiteral("%1: image %2 cannot be reached").arg(source).arg(i));
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            return fail(QStringLiteral("%1: image %2: %3").arg(source).arg(i).arg(reader.errorString()));
        }
        // The width alone names the folder, so an image with a different height has no correct
        // place and is refused.
        const int side = image.width();
        if (image.height() != side) {
            return fail(
                QStringLiteral("%1: image %2 is %3 x %4, not square").arg(source).arg(i).arg(side).arg(image.height()));
        }
        // Two images of one size, say 32 x 32 at two colour depths, would go to the same path and
        // the later would replace the earlier.
        if (sizes.contains(side)) {
            return fail(QStringLiteral("%1: two images of %2 px").arg(source).arg(side));
        }
        sizes.insert(side);

        // Both markers take the same number: a side of 48 gives 48x48/apps.
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        if (!out.mkpath(folder)) {
            return fail(QStringLiteral("cannot create %1").arg(out.filePath(folder)));
        }
        // The data goes to a temporary file until commit, so a return before that leaves an
        // existing PNG of this name untouched.
        QSaveFile file(out.filePath(QStringLiteral("%1/%2.png").arg(folder, name)));
        if (!file.open(QIODevice::WriteOnly)) {
            return fail(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
        }
        QImageWriter writer(&file, "png");
        // Whatever depth the icon image has, the writer receives 32-bit pixels with an alpha
        // channel.
        if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
            return fail(QStringLiteral("%1: %2").arg(file.fileName(), writer.errorString()));
        }
        // A successful write is not enough: the file gets its final name only here, and this step
        // can still fail.
        if (!file.commit()) {
            return fail(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
        }
    }
    return EXIT_SUCCESS;
}
