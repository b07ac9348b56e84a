/*
 * Computes where a window's frame has to lie to fit its screen, and moves and resizes the window
 * accordingly. The arithmetic works on plain rectangles, apart from the code that reads and
 * changes the widget. A window fitted before it is shown has only an estimated frame, so an event
 * filter repeats the fit after the first show.
 */
#include "base/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Fits its window once more after the first show, then goes.
class RefitOnShow : public QObject
{
public:
    explicit RefitOnShow(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *window = static_cast<QWidget *>(watched);
            // The zero timer puts the fit off until the show event has been handled. With the
            // window as context, the call is dropped if the window is destroyed first.
            QTimer::singleShot(0, window, [window] { ScreenFit::fit(window); });
            window->removeEventFilter(this);
            // The filter is still running its own method here, so it must not be deleted at once.
            deleteLater();
        }
        return false;
    }
};

int placed(int start, int length, int availableStart, int availableLength)
{
    if (length >= availableLength)
        return availableStart;
    // The check above keeps the upper bound from falling below the lower one, as clamp requires. A
    // start of 1800 with length 400 in 0 to 1920 becomes 1520.
    return std::clamp(start, availableStart, availableStart + availableLength - length);
}

} // namespace

QRect ScreenFit::fitted(const QRect &frame, const QMargins &margins, const QSize &minimum, const QRect &available)
{
    const QSize least = minimum.grownBy(margins);
    // The minimum is applied last, so it wins over the available size when both cannot be met.
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(least);
    return QRect(QPoint(placed(frame.x(), size.width(), available.x(), available.width()),
                        placed(frame.y(), size.height(), available.y(), available.height())),
                 size);
}

void ScreenFit::fit(QWidget *window)
{
    const QRect inner = window->geometry();
    QMargins margins;
    QRect frame;
    if (window->isVisible()) {
        frame = window->frameGeometry();
        margins = QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    } else {
        margins = QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
        frame = QRect(window->pos(), inner.size().grownBy(margins));
    }
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect target = fitted(frame, margins, window->minimumSize(), screen->availableGeometry());
    if (target == frame)
        return;
    // resize takes the size without the frame, but move takes the frame's corner, so the margins
    // come off the size only.
    window->resize(target.size().shrunkBy(margins));
    window->move(target.topLeft());
}

void ScreenFit::fitNowAndWhenShown(QWidget *window)
{
    fit(window);
    new RefitOnShow(window);
}
