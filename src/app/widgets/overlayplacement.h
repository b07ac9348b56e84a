#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QEvent;
class QObject;
class QWidget;

// Where an overlay of the given size goes in the reference rectangle, for an anchor of
// OverlayButton::OverlayAnchor and the x and y offsets. Only TopLeft adds the rectangle's origin.
QPoint overlayPosition(int anchor, const QRect &reference, const QSize &size, int x, int y);

// The anchor and offsets of an overlay pinned to its parent, and its placement there.
class OverlayPlacement
{
public:
    OverlayPlacement(int anchor, int xOffset, int yOffset) : m_anchor(anchor), m_xOffset(xOffset), m_yOffset(yOffset) {}

    int anchor() const { return m_anchor; }
    int xOffset() const { return m_xOffset; }
    int yOffset() const { return m_yOffset; }

protected:
    void storeOffsets(int xOffset, int yOffset)
    {
        m_xOffset = xOffset;
        m_yOffset = yOffset;
    }
    // True for a resize of the overlay's parent.
    static bool isParentResize(const QWidget *overlay, const QObject *watched, const QEvent *event);
    // Places the overlay in its parent, or in reference when it is not empty; false, with a debug
    // line naming the operation, when the overlay has no parent widget.
    bool place(QWidget *overlay, const char *operation, const QRect &reference) const;

private:
    int m_anchor;
    int m_xOffset;
    int m_yOffset;
};
