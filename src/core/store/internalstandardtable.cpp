/*
 * Parses a delimited table into one map of numbers for each sample and looks the maps up by
 * simplified name. read() first notes the field position of each known symbol in the header, then
 * picks the numbers of the later lines by these positions.
 */
#include "store/internalstandardtable.h"

void InternalStandardTable::read(QIODevice &device, QChar separator, const QStringList &elementSymbols)
{
    m_elements.clear();
    m_positions.clear();
    m_sampleNames.clear();
    m_skipped.clear();
    m_values.clear();
    if (device.atEnd())
        return;
    const QStringList header = QString::fromUtf8(device.readLine()).split(separator);
    // Field 0 heads the sample-name column, so the search for symbols starts at 1.
    for (int i = 1; i < header.size(); ++i) {
        const QString symbol = header.at(i).simplified();
        if (elementSymbols.contains(symbol)) {
            m_elements.append(symbol);
            m_positions.append(i);
        } else {
            m_skipped.append(header.at(i));
        }
    }
    while (!device.atEnd()) {
        const QStringList fields = QString::fromUtf8(device.readLine()).split(separator);
        const QString name = fields.at(0);
        m_sampleNames.append(name);
        QMap<QString, double> &values = m_values[name.simplified()];
        // When a sample name comes twice, the values of its last line replace the earlier ones.
        values.clear();
        for (int c = 0; c < m_elements.size(); ++c)
            if (m_positions.at(c) < fields.size())
                values.insert(m_elements.at(c), fields.at(m_positions.at(c)).simplified().toDouble());
    }
}

QMap<QString, double> InternalStandardTable::values(const QString &sampleName) const
{
    const QMap<QString, double> found = m_values.value(sampleName.simplified());
    QMap<QString, double> result;
    for (const QString &element : m_elements)
        result.insert(element, found.value(element, 0.0));
    return result;
}
