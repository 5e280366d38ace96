#include "shell/notifications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <climits>
#include <mutex>

#if defined(Q_OS_WIN) && __has_include(<QtWidgets/QSystemTrayIcon>)
#include "shell/ico_icon.h"

#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSystemTrayIcon>
#define VELTRUM_TRAY_NOTIFICATIONS 1
#elif !defined(Q_OS_WIN)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>
#define VELTRUM_DBUS_NOTIFICATIONS 1
#endif

namespace {
using Recorder = std::function<void(const QString &, const QString &, int)>;

#if defined(VELTRUM_TRAY_NOTIFICATIONS)
// Used on the UI thread only.
QPointer<QSystemTrayIcon> g_programTray;
#endif
std::mutex g_recorderMutex;
Recorder g_recorder;

[[maybe_unused]] QString iconPath()
{
    if (!QCoreApplication::instance()) {
        return QString();
    }
    const QFileInfo icon(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("img/veltrum.ico")));
    return icon.isFile() ? icon.absoluteFilePath() : QString();
}

// Milliseconds for the desktop; a negative duration leaves the time-out to the desktop.
[[maybe_unused]] int timeoutMs(int duration)
{
    if (duration < 0) {
        return -1;
    }
    return duration > INT_MAX / 1000 ? INT_MAX : duration * 1000;
}

#ifdef VELTRUM_DBUS_NOTIFICATIONS
// Notification servers read the body as markup: the message must show as the text it is.
QString escapeMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) {
            escaped += QStringLiteral("&amp;");
        } else if (c == QLatin1Char('<')) {
            escaped += QStringLiteral("&lt;");
        } else if (c == QLatin1Char('>')) {
            escaped += QStringLiteral("&gt;");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void showOnDesktop(const QString &title, const QString &message, int duration)
{
    if (!QCoreApplication::instance()) {
        return; // the bus connection needs the application object
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Veltrum") << quint32(0) << iconPath() << title << escapeMarkup(message) << QStringList()
         << QVariantMap() << timeoutMs(duration);
    // Asynchronous, and the answer is not awaited: a missing or silent server must not hold the caller.
    bus.asyncCall(call);
}
#elif defined(VELTRUM_TRAY_NOTIFICATIONS)
void showOnDesktop(const QString &title, const QString &message, int duration)
{
    // The tray icon is a widget: it needs the widget application, and is made and used on its thread only,
    // the tray's availability asked there too. Callers on any thread only post; nothing waits for the balloon.
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QApplication *>(app)) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [title, message, duration] {
            try {
                static QPointer<QSystemTrayIcon> own;
                if (!QSystemTrayIcon::isSystemTrayAvailable()) {
                    return;
                }
                if (g_programTray && g_programTray->isVisible()) {
                    if (own) {
                        own->hide();
                    }
                    g_programTray->showMessage(title, message, icon_from_ico(iconPath()), timeoutMs(duration));
                    return;
                }
                if (!own) {
                    own = new QSystemTrayIcon(icon_from_ico(iconPath()), QCoreApplication::instance());
                    own->setToolTip(QStringLiteral("Veltrum"));
                }
                own->show();
                own->showMessage(title, message, icon_from_ico(iconPath()), timeoutMs(duration));
            } catch (...) {
                // A notification is never worth failing the program.
            }
        },
        Qt::QueuedConnection);
}
#else
void showOnDesktop(const QString &, const QString &, int) {}
#endif
} // namespace

void use_tray_for_notifications(QObject *trayIcon)
{
#if defined(VELTRUM_TRAY_NOTIFICATIONS)
    g_programTray = qobject_cast<QSystemTrayIcon *>(trayIcon);
#else
    (void)trayIcon;
#endif
}

void show_notification(const QString &title, const QString &message, int duration)
{
    try {
        Recorder recorder;
        {
            std::lock_guard lock(g_recorderMutex);
            recorder = g_recorder;
        }
        if (recorder) {
            recorder(title, message, duration);
            return;
        }
        showOnDesktop(title, message, duration);
    } catch (...) {
        // A notification is never worth failing the operation that asked for it.
    }
}

void set_notification_recorder(std::function<void(const QString &title, const QString &message, int duration)> recorder)
{
    std::lock_guard lock(g_recorderMutex);
    g_recorder = std::move(recorder);
}
