/*
 * Routes Escape to a callback, tolerating a null event or empty callback.
 */
#include "shell/keys.h"

#include <QKeyEvent>

void keypress_handler(const QKeyEvent *event, const std::function<void()> &on_exit_callback)
{
    if (event && event->key() == Qt::Key_Escape && on_exit_callback) {
        on_exit_callback();
    }
}
