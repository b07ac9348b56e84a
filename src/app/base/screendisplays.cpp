/*
 * Reads the size, resolution, depth and refresh rate of each screen from Qt and hands the function
 * that does so to the system summary as a callback.
 */
#include "base/screendisplays.h"

#include <QGuiApplication>
#include <QScreen>

QVector<SystemInformation::Display> ScreenDisplays::probe()
{
    QVector<SystemInformation::Display> displays;
    // The screen list needs a GUI application; with a plain core application, or none, the result
    // is empty.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return displays;
    for (const QScreen *screen : QGuiApplication::screens()) {
        SystemInformation::Display d;
        const QSize size = screen->size();
        const qreal ratio = screen->devicePixelRatio();
        // Qt gives the size in device-independent pixels: a width of 1280 at ratio 1.5 is stored
        // as 1920.
        d.width = quint32(qMax(0, qRound(size.width() * ratio)));
        d.height = quint32(qMax(0, qRound(size.height() * ratio)));
        d.dpi = quint32(qMax(0, qRound(screen->logicalDotsPerInch())));
        d.depth = quint32(qMax(0, screen->depth()));
        d.refreshRate = screen->refreshRate();
        displays.append(d);
    }
    return displays;
}

void ScreenDisplays::install()
{
    SystemInformation::setDisplayProbe(&ScreenDisplays::probe);
}
