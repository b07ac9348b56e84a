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

ChannelGroupReader::ChannelGroupReader(DataManager *data, TimeSeriesData::ColumnPtr indexTime)
    : m_data(data), m_indexTime(std::move(indexTime))
{
}

TimeSeriesData::ColumnPtr ChannelGroupReader::readColumn(const h5::DataSet &dataSet)
{
    const std::vector<std::uint64_t> dims = dataSet.dimensions();
    if (dims.size() != 1)
        throw h5::Exception(QStringLiteral("dataset \"%1\": expected one dimension, found %2")
                                .arg(dataSet.name())
                                .arg(dims.size())
                                .toStdString());
    // Filled whole by the read, whose size check comes first.
    auto column = TimeSeriesData::ColumnPtr::create(arma::uword(dims.front()), arma::fill::none);
    dataSet.readDoubles(column->memptr(), dims.front());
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
    // The first channel on the index time takes its bounds; the others reuse them.
    QSharedPointer<TimeSeriesData> onIndex;
    for (const QString &name : stored) {
        if (name == SessionLayout::totalBeam())
            continue;
        const h5::DataSet dataSet = group.getDataSet(name);
        const TimeSeriesData::ColumnPtr data = readColumn(dataSet);
        TimeSeriesData::ColumnPtr time;
        const bool indexTime = usesIndexTime(dataSet);
        if (indexTime) {
            if (m_indexTime->n_elem != data->n_elem)
                throw h5::Exception(QStringLiteral("dataset \"%1\": %2 values on an index time of %3")
                                        .arg(name)
                                        .arg(data->n_elem)
                                        .arg(m_indexTime->n_elem)
                                        .toStdString());
            time = m_indexTime;
        } else {
            const QString timeName = name + SessionLayout::timeSuffix();
            const h5::DataSet timeSet = group.getDataSet(timeName);
            time = TimeSeriesData::ColumnPtr::create(data->n_elem, arma::fill::none);
            timeSet.readDoubles(time->memptr(), data->n_elem);
        }
        QSharedPointer<TimeSeriesData> channel;
        if (indexTime && onIndex) {
            channel = TimeSeriesData::onTimeOf(*onIndex, SessionLayout::channelName(name), type, data);
        } else {
            channel = QSharedPointer<TimeSeriesData>::create(SessionLayout::channelName(name), type, time, data);
            if (indexTime)
                onIndex = channel;
        }
        m_data->registerTimeSeries(type, channel, true);
        setProperties(channel.data(), dataSet);
    }
}
