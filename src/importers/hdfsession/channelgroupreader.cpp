/*
 * Reads the channels named in a group's list and registers them as time series with the data
 * manager. The file is read on the calling thread, while a worker scans each finished column for
 * its bounds. read() holds one channel pending: once the next is read, finish() waits for the
 * pending one's scan, registers it and then sets its properties.
 */
#include "channelgroupreader.h"

#include "async/handover.h"
#include "h5/h5file.h"
#include "sessionlayout.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <optional>

namespace {

// Text that does not parse as a JSON object yields an empty object, so the channel simply gets no
// properties.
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

TimeSeriesData::ColumnPtr ChannelGroupReader::readColumn(const h5::DataSet &dataSet)
{
    const std::vector<std::uint64_t> dims = dataSet.dimensions();
    // A scalar dataset has no dimensions and is refused here too, so dims.front() below is valid.
    if (dims.size() != 1)
        throw h5::Exception(QStringLiteral("dataset \"%1\": expected one dimension, found %2")
                                .arg(dataSet.name())
                                .arg(dims.size())
                                .toStdString());
    // Allocated only for data the file stores; filled whole by the read, whose size check comes first.
    dataSet.requireStoredData();
    auto column = TimeSeriesData::ColumnPtr::create(arma::uword(dims.front()), arma::fill::none);
    dataSet.readDoubles(column->memptr(), dims.front());
    return column;
}

TimeSeriesData::ColumnPtr ChannelGroupReader::readColumn(const h5::DataSet &dataSet, ColumnBounds &bounds)
{
    const TimeSeriesData::ColumnPtr column = readColumn(dataSet);
    // Reached only after a complete read, so a failed one leaves the caller's bounds untouched.
    bounds.add(column->memptr(), column->n_elem);
    return column;
}

// A missing or unreadable attribute counts as "no", which sends readChannel() to the channel's own
// time column.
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

ChannelGroupReader::PendingChannel ChannelGroupReader::readChannel(const h5::Group &group, const QString &name) const
{
    PendingChannel channel;
    channel.name = name;
    channel.dataSet = group.getDataSet(name);
    channel.data = readColumn(channel.dataSet);
    if (usesIndexTime(channel.dataSet)) {
        // Values and times pair up by position, so 1000 values on an index time of 999 are
        // refused.
        if (m_indexTime->n_elem != channel.data->n_elem)
            throw h5::Exception(QStringLiteral("dataset \"%1\": %2 values on an index time of %3")
                                    .arg(name)
                                    .arg(channel.data->n_elem)
                                    .arg(m_indexTime->n_elem)
                                    .toStdString());
    } else {
        const h5::DataSet timeSet = group.getDataSet(name + SessionLayout::timeSuffix());
        timeSet.requireStoredData();
        // Sized by the values, not by the time dataset: readDoubles() accepts only exactly that
        // many numbers, so a time column of another length throws.
        channel.time = TimeSeriesData::ColumnPtr::create(channel.data->n_elem, arma::fill::none);
        timeSet.readDoubles(channel.time->memptr(), channel.data->n_elem);
    }
    async::handOver(channel.data.data());
    // The lambda holds its own shared pointers, so the columns outlive the scan even if the
    // pending channel is dropped. The worker calls takeOver() before touching the values, matching
    // handOver() above.
    channel.bounds = QtConcurrent::run([data = channel.data, time = channel.time] {
        async::takeOver(data.data());
        ScannedBounds bounds;
        bounds.data.add(data->memptr(), data->n_elem);
        // Null for a channel on the index time, whose bounds are already known.
        if (time)
            bounds.time.add(time->memptr(), time->n_elem);
        return bounds;
    });
    return channel;
}

void ChannelGroupReader::finish(PendingChannel &pending, TimeSeriesData::TimeSeriesType type) const
{
    // Blocks until the worker has finished scanning.
    const ScannedBounds bounds = pending.bounds.result();
    const QString name = SessionLayout::channelName(pending.name);
    const QSharedPointer<TimeSeriesData> channel =
        pending.time ? TimeSeriesData::fromScanned(name, type, pending.time, bounds.time, pending.data, bounds.data)
                     : TimeSeriesData::fromScanned(name, type, m_indexTime, m_indexBounds, pending.data, bounds.data);
    // Registration comes before the properties, so a channel whose properties cannot be read is
    // already registered when the exception leaves.
    m_data->registerTimeSeries(type, channel, true);
    setProperties(channel.data(), pending.dataSet);
}

void ChannelGroupReader::read(const h5::Group &group, TimeSeriesData::TimeSeriesType type, const QString &names) const
{
    // Splitting an empty text with KeepEmptyParts would give one empty name, which would then be
    // looked up as a dataset.
    if (names.isEmpty())
        return;
    const QStringList stored = names.split(SessionLayout::nameSeparator(), Qt::KeepEmptyParts);
    // Each channel's bounds are taken on a worker while the next channel is read; channels are
    // registered in list order.
    std::optional<PendingChannel> pending;
    for (const QString &name : stored) {
        if (name == SessionLayout::totalBeam())
            continue;
        std::optional<PendingChannel> next;
        try {
            next = readChannel(group, name);
        } catch (...) {
            // The channel before the failing one was read completely, so it is still registered.
            // With A, B, C and a failure in B, A is finished, the error goes on to the caller and
            // C is never read.
            if (pending)
                finish(*pending, type);
            throw;
        }
        if (pending)
            finish(*pending, type);
        pending = std::move(next);
    }
    // The loop finishes a channel only after reading a later one, so the last is still pending
    // here.
    if (pending)
        finish(*pending, type);
}
