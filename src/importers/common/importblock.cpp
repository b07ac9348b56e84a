/*
 * Holds one sample's time axis and channel columns while an importer fills them, then passes them
 * on. Channels are added first, then allocate() sizes the columns, and keepRows() and
 * closeWithBreakPoint() adjust the end. The result leaves either as signals through announce() or
 * into the store through handOver(), with separate calls for the sample and file records. Time and
 * channel columns are kept at the same length throughout.
 */
#include "importblock.h"

#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "store/datamanager.h"

#include <limits>

void ImportBlock::addChannel(const QString &name)
{
    m_channelNames.append(name);
    // A repeated name is listed again but shares one column, so the name list can be longer than
    // the set of columns.
    if (!m_channels.contains(name))
        m_channels.insert(name, arma::vec());
}

// Sizes only the channels known by now; one added later would keep an empty column.
void ImportBlock::allocate(arma::uword rows)
{
    m_time.zeros(rows);
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it)
        it->zeros(rows);
}

void ImportBlock::keepRows(arma::uword rows)
{
    // Only ever shortens: a larger count would add rows that were never read.
    if (rows >= m_time.n_rows)
        return;
    m_time.resize(rows);
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it)
        it->resize(rows);
}

void ImportBlock::closeWithBreakPoint()
{
    const arma::uword n = m_time.n_rows;
    if (n < 2)
        return;
    // The last row is overwritten, so the caller has to leave a spare one. With times 0, 1, 2 and
    // a spare row, the last time becomes 2.001 and its channels NaN, which separates this block
    // from whatever follows.
    m_time(n - 1) = m_time(n - 2) + 0.001;
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it)
        (*it)(n - 1) = std::numeric_limits<double>::quiet_NaN();
}

void ImportBlock::announce(AbstractImporter *importer, quint64 sizeInBytes, double duration, bool withMasses) const
{
    QHash<QString, QSharedPointer<arma::vec>> data;
    // Receivers get shared copies of the columns, so they do not depend on this block staying
    // alive.
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it)
        data.insert(it.key(), QSharedPointer<arma::vec>::create(it.value()));

    emit importer->sampleNames(QStringList{sampleName});
    emit importer->channelNames(m_channelNames);
    emit importer->sizeInBytes(size_t(sizeInBytes));
    emit importer->startTime(start);
    emit importer->endTime(end);
    emit importer->duration(duration);
    emit importer->data(data);
    emit importer->time(QSharedPointer<arma::vec>::create(m_time));
    if (withMasses)
        emit importer->masses(masses);
}

namespace {

// The list when it covers every channel; otherwise empty, with one warning when it held some.
template <typename T>
QList<T> coveringList(const QList<T> &list, int channels, const QString &what, const QString &fileName,
                      const QString &origin)
{
    // Values are matched to channels by position, so a partial list cannot be assigned: 3 dwell
    // times for 5 channels give an empty list and a warning. A list that was empty from the start
    // passes without one.
    if (list.size() == channels || list.isEmpty())
        return list;
    MiLog().warningWithOrigin(
        QStringLiteral("File \"%1\": not every channel has a %2; none were passed on.").arg(fileName, what), origin);
    return QList<T>();
}

} // namespace

bool ImportBlock::handOver(DataManager *store, const QString &source, const QString &machineName,
                           const QString &fileName, const QString &origin)
{
    QHash<QString, MireloArray *> vectors;
    // The map holds pointers to this block's own columns, so the block must exist and its channels
    // stay unchanged during the call.
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it)
        vectors.insert(it.key(), &it.value());
    // Counts listed names, repeated ones included, so the dwell times and mass pairs need one
    // value for each listed name.
    const int channels = m_channelNames.size();
    return store->addRawDataToInputData(
        source, m_channelNames, vectors, &m_time, start, end, int(m_time.n_rows), machineName,
        coveringList(dwellTimes, channels, QStringLiteral("dwell time"), fileName, origin),
        coveringList(massPairs, channels, QStringLiteral("mass pair"), fileName, origin), collectors);
}

void ImportBlock::appendSampleRecord(DataManager *store, const QString &fileName) const
{
    store->appendSampleToSampleList(
        QSharedPointer<MireloSampleMetaData>::create(sampleName, start, end, QDir(fileName)));
}

// Describes the file from the arguments alone: start and end here hide the block's members of the
// same name, so the range can span several samples.
void ImportBlock::appendFileRecord(DataManager *store, const QString &fileName, const QDateTime &start,
                                   const QDateTime &end, int points, const QStringList &channels,
                                   const QStringList &samples, const QString &machineName)
{
    auto record = QSharedPointer<ImportedMassSpecFile>::create(start, end, QDir(fileName), QDateTime::currentDateTime(),
                                                               points, channels);
    // Samples and machine name are set before the record goes to the store, so it is complete on
    // arrival.
    record->setListOfSamples(samples);
    record->setMachineName(machineName);
    store->appendFileToFileList(record);
}
