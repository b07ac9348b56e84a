/*
 * Keeps a tool button at its anchor over the parent. Changed offsets, its own resize and show
 * events, and parent resizes seen by the event filter all lead to updatePosition, which chooses
 * the reference rectangle and leaves the geometry to OverlayPlacement.
 */
#include "widgets/overlaybutton.h"

#include "widgets/overlayplacement.h"

OverlayButton::OverlayButton(QWidget *parent, int anchor, int xOffset, int yOffset)
    : QToolButton(parent), OverlayPlacement(anchor, xOffset, yOffset)
{
}

OverlayButton::~OverlayButton() = default;

void OverlayButton::setReferenceRectProvider(std::function<QRect()> provider)
{
    m_referenceRect = std::move(provider);
}

void OverlayButton::setOffsets(int xOffset, int yOffset)
{
    storeOffsets(xOffset, yOffset);
    updatePosition(QRect());
}

void OverlayButton::setOffsets(const QPoint &offsets)
{
    setOffsets(offsets.x(), offsets.y());
}

bool OverlayButton::eventFilter(QObject *watched, QEvent *event)
{
    if (isParentResize(this, watched, event))
        updatePosition(QRect());
    return QToolButton::eventFilter(watched, event);
}

void OverlayButton::updatePosition(const QRect &parentRect)
{
    // The provider takes precedence over the argument. An empty rectangle from either makes place
    // use the whole parent.
    const QRect reference = (m_referenceRect && parentWidget()) ? m_referenceRect() : parentRect;
    place(this, Q_FUNC_INFO, reference);
}

void OverlayButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    // Right, bottom and centre anchors depend on the button's own size. Placing keeps that size,
    // so this does not recurse.
    updatePosition(QRect());
}

void OverlayButton::showEvent(QShowEvent *event)
{
    QToolButton::showEvent(event);
    updatePosition(QRect());
}
