/*
 * Arranges graphics items in rows, and answers size questions by running the same row-breaking
 * without moving anything. Both setGeometry and minimumSizeFor go through arrange, so the height
 * promised for a width matches the rows later placed in it. The layout keeps plain pointers to its
 * items and marks itself as their parent layout; it does not delete them.
 */
#include "graphicsflowlayout.h"

#include <QtMath>

GraphicsFlowLayout::GraphicsFlowLayout() : QGraphicsLayout(nullptr)
{
    // Height-for-width makes an enclosing layout ask sizeHint with a width, which is how the row
    // count reaches it.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

GraphicsFlowLayout::~GraphicsFlowLayout()
{
    // The items outlive the layout; they must not look for it when they go.
    for (QGraphicsLayoutItem *item : qAsConst(m_items))
        if (item->parentLayoutItem() == this)
            item->setParentLayoutItem(nullptr);
}

void GraphicsFlowLayout::insertItem(int index, QGraphicsLayoutItem *item)
{
    item->setParentLayoutItem(this);
    // As unsigned, -1 becomes a huge number, so one comparison catches negative indexes and those
    // past the end.
    if (uint(index) > uint(m_items.size()))
        index = m_items.size();
    m_items.insert(index, item);
    invalidate();
}

double GraphicsFlowLayout::spacing(Qt::Orientation orientation) const
{
    return orientation == Qt::Horizontal ? m_spacing[0] : m_spacing[1];
}

int GraphicsFlowLayout::count() const
{
    return m_items.size();
}

QGraphicsLayoutItem *GraphicsFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// The item is only taken off the list, not deleted; an index out of range removes nothing.
void GraphicsFlowLayout::removeAt(int index)
{
    if (index >= 0 && index < m_items.size())
        m_items.removeAt(index);
    invalidate();
}

void GraphicsFlowLayout::setGeometry(const QRectF &rect)
{
    QGraphicsLayout::setGeometry(rect);
    arrange(rect, true);
}

// With 100 available, a spacing of 6 and three items of 40 by 20, the first two end at 40 and 86.
// The third would end at 132, so it starts a row at y = 26, and the height is 46 plus margins.
// Without items, pref stays at -1 and only the margins count.
double GraphicsFlowLayout::arrange(const QRectF &rect, bool place) const
{
    qreal left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const double available = rect.width() - left - right;
    double x = 0, y = 0, rowHeight = 0;
    QSizeF pref(-1, -1);
    for (QGraphicsLayoutItem *item : m_items) {
        pref = item->effectiveSizeHint(Qt::PreferredSize);
        rowHeight = qMax(rowHeight, pref.height());
        // Keeps the full width even if the item is narrowed below, so the item after it finds no
        // room and starts a new row.
        double next = x + pref.width();
        if (next > available) {
            if (x == 0) {
                // Alone in its row and still too wide: narrowed, and it stays in this row.
                pref.setWidth(available);
            } else {
                x = 0;
                next = pref.width();
                y += rowHeight + m_spacing[1];
                rowHeight = 0;
            }
        }
        if (place)
            item->setGeometry(QRectF(QPointF(left + x, top + y), pref));
        x = next + m_spacing[0];
    }
    return top + y + qMax(pref.height(), rowHeight) + bottom;
}

// A width gives the height of the rows at that width; a height alone gives an empty size; no
// constraint gives the largest minimum size of the items plus the margins.
QSizeF GraphicsFlowLayout::minimumSizeFor(const QSizeF &constraint) const
{
    QSizeF size(0, 0);
    qreal left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    if (constraint.width() >= 0) {
        size = QSizeF(constraint.width(), arrange(QRectF(QPointF(0, 0), constraint), false));
    } else if (constraint.height() >= 0) {
        // No width for a given height.
    } else {
        for (QGraphicsLayoutItem *item : m_items)
            size = size.expandedTo(item->effectiveSizeHint(Qt::MinimumSize));
        size += QSizeF(int(left + right), int(top + bottom));
    }
    return size;
}

// Takes all items as one long row and folds it. Four items of 100 by 94 make 418 by 100 with
// spacing, so the width is about 260 without margins; two fit in a row, and the height is 194.
QSizeF GraphicsFlowLayout::preferredSize() const
{
    qreal left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    double total = 0, tallest = 0;
    for (QGraphicsLayoutItem *item : m_items) {
        if (total > 0)
            total += m_spacing[0];
        const QSizeF pref = item->effectiveSizeHint(Qt::PreferredSize);
        total += pref.width();
        tallest = qMax(tallest, pref.height());
    }
    tallest += m_spacing[1];
    // About the golden ratio of width to height over the items' combined area.
    const double width = qSqrt(tallest * total * 1.61803399) + left + right;
    return minimumSizeFor(QSizeF(width, -1));
}

// Wide enough for all items in one row and tall enough for all in one column.
QSizeF GraphicsFlowLayout::maximumSize() const
{
    qreal left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    double tw = 0, th = 0;
    for (QGraphicsLayoutItem *item : m_items) {
        if (tw > 0)
            tw += m_spacing[0];
        if (th > 0)
            th += m_spacing[1];
        const QSizeF pref = item->effectiveSizeHint(Qt::PreferredSize);
        tw += pref.width();
        th += pref.height();
    }
    return QSizeF(left + tw + right, top + th + bottom);
}

// Only the minimum size heeds the constraint.
QSizeF GraphicsFlowLayout::sizeHint(Qt::SizeHint which, const QSizeF &constraint) const
{
    switch (which) {
    case Qt::MinimumSize:
        return minimumSizeFor(constraint);
    case Qt::PreferredSize:
        return preferredSize();
    case Qt::MaximumSize:
        return maximumSize();
    default:
        return constraint;
    }
}
