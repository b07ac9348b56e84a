/*
 * A read-only table model in which a cell comes from a function applied to a record: the column
 * picks the function from m_columns, the row picks the record. The sample types are a bit mask
 * that crosses the interface as a plain int.
 */
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QSharedPointer>

#include <functional>

class SampleMetaData;

// The sample records of the session's data files and laser logs, one row each, read from the data
// manager on every call.
class SamplesMetadataModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum SampleType { Data = 1, Log = 2 };
    Q_DECLARE_FLAGS(SampleTypes, SampleType)
    Q_FLAG(SampleTypes)

    explicit SamplesMetadataModel(QObject *parent = nullptr);
    ~SamplesMetadataModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QSharedPointer<SampleMetaData> sampleAt(int row) const;
    void setSampleTypes(int types);
    int sampleTypes() const { return int(m_sampleTypes); }

private:
    using Column = QPair<QString, std::function<QVariant(const QSharedPointer<SampleMetaData> &)>>;
    // The function takes the record and returns a QVariant, so nothing about a sample has to be
    // stored here.
    QList<Column> m_columns;
    // Both bits are set at first, 1 | 2 = 3, which sampleTypes() returns until other types are
    // set.
    SampleTypes m_sampleTypes = SampleTypes(Data | Log);
};
