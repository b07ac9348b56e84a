#pragma once

#include <QGraphicsLayout>
#include <QList>

// Lays graphics items out left to right, starting a new row where the next would pass the right
// edge; answers the height its rows need at a given width.
class GraphicsFlowLayout : public QGraphicsLayout
{
public:
    GraphicsFlowLayout();
    // Lets go of the items, which stay alive.
    ~GraphicsFlowLayout() override;

    // A negative index or one past the end appends.
    void insertItem(int index, QGraphicsLayoutItem *item);
    double spacing(Qt::Orientation orientation) const;

    void setGeometry(const QRectF &rect) override;
    int count() const override;
    QGraphicsLayoutItem *itemAt(int index) const override;
    void removeAt(int index) override;

    // The height-for-width answer for a width of 0 or more; see sizeHint.
    QSizeF minimumSizeFor(const QSizeF &constraint) const;
    QSizeF preferredSize() const;
    QSizeF maximumSize() const;

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF &constraint = QSizeF()) const override;

private:
    // Places the items in rect when place is set; returns the height they need.
    double arrange(const QRectF &rect, bool place) const;

    QList<QGraphicsLayoutItem *> m_items;
    double m_spacing[2] = {6.0, 6.0};
};
