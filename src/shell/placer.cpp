/*
 * Keeps child widgets at fractions of their parent's size by filtering the parent's resize events.
 * Placing a child stores an item and applies it at once; each later resize reapplies the items in
 * order. Items hold plain pointers, so a placed child must outlive them.
 */
#include "shell/placer.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cmath>

Placer::Placer(QWidget *parent)
    : QObject(parent)
    , m_parent(parent)
{
    parent->installEventFilter(this);
}

Placer *Placer::of(QWidget *parent)
{
    // Direct children only, so that the placer of a nested widget is not taken for this one's.
    if (auto *existing = parent->findChild<Placer *>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new Placer(parent);
}

void Placer::place(QWidget *child, double relx, double rely, int width, int height)
{
    m_items.push_back({child, QRectF(relx, rely, 0, 0), QSize(width, height)});
    apply(m_items.back());
}

void Placer::placeRelative(QWidget *child, double relx, double rely, double relw, double relh)
{
    m_items.push_back({child, QRectF(relx, rely, relw, relh), QSize()});
    apply(m_items.back());
}

void Placer::apply(const Item &item) const
{
    const QSize area = m_parent->size();
    const int x = int(std::lround(item.rel.x() * area.width()));
    const int y = int(std::lround(item.rel.y() * area.height()));
    QSize size = item.fixed;
    // An invalid size marks a relative item. In an 800x600 parent, 0.5 by 0.25 gives 400x150
    // pixels.
    if (!size.isValid()) {
        size = QSize(int(std::lround(item.rel.width() * area.width())),
                     int(std::lround(item.rel.height() * area.height())));
    }
    item.child->setGeometry(x, y, size.width(), size.height());
}

bool Placer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parent && event->type() == QEvent::Resize) {
        for (const Item &item : m_items) {
            apply(item);
        }
    }
    return QObject::eventFilter(watched, event);
}
