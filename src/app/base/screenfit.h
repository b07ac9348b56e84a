#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps a window's frame inside the available part of its screen (without the task bars).
class ScreenFit
{
public:
    // Moves and, where it must, shrinks the window (not below its minimum size) so that its frame lies
    // inside the available geometry of the screen it is mostly on, or the primary screen. Before the
    // window is shown, the frame is taken as a title bar above the window.
    static void fit(QWidget *window);
    // fit now, and once more right after the window is first shown, when its frame is known.
    static void fitNowAndWhenShown(QWidget *window);
    // The frame rectangle moved into available and made no larger than it, but not smaller than
    // minimum (the window's, without margins); a frame larger than available keeps its top-left corner there.
    static QRect fitted(const QRect &frame, const QMargins &margins, const QSize &minimum, const QRect &available);
};
