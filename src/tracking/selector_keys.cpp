#include "tracking/selector_keys.h"

#include <QKeyEvent>

namespace {
// A key from its press to its release: by the keyboard's own code where the platform gives one, since the key's
// symbol may change in between (Shift let go first turns "!" back into "1"); by the symbol otherwise.
quint64 key_identity(const QKeyEvent *event)
{
    if (event->nativeScanCode() != 0) {
        return (quint64(1) << 32) | event->nativeScanCode();
    }
    return quint64(uint(event->key()));
}
} // namespace

void SelectorKeys::pressed(const QKeyEvent *event)
{
    m_pressed.insert(key_identity(event));
}

bool SelectorKeys::released(const QKeyEvent *event)
{
    return m_pressed.remove(key_identity(event));
}

void SelectorKeys::forget()
{
    m_pressed.clear();
}
