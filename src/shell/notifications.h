#pragma once
// Desktop notifications. Never fails its caller: anything that goes wrong is swallowed.

#include <QString>

#include <functional>

void show_notification(const QString &title, const QString &message, int duration = 5);

class QObject;

// The program's own tray icon (a QSystemTrayIcon), shown in the notification area: on Windows the notifications
// appear as its balloons instead of those of an icon of their own, so that the area never holds two of the program's
// icons. Called on the UI thread; a null pointer, or the icon's destruction, gives the notifications their own icon
// again. Elsewhere the notifications go to the desktop's notification service and this is not used.
void use_tray_for_notifications(QObject *trayIcon);

// Test hook: when set, notifications go to the recorder instead of the desktop. An empty function restores the
// desktop.
void set_notification_recorder(std::function<void(const QString &title, const QString &message, int duration)>);
