// The program's icon read from its .ico file: every PNG entry of the directory, nothing outside the data, and no
// image plugin of Qt loaded for it.

#include "shell/ico_icon.h"
#include "shell/look.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

QByteArray png(int side, QColor colour = Qt::blue)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A bitmap entry as older icons hold them: a BITMAPINFOHEADER and its pixels (never decoded here).
QByteArray dib(int side)
{
    QByteArray bytes(40 + side * side * 4 + side * side / 8, '\0');
    qToLittleEndian<quint32>(40, bytes.data());
    qToLittleEndian<qint32>(side, bytes.data() + 4);
    qToLittleEndian<qint32>(side * 2, bytes.data() + 8);
    qToLittleEndian<quint16>(1, bytes.data() + 12);
    qToLittleEndian<quint16>(32, bytes.data() + 14);
    return bytes;
}

struct Entry {
    QByteArray data;
    qint64 sizeDelta = 0;   // added to the size the directory states
    qint64 offsetDelta = 0; // added to the offset the directory states
};

// An .ico file: the directory, then each entry's data in order.
QByteArray ico(const QList<Entry> &entries, quint16 type = 1)
{
    QByteArray out(6 + 16 * entries.size(), '\0');
    qToLittleEndian<quint16>(type, out.data() + 2);
    qToLittleEndian<quint16>(quint16(entries.size()), out.data() + 4);
    qint64 offset = out.size();
    for (int i = 0; i < entries.size(); ++i) {
        char *e = out.data() + 6 + qsizetype(16) * i;
        qToLittleEndian<quint16>(1, e + 4);
        qToLittleEndian<quint16>(32, e + 6);
        qToLittleEndian<quint32>(quint32(entries[i].data.size() + entries[i].sizeDelta), e + 8);
        qToLittleEndian<quint32>(quint32(offset + entries[i].offsetDelta), e + 12);
        offset += entries[i].data.size();
    }
    for (const Entry &entry : entries) {
        out += entry.data;
    }
    return out;
}

QList<int> sides(const QList<QImage> &images)
{
    QList<int> out;
    for (const QImage &image : images) {
        out.append(image.width());
    }
    return out;
}

// The image plugins mapped into this process (Linux: from /proc/self/maps).
QStringList imagePluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/") || line.contains("/iconengines/")) {
            const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
            if (!found.contains(path)) {
                found.append(path);
            }
        }
    }
    return found;
}

} // namespace

class TestIcoIcon : public QObject
{
    Q_OBJECT

  private slots:
    // The program's own icon, every size of it, read without any image plugin: the window's, the secondary
    // windows' and the notifications' icon all come from here. First, before anything of this test draws or
    // writes an image.
    void programIconWithoutPlugins()
    {
        QVERIFY2(imagePluginsLoaded().isEmpty(), qPrintable(imagePluginsLoaded().join(QLatin1Char(' '))));
        const QIcon icon = icon_from_ico(QStringLiteral(VELTRUM_SOURCE_DIR "/data/img/veltrum.ico"));
        QVERIFY(!icon.isNull());
        QList<int> available;
        for (const QSize &size : icon.availableSizes()) {
            available.append(size.width());
        }
        QCOMPARE(available, (QList<int>{16, 24, 32, 48, 64, 128, 256}));
        const QImage drawn = icon.pixmap(QSize(32, 32)).toImage();
        QCOMPARE(drawn.size(), QSize(32, 32));
        QVERIFY(drawn.pixelColor(16, 16).alpha() > 0);
        QCOMPARE(imagePluginsLoaded(), QStringList{});
    }

    // A menu bar under the flat theme asks the style for its extension button's icon as it is made: that too comes
    // without any image plugin, and still has its pictures.
    void menuBarWithoutPlugins()
    {
        QVERIFY2(imagePluginsLoaded().isEmpty(), qPrintable(imagePluginsLoaded().join(QLatin1Char(' '))));
        look::use_flat_theme(*qApp);
        QMainWindow window;
        auto *bar = new QMenuBar(&window);
        bar->addMenu(QStringLiteral("Fitxer"));
        window.setMenuBar(bar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QStyle::StandardPixmap sp :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QIcon icon = window.style()->standardIcon(sp, nullptr, bar);
            QVERIFY(!icon.isNull());
            QVERIFY(!icon.availableSizes().isEmpty());
        }
        QCOMPARE(imagePluginsLoaded(), QStringList{});
    }

    void pngEntries_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<int>>("sides");

        const QByteArray truncated = ico({{png(16)}, {png(32)}});
        QTest::newRow("three PNG entries") << ico({{png(16)}, {png(32)}, {png(48)}}) << QList<int>{16, 32, 48};
        QTest::newRow("a bitmap entry is left out") << ico({{png(16)}, {dib(24)}, {png(32)}}) << QList<int>{16, 32};
        QTest::newRow("an entry past the end of the file") << ico({{png(16)}, {png(32), 0, 100000}}) << QList<int>{16};
        QTest::newRow("an entry longer than the file") << ico({{png(16), 0, 0}, {png(32), 5000, 0}}) << QList<int>{16};
        QTest::newRow("file cut in the last entry") << truncated.left(truncated.size() - 10) << QList<int>{16};
        QTest::newRow("PNG signature, broken data")
            << ico({{QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(60, 'x')}, {png(32)}}) << QList<int>{32};
        QTest::newRow("no entries") << ico({}) << QList<int>{};
        QTest::newRow("directory longer than the file") << ico({{png(16)}}).left(12) << QList<int>{};
        QTest::newRow("a cursor file, not an icon") << ico({{png(16)}}, 2) << QList<int>{};
        QTest::newRow("a PNG file, not an icon") << png(16) << QList<int>{};
        QTest::newRow("empty") << QByteArray() << QList<int>{};
    }

    void pngEntries()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, sides);
        QCOMPARE(::sides(ico_png_images(content)), sides);
    }

    void unreadableFileGivesNullIcon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no file") << "absent.ico";
        QTest::newRow("a folder") << "folder.ico";
        QTest::newRow("not an icon") << "text.ico";
    }

    void unreadableFileGivesNullIcon()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.ico")));
        QFile text(dir.filePath(QStringLiteral("text.ico")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        QVERIFY(text.write("not an icon") > 0);
        text.close();
        QVERIFY(icon_from_ico(dir.filePath(name)).isNull());
    }
};

QTEST_MAIN(TestIcoIcon)
#include "tst_ico_icon.moc"
