#pragma once
// The program's icon from its .ico file without Qt's image plugins: the file's own directory is read here and each
// entry stored as PNG (the form the program's icon is kept in) is decoded by the PNG reader built into Qt's GUI
// library. Handing the .ico to QIcon instead makes Qt probe the svg, gif, ico and jpeg plugins and keep them loaded.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// The PNG images of an .ico file's content, in the order of its directory. Entries in another form (a bitmap),
// entries that lie outside the data or do not decode are left out; content that is no icon directory gives none.
QList<QImage> ico_png_images(const QByteArray &content);

// An icon of PNG files, one size per file read, each read by the PNG reader alone; a null icon when none reads.
QIcon icon_from_pngs(const QStringList &paths);

// The icon of the .ico file at `path`, one size per PNG entry; a null icon when the file cannot be read or holds
// no usable entry (the window then keeps its default icon).
QIcon icon_from_ico(const QString &path);
