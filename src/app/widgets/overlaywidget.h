#pragma once

#include "widgets/overlayplacement.h"

#include <QRect>
#include <QWidget>

// A plain widget floating over its parent (a container for further controls), placed like
// OverlayButton with the same anchors.
class OverlayWidget : public QWidget, public OverlayPlacement
{
    Q_OBJECT

public:
    explicit OverlayWidget(QWidget *parent, int anchor = 0, int xOffset = 0, int yOffset = 0);
    ~OverlayWidget() override;

    void setOffsets(int xOffset, int yOffset);
    void setOffsets(const QPoint &offsets);

    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void updatePosition(const QRect &parentRect = QRect());

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
