#pragma once
// Places children by fractions of their parent's size plus fixed pixel sizes, and keeps them placed when the
// parent is resized.

#include <QObject>
#include <QRectF>
#include <QSize>

#include <vector>

class QWidget;

class Placer : public QObject
{
    Q_OBJECT

  public:
    explicit Placer(QWidget *parent);

    // Top-left corner at (relx, rely) of the parent, fixed size.
    void place(QWidget *child, double relx, double rely, int width, int height);
    // Top-left corner and size all as fractions of the parent.
    void placeRelative(QWidget *child, double relx, double rely, double relw, double relh);

    // The placer of a parent, made on first use.
    static Placer *of(QWidget *parent);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    struct Item {
        QWidget *child;
        QRectF rel;
        QSize fixed; // invalid when the size is relative
    };
    void apply(const Item &item) const;

    QWidget *m_parent;
    std::vector<Item> m_items;
};
