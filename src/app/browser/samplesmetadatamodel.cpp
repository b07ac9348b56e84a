/*
 * Presents the session's samples as a flat, read-only table. Rows are not cached: each call reads
 * the current lists from the data manager, the data samples first and the laser log samples after
 * them, as far as m_sampleTypes includes them. rowCount() and sampleAt() must therefore agree on
 * flags and order. A column is a title paired with a function that reads its value from a sample.
 */
#include "browser/samplesmetadatamodel.h"

#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"
#include "records/samplemetadata.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDateTime>

namespace {
int dataSampleCount()
{
    return Session().data()->samplesMetaDataList().size();
}
} // namespace

SamplesMetadataModel::SamplesMetadataModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The static variable makes the registration run once, however many models are created.
    static const int type = qRegisterMetaType<QSharedPointer<SampleMetaData>>("QSharedPointer<SampleMetaData>");
    Q_UNUSED(type)
    m_columns.append(
        {QStringLiteral("Name"), [](const QSharedPointer<SampleMetaData> &s) { return QVariant(s->sampleName()); }});
    m_columns.append({QStringLiteral("Start"),
                      [](const QSharedPointer<SampleMetaData> &s) { return QVariant(s->startDateTime()); }});
    m_columns.append(
        {QStringLiteral("End"), [](const QSharedPointer<SampleMetaData> &s) { return QVariant(s->endDateTime()); }});
    m_columns.append(
        {QStringLiteral("Duration"), [](const QSharedPointer<SampleMetaData> &s) { return QVariant(s->duration()); }});
}

SamplesMetadataModel::~SamplesMetadataModel() = default;

int SamplesMetadataModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    if (parent.isValid())
        return 0;
    int rows = 0;
    if (m_sampleTypes.testFlag(Data))
        rows += dataSampleCount();
    if (m_sampleTypes.testFlag(Log))
        rows += Session().data()->laserLogSamples().size();
    return rows;
}

int SamplesMetadataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QSharedPointer<SampleMetaData> SamplesMetadataModel::sampleAt(int row) const
{
    if (row < 0)
        return {};
    DataManager *data = Session().data();
    if (m_sampleTypes.testFlag(Data)) {
        const auto samples = data->samplesMetaDataList();
        if (row < samples.size())
            return samples.at(row);
        // Turns the row into an index of the log list: with 5 data samples, row 7 is log sample 2.
        // Without the Data flag the row is used unchanged.
        row -= samples.size();
    }
    if (m_sampleTypes.testFlag(Log)) {
        const auto samples = data->laserLogSamples();
        if (row < samples.size())
            return samples.at(row);
    }
    return {};
}

QVariant SamplesMetadataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return QVariant();
    const QSharedPointer<SampleMetaData> sample = sampleAt(index.row());
    // The lists may have shrunk since the view asked for the row count; such a row gives an empty
    // value.
    if (!sample)
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns.at(index.column()).second(sample);
    // Gives the sample object itself, whichever column is asked.
    if (role == Qt::UserRole)
        return QVariant::fromValue(sample);
    return QVariant();
}

QVariant SamplesMetadataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).first;
    return QVariant();
}

void SamplesMetadataModel::setSampleTypes(int types)
{
    // The flags decide which rows exist, so they change only between the two reset calls, and
    // views drop their old indexes.
    beginResetModel();
    m_sampleTypes = SampleTypes(types);
    endResetModel();
}
