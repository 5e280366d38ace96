#include "shell/program_lock.h"

#include "shell/file_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Whether `path` is the lock of some folder's program of this user: "veltrum-", 32 hexadecimal digits and ".lock" in
// the temporary folder. A path read from a file is tried only then: never a file elsewhere, a device or a share.
bool is_lock_path(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const QString head = QStringLiteral("veltrum-");
    const QString tail = QStringLiteral(".lock");
    if (file.size() != head.size() + 32 + tail.size() || !file.startsWith(head) || !file.endsWith(tail)) {
        return false;
    }
    const QString digits = file.mid(head.size(), 32);
    const bool hex = std::all_of(digits.cbegin(), digits.cend(),
                                 [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
    return hex && path == program_lock_path(file.chopped(tail.size()));
}

// Set once, on the UI thread, before any thread that reads it starts.
QString held_lock;

} // namespace

QString instance_name(const QString &user, const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(user.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(single_instance_platform::folder_key(folder).toUtf8());
    return QStringLiteral("veltrum-") + QString::fromLatin1(hash.result().toHex().left(32));
}

QString instance_name_for_folder(const QString &folder)
{
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        path = QDir::cleanPath(info.absoluteFilePath());
    }
    return instance_name(single_instance_platform::user_key(), path);
}

QString program_lock_path(const QString &name)
{
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
}

QString held_program_lock()
{
    return held_lock;
}

void set_held_program_lock(const QString &path)
{
    held_lock = path;
}

bool program_running(const QString &path)
{
    if (path.isEmpty() || path == held_lock || !is_lock_path(path) || !QFileInfo::exists(path)) {
        return false;
    }
    return FileLock(path).try_lock() == FileLock::State::Taken;
}
