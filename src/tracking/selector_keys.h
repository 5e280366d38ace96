#pragma once
// The keys pressed in the project selector (or its open list) and not yet let go there: only the release of such
// a key chooses a project, so the release of a key pressed while a menu had the keyboard does nothing.

#include <QSet>
#include <QtGlobal>

class QKeyEvent;

class SelectorKeys
{
  public:
    // A key went down in the selector.
    void pressed(const QKeyEvent *event);
    // A key came up in the selector: true when it went down there too. Each key is tracked until its own release,
    // so keys whose presses and releases overlap each count.
    bool released(const QKeyEvent *event);
    // The selector got the keyboard anew: a key let go after the keyboard moved elsewhere never came up here.
    void forget();

  private:
    QSet<quint64> m_pressed;
};
