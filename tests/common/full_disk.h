#pragma once
// A full disk for the writers' last steps: a tmpfs of a few hundred kilobytes mounted over a folder (as root; where
// none can be mounted, mounted() is false and the test skips), whose every byte left can be taken and given back.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

class FullDisk
{
  public:
    explicit FullDisk(const QString &folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=256k"), QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~FullDisk()
    {
        if (m_mounted) {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        }
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Takes every byte left, in a file named "filler"; true when the disk then refuses a byte more.
    bool fill() const
    {
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return false;
        }
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
        return filler.write("x", 1) != 1;
    }
    // Gives the bytes back.
    void free() const { QFile::remove(m_folder + QStringLiteral("/filler")); }

  private:
    QString m_folder;
    bool m_mounted = false;
};
