#pragma once

#include "channels/timeseriesdata.h"

#include "h5/h5file.h"

#include <QFuture>
#include <QString>

class DataManager;

// Reads the channels listed in one channel group of a saved session and registers them with the
// data manager. Channels flagged as on the index time share the index-time column itself.
class ChannelGroupReader
{
public:
    // `indexBounds` are the time bounds of `indexTime`, taken while it was read.
    ChannelGroupReader(DataManager *data, TimeSeriesData::ColumnPtr indexTime, const ColumnBounds &indexBounds);

    // Reads a one-dimensional column of numbers, taking its bounds on the way (into `bounds`, which
    // starts empty). Throws h5::Exception on another shape.
    static TimeSeriesData::ColumnPtr readColumn(const h5::DataSet &dataSet, ColumnBounds &bounds);

    // Throws h5::Exception on a missing or misshapen object.
    void read(const h5::Group &group, TimeSeriesData::TimeSeriesType type, const QString &names) const;

private:
    struct ScannedBounds
    {
        ColumnBounds data{ColumnBounds::DataValues};
        ColumnBounds time{ColumnBounds::TimeValues};
    };
    // A channel whose columns are read while a worker takes their bounds.
    struct PendingChannel
    {
        QString name;
        h5::DataSet dataSet;
        TimeSeriesData::ColumnPtr data;
        TimeSeriesData::ColumnPtr time; // null on the index time
        QFuture<ScannedBounds> bounds;
    };

    static TimeSeriesData::ColumnPtr readColumn(const h5::DataSet &dataSet);
    PendingChannel readChannel(const h5::Group &group, const QString &name) const;
    void finish(PendingChannel &pending, TimeSeriesData::TimeSeriesType type) const;
    static bool usesIndexTime(const h5::DataSet &dataSet);
    static void setProperties(TimeSeriesData *channel, const h5::DataSet &dataSet);

    DataManager *m_data;
    TimeSeriesData::ColumnPtr m_indexTime;
    ColumnBounds m_indexBounds;
};
