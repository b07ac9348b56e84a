#pragma once

#include "widgets/overlayplacement.h"

#include <QRect>
#include <QToolButton>

#include <functional>

// A tool button floating over its parent, pinned to a corner, the centre or fixed coordinates.
class OverlayButton : public QToolButton, public OverlayPlacement
{
    Q_OBJECT

public:
    enum OverlayAnchor : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3, Centre = 4, Coords = 5 };
    Q_ENUM(OverlayAnchor)

    explicit OverlayButton(QWidget *parent, int anchor = TopLeft, int xOffset = 0, int yOffset = 0);
    ~OverlayButton() override;

    // When set, the provider's rectangle is the reference of every placement.
    void setReferenceRectProvider(std::function<QRect()> provider);
    void setOffsets(int xOffset, int yOffset);
    void setOffsets(const QPoint &offsets);

    // Follows the parent's resizes once installed on it.
    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void updatePosition(const QRect &parentRect = QRect());

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<QRect()> m_referenceRect;
};
