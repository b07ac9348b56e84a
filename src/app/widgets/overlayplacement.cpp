/*
 * Computes where an overlay goes for its anchor and offsets, and moves it there without changing
 * its size. The position is a pure calculation; place supplies the reference rectangle and applies
 * the result in the parent's coordinates.
 */
#include "widgets/overlayplacement.h"

#include "widgets/overlaybutton.h"

#include <QDebug>
#include <QEvent>
#include <QWidget>

QPoint overlayPosition(int anchor, const QRect &reference, const QSize &size, int x, int y)
{
    const int w = size.width();
    const int h = size.height();
    switch (anchor) {
    case OverlayButton::TopLeft:
        return QPoint(reference.left() + x, reference.top() + y);
    case OverlayButton::TopRight:
        // Offsets count inwards from the right edge: a width of 400, an overlay of 50 and x = 10
        // give 400 - 10 - 50 = 340.
        return QPoint(reference.width() - x - w, y);
    case OverlayButton::BottomLeft:
        return QPoint(x, reference.height() - y - h);
    case OverlayButton::BottomRight:
        return QPoint(reference.width() - x - w, reference.height() - y - h);
    case OverlayButton::Centre:
        // Centring ignores both offsets.
        return QPoint(reference.width() / 2 - w / 2, reference.height() / 2 - h / 2);
    default:
        // Coords, like an unknown anchor, takes the offsets as the position itself.
        return QPoint(x, y);
    }
}

bool OverlayPlacement::isParentResize(const QWidget *overlay, const QObject *watched, const QEvent *event)
{
    return watched && watched == overlay->parent() && event->type() == QEvent::Resize;
}

bool OverlayPlacement::place(QWidget *overlay, const char *operation, const QRect &reference) const
{
    QWidget *parent = overlay->parentWidget();
    if (!parent) {
        qDebug() << operation << "Couldn't cast parent to QWidget..!?";
        return false;
    }
    // An empty reference stands for the whole parent, starting at 0, 0.
    const QRect r = reference.isEmpty() ? QRect(QPoint(0, 0), parent->size()) : reference;
    overlay->setGeometry(QRect(overlayPosition(m_anchor, r, overlay->size(), m_xOffset, m_yOffset), overlay->size()));
    return true;
}
