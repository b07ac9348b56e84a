/*
 * Streams colour maps and lists of them to and from a QDataStream, and registers the types
 * involved with Qt's meta-type system. A record travels as a QVariantMap, so its stops and control
 * points are wrapped in variants that can only be streamed once their stream operators are
 * registered. Both record operators therefore register first. The list operators add a count and
 * leave each record to the record operators.
 */
#include "colormap.h"

#include <QVariantMap>

QVector<QColor> ColorMap::colorsAt(const arma::vec &positions) const
{
    Q_UNUSED(positions)
    return {};
}

void ColorMap::registerMetaTypes()
{
    // The initialiser of a function-local static runs once, even when several threads arrive
    // together, so later calls cost only a check.
    static const bool registered = [] {
        qRegisterMetaType<ColorMap>("ColorMap");
        qRegisterMetaType<ColorMapsList>("ColorMapsList");
        qRegisterMetaType<PointInterpolationMode>("PointInterpolationMode");
        qRegisterMetaType<QCPColorGradient::ColorInterpolation>("QCPColorGradient::ColorInterpolation");
        qRegisterMetaType<QMap<double, QColor>>("QMap<double,QColor>");
        qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
        qRegisterMetaType<QList<QColor>>("QList<QColor>");
        // The containers inside a record's variant map; the records themselves stay unknown to the
        // settings, which therefore read no colour maps.
        qRegisterMetaTypeStreamOperators<QMap<double, QColor>>("QMap<double,QColor>");
        qRegisterMetaTypeStreamOperators<QVector<QPointF>>("QVector<QPointF>");
        return true;
    }();
    Q_UNUSED(registered)
}

namespace {

// The int of a variant holding an int or an enumeration; fallback when it holds neither.
int intOf(const QVariant &value, int fallback)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : fallback;
}

} // namespace

QDataStream &operator<<(QDataStream &out, const ColorMap &map)
{
    ColorMap::registerMetaTypes();
    QVariantMap fields;
    fields.insert(QStringLiteral("name"), map.name);
    fields.insert(QStringLiteral("stops"), QVariant::fromValue(map.stops));
    fields.insert(QStringLiteral("controlPoints"), QVariant::fromValue(map.controlPoints));
    // Both modes are written as plain ints, because the enumerations are registered without stream
    // operators.
    fields.insert(QStringLiteral("pi"), int(map.pi));
    fields.insert(QStringLiteral("ci"), int(map.ci));
    // QMap streams its pairs from the greatest key down.
    return out << fields;
}

QDataStream &operator>>(QDataStream &in, ColorMap &map)
{
    ColorMap::registerMetaTypes();
    QVariantMap fields;
    in >> fields;
    // Reading into a fresh record keeps old values of map from surviving where a key is absent: a
    // missing "stops" gives an empty map, a missing "pi" gives 0.
    ColorMap read;
    read.name = fields.value(QStringLiteral("name")).toString();
    read.stops = fields.value(QStringLiteral("stops")).value<QMap<double, QColor>>();
    read.controlPoints = fields.value(QStringLiteral("controlPoints")).value<QVector<QPointF>>();
    read.pi = PointInterpolationMode(intOf(fields.value(QStringLiteral("pi")), 0));
    read.ci = QCPColorGradient::ColorInterpolation(intOf(fields.value(QStringLiteral("ci")), 0));
    map = read;
    return in;
}

QDataStream &operator<<(QDataStream &out, const ColorMapsList &list)
{
    out << qint32(list.size());
    for (const ColorMap &map : list)
        out << map;
    return out;
}

QDataStream &operator>>(QDataStream &in, ColorMapsList &list)
{
    qint32 count = 0;
    in >> count;
    // The status test ends the loop at the first failed record: a count of 3 followed by data for
    // two records appends two. A zero or negative count appends none.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        ColorMap map;
        in >> map;
        if (in.status() == QDataStream::Ok)
            list.append(map);
    }
    return in;
}
