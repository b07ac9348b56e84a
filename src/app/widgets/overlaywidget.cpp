/*
 * Keeps a floating child widget at its anchored place. New offsets, its own resize and show
 * events, and the parent events that isParentResize accepts end in updatePosition, which hands the
 * widget to place.
 */
#include "widgets/overlaywidget.h"

#include "widgets/overlayplacement.h"

OverlayWidget::OverlayWidget(QWidget *parent, int anchor, int xOffset, int yOffset)
    : QWidget(parent), OverlayPlacement(anchor, xOffset, yOffset)
{
}

OverlayWidget::~OverlayWidget() = default;

void OverlayWidget::setOffsets(int xOffset, int yOffset)
{
    storeOffsets(xOffset, yOffset);
    updatePosition(QRect());
}

void OverlayWidget::setOffsets(const QPoint &offsets)
{
    setOffsets(offsets.x(), offsets.y());
}

bool OverlayWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (isParentResize(this, watched, event))
        updatePosition(QRect());
    // The event is passed on rather than consumed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void OverlayWidget::updatePosition(const QRect &parentRect)
{
    place(this, Q_FUNC_INFO, parentRect);
}

void OverlayWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updatePosition(QRect());
}

void OverlayWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updatePosition(QRect());
}
