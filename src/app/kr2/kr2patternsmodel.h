#pragma once

#include "kr2/kr2pattern.h"

#include <QAbstractTableModel>

// The controller's patterns as a table: name, times, repetition rate, spot size and whether the run
// history knows a data file and a laser log. Read-only and unsorted.
class KR2PatternsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit KR2PatternsModel(QObject *parent = nullptr);
    ~KR2PatternsModel() override;

    void setPatterns(const KR2PatternList &patterns);
    const KR2PatternList &patterns() const { return m_patterns; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Seconds of ablation: shots over repetition rate for imaging patterns, else the dwell time;
    // NaN for an imaging pattern without shot information.
    static double ablationTime(const KR2Pattern &pattern);

private:
    KR2PatternList m_patterns;
};
