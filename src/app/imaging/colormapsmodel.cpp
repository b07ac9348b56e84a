/*
 * Serves a list of colour maps to Qt views and lets callers edit it. The constructor fills the
 * list once from the settings; after that, reads pick one aspect of a record by role, and edits
 * change the record in place and then notify the views. The gradient is not stored but built from
 * stops and colour interpolation on each request, so writing any of the three changes what the
 * others return.
 */
#include "colormapsmodel.h"

#include "imagingsettings.h"

ColorMapsModel::ColorMapsModel(QObject *parent) : QAbstractListModel(parent)
{
    ColorMap::registerMetaTypes();
    const QVariant stored = Settings::instance()->value(QStringLiteral("Imaging/CustomColorMapsList"));
    // A missing or unconvertible setting leaves the list empty.
    if (stored.canConvert<ColorMapsList>())
        m_colorMaps = stored.value<ColorMapsList>();
}

ColorMapsModel::~ColorMapsModel() = default;

int ColorMapsModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return m_colorMaps.size();
}

// Control points and the point interpolation mode do not enter the gradient.
QCPColorGradient ColorMapsModel::gradientOf(const ColorMap &map)
{
    QCPColorGradient gradient;
    gradient.setColorStops(map.stops);
    gradient.setColorInterpolation(map.ci);
    return gradient;
}

QVariant ColorMapsModel::data(const QModelIndex &index, int role) const
{
    if (!validRow(index.row()))
        return {};
    const ColorMap &map = m_colorMaps.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return map.name;
    case GradientRole:
        return QVariant::fromValue(gradientOf(map));
    case StopsRole:
        return QVariant::fromValue(map.stops);
    case ColorsRole:
        // QMap yields its values by ascending key, so the colours come in order of position,
        // without the positions themselves.
        return QVariant::fromValue(QList<QColor>(map.stops.values()));
    case ControlPointsRole:
        return QVariant::fromValue(map.controlPoints);
    case PointInterpolationRole:
        return QVariant::fromValue(map.pi);
    case ColorInterpolationRole:
        return QVariant::fromValue(map.ci);
    case ColorMapRole:
        return QVariant::fromValue(map);
    default:
        return {};
    }
}

namespace {

template <typename E> E enumOf(const QVariant &value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? E(number) : E(0);
}

} // namespace

bool ColorMapsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!validRow(index.row()))
        return false;
    ColorMap &map = m_colorMaps[index.row()];
    switch (role) {
    case GradientRole: {
        const QCPColorGradient gradient = value.value<QCPColorGradient>();
        // Only stops and colour interpolation are taken over; other properties of the gradient,
        // such as its level count, are dropped.
        map.stops = gradient.colorStops();
        map.ci = gradient.colorInterpolation();
        break;
    }
    case StopsRole:
        map.stops = value.value<QMap<double, QColor>>();
        break;
    case ControlPointsRole:
        map.controlPoints = value.value<QVector<QPointF>>();
        break;
    case PointInterpolationRole:
        map.pi = enumOf<PointInterpolationMode>(value);
        break;
    case ColorInterpolationRole:
        map.ci = enumOf<QCPColorGradient::ColorInterpolation>(value);
        break;
    // Names are refused here and go through setColorMapName. Qt::EditRole, the default argument,
    // is refused too.
    default:
        return false;
    }
    // An empty role list tells views that any role may have changed, which is needed because one
    // field feeds several roles.
    Q_EMIT dataChanged(index, index, {});
    return true;
}

void ColorMapsModel::addColorMap(const QString &name)
{
    const int row = m_colorMaps.size();
    // The views must hear of the new row before the list grows. With three maps the new one
    // becomes row 3.
    beginInsertRows(QModelIndex(), row, row);
    ColorMap map;
    map.name = name;
    // A new map starts as a ramp from black through mid grey to white.
    map.stops = {{0.0, QColor(0, 0, 0)}, {0.5, QColor(127, 127, 127)}, {1.0, QColor(255, 255, 255)}};
    m_colorMaps.append(map);
    endInsertRows();
}

void ColorMapsModel::removeColorMap(int row)
{
    // The check comes first because beginRemoveRows requires an existing row.
    if (!validRow(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_colorMaps.removeAt(row);
    endRemoveRows();
}

void ColorMapsModel::setColorMapName(int row, const QString &name)
{
    if (!validRow(row))
        return;
    m_colorMaps[row].name = name;
    const QModelIndex changed = index(row, 0);
    Q_EMIT dataChanged(changed, changed, {});
}
