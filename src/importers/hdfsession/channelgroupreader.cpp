#include "channelgroupreader.h"

#include "datamanager.h"
#include "h5/h5file.h"
#include "sessionlayout.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject parseObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

ChannelGroupReader::ChannelGroupReader(DataManager *data, TimeSeriesData::ColumnPtr indexTime,
                                       const ColumnBounds &indexBounds)
    : m_data(data), m_indexTime(std::move(indexTime)), m_indexBounds(indexBounds)
{
}

TimeSeriesData::ColumnPtr ChannelGroupReader::readColumn(const h5::DataSet &dataSet, ColumnBounds &bounds)
{
    const std::vector<std::uint64_t> dims = dataSet.dimensions();
    if (dims.size() != 1)
        throw h5::Exception(QStringLiteral("dataset \"%1\": expected one dimension, found %2")
                                .arg(dataSet.name())
                                .arg(dims.size())
                                .toStdString());
    // Filled whole by the read, whose size check comes first; each block's bounds are taken while it
    // is still in cache.
    auto column = TimeSeriesData::ColumnPtr::create(arma::uword(dims.front()), arma::fill::none);
    dataSet.readDoubles(column->memptr(), dims.front(),
                        [&bounds](const double *block, std::uint64_t count) { bounds.add(block, count); });
    return column;
}

bool ChannelGroupReader::usesIndexTime(const h5::DataSet &dataSet)
{
    try {
        return dataSet.getAttribute(SessionLayout::usesIndexTime()).readInt() != 0;
    } catch (const std::exception &error) {
        qDebug().noquote() << error.what();
        qDebug().noquote() << "Warning: Couldn't read whether channel uses index time.";
    }
    return false;
}

void ChannelGroupReader::setProperties(TimeSeriesData *channel, const h5::DataSet &dataSet)
{
    const QString text = dataSet.getAttribute(SessionLayout::properties()).readString();
    const QVariantMap properties = parseObject(text).toVariantMap();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        channel->setProperty(it.key().toLocal8Bit().constData(), it.value());
}

void ChannelGroupReader::read(const h5::Group &group, TimeSeriesData::TimeSeriesType type, const QString &names) const
{
    if (names.isEmpty())
        return;
    const QStringList stored = names.split(SessionLayout::nameSeparator(), Qt::KeepEmptyParts);
    for (const QString &name : stored) {
        if (name == SessionLayout::totalBeam())
            continue;
        const h5::DataSet dataSet = group.getDataSet(name);
        ColumnBounds dataBounds(ColumnBounds::DataValues);
        const TimeSeriesData::ColumnPtr data = readColumn(dataSet, dataBounds);
        QSharedPointer<TimeSeriesData> channel;
        if (usesIndexTime(dataSet)) {
            if (m_indexTime->n_elem != data->n_elem)
                throw h5::Exception(QStringLiteral("dataset \"%1\": %2 values on an index time of %3")
                                        .arg(name)
                                        .arg(data->n_elem)
                                        .arg(m_indexTime->n_elem)
                                        .toStdString());
            channel = TimeSeriesData::fromScanned(SessionLayout::channelName(name), type, m_indexTime, m_indexBounds,
                                                  data, dataBounds);
        } else {
            const h5::DataSet timeSet = group.getDataSet(name + SessionLayout::timeSuffix());
            ColumnBounds timeBounds(ColumnBounds::TimeValues);
            const auto time = TimeSeriesData::ColumnPtr::create(data->n_elem, arma::fill::none);
            timeSet.readDoubles(time->memptr(), data->n_elem, [&timeBounds](const double *block, std::uint64_t count) {
                timeBounds.add(block, count);
            });
            channel =
                TimeSeriesData::fromScanned(SessionLayout::channelName(name), type, time, timeBounds, data, dataBounds);
        }
        m_data->registerTimeSeries(type, channel, true);
        setProperties(channel.data(), dataSet);
    }
}
