#pragma once

#include "colormap.h"

#include <QAbstractListModel>

// The user's colour maps from the settings, one row each, edited in memory only.
class ColorMapsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        GradientRole = Qt::UserRole,
        StopsRole,
        NameRole,
        ColorsRole,
        ControlPointsRole,
        PointInterpolationRole,
        ColorInterpolationRole,
        ColorMapRole
    };

    explicit ColorMapsModel(QObject *parent = nullptr);
    ~ColorMapsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void addColorMap(const QString &name);
    void removeColorMap(int row);
    void setColorMapName(int row, const QString &name);

    // The gradient of a record: default level count, its stops and its colour interpolation.
    static QCPColorGradient gradientOf(const ColorMap &map);

private:
    bool validRow(int row) const { return row >= 0 && row < m_colorMaps.size(); }

    ColorMapsList m_colorMaps;
};
