#pragma once

#include <QAbstractTableModel>
#include <QVariantMap>

// Per-channel levels of the secondary check: channel name to four texts (accuracy warning and alarm,
// variation warning and alarm). The last row adds an entry; column 5 of an entry removes it.
class QAQCSecondaryExceptionsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit QAQCSecondaryExceptionsTableModel(QObject *parent = nullptr);
    ~QAQCSecondaryExceptionsTableModel() override;

    void setExceptions(const QVariantMap &exceptions);
    QVariantMap exceptions() const { return m_exceptions; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool addException(int row, const QModelIndex &parent);
    bool removeException(int row, const QModelIndex &parent);

private:
    QVariantMap m_exceptions;
};
