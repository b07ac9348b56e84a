#pragma once

#include "timeseriesdata.h"

#include <QString>

class DataManager;

namespace h5 {
class Group;
}

// Reads the channels listed in one channel group of a saved session and registers them with the
// data manager. Channels flagged as on the index time share the index-time column itself.
class ChannelGroupReader
{
public:
    ChannelGroupReader(DataManager *data, TimeSeriesData::ColumnPtr indexTime);

    // Throws h5::Exception on a missing or misshapen object.
    void read(const h5::Group &group, TimeSeriesData::TimeSeriesType type, const QString &names) const;

private:
    TimeSeriesData::ColumnPtr readColumn(const h5::Group &group, const QString &name) const;
    bool usesIndexTime(const h5::Group &group, const QString &name) const;
    void setProperties(TimeSeriesData *channel, const h5::Group &group, const QString &name) const;

    DataManager *m_data;
    TimeSeriesData::ColumnPtr m_indexTime;
};
