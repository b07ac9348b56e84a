#pragma once

#include "mireloarray.h"

#include <qcustomplot.h>

#include <QColor>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QVector>

// How a colour map's control points are joined; no member is named yet.
enum class PointInterpolationMode : qint32 {};

// A user colour map: named colour stops, control points and two interpolation modes.
struct ColorMap
{
    QString name;
    QMap<double, QColor> stops;
    QVector<QPointF> controlPoints;
    PointInterpolationMode pi = PointInterpolationMode(0);
    QCPColorGradient::ColorInterpolation ci = QCPColorGradient::ciRGB;

    // The map's colours at the positions; no sampling rule is defined, so none.
    QVector<QColor> colorsAt(const arma::vec &positions) const;

    // Registers the colour-map types and their containers; idempotent.
    static void registerMetaTypes();
};

using ColorMapsList = QList<ColorMap>;

// One string-keyed variant map of five entries.
QDataStream &operator<<(QDataStream &out, const ColorMap &map);
QDataStream &operator>>(QDataStream &in, ColorMap &map);
// A signed 32-bit count, then the records; reading appends to the list.
QDataStream &operator<<(QDataStream &out, const ColorMapsList &list);
QDataStream &operator>>(QDataStream &in, ColorMapsList &list);

Q_DECLARE_METATYPE(ColorMap)
Q_DECLARE_METATYPE(PointInterpolationMode)
