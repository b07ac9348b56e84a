#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>

class DataManager;
class LaserLogSample;
class MireloSampleMetaData;
class Selection;

// What an export says of a selection besides its results: the name it goes by (its own name, else its
// data file and ablation number) and the laser-log records of the spots it covers.
class SelectionDescription
{
public:
    explicit SelectionDescription(const DataManager &data);

    QString label(const QSharedPointer<Selection> &selection) const;
    // The laser-log samples whose time span overlaps the selection's, in time order.
    QList<QSharedPointer<LaserLogSample>> spots(const QSharedPointer<Selection> &selection) const;

private:
    QList<QSharedPointer<MireloSampleMetaData>> m_samples;
    QList<QSharedPointer<LaserLogSample>> m_spots;
};
