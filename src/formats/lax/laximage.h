// One stitched sample map of a laser experiment archive with its corner points.
#pragma once

#include <QMetaType>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

struct LAXImage
{
    QString name;
    QPixmap pixmap;
    QPointF point1;
    QPointF point2;
    QPointF point3;
    QPointF point4;
    QRectF boundingRect;
};

Q_DECLARE_METATYPE(LAXImage)
