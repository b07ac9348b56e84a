#pragma once

#include "mirelocore.h"

#include <QIODevice>
#include <QMap>
#include <QString>
#include <QStringList>

// A table of internal-standard values: a header of element symbols, then one line per sample name.
// Lines are split at every separator (no quoting); values are read as numbers, 0 when they are none.
class MIRELO_CORE_EXPORT InternalStandardTable
{
public:
    // Reads the header and every further line of the device; columns that are no element symbol
    // are skipped and listed in skippedColumns().
    void read(QIODevice &device, QChar separator, const QStringList &elementSymbols);

    // Element columns in header order.
    const QStringList &elements() const { return m_elements; }
    // Sample names as read (line breaks and white space kept), in file order, duplicates included.
    const QStringList &sampleNames() const { return m_sampleNames; }
    // Header fields that are no element symbol, as read.
    const QStringList &skippedColumns() const { return m_skipped; }
    // The values of a sample (name simplified), every element column present; 0 where its line had none.
    QMap<QString, double> values(const QString &sampleName) const;

private:
    QStringList m_elements;
    QList<int> m_positions;
    QStringList m_sampleNames;
    QStringList m_skipped;
    QMap<QString, QMap<QString, double>> m_values;
};
