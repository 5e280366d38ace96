#pragma once
// Desktop notifications. Never fails its caller: anything that goes wrong is swallowed.

#include <QString>

#include <functional>

void show_notification(const QString &title, const QString &message, int duration = 5);

// Test hook: when set, notifications go to the recorder instead of the desktop. An empty function restores the
// desktop.
void set_notification_recorder(std::function<void(const QString &title, const QString &message, int duration)>);
