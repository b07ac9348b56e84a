/*
 * Adds the point count, the isotope names and the sample names to the common file record, together
 * with its JSON form. The values sit in plain members without a lock, and the setters emit no
 * signal, so a caller that changes them has to tell listeners itself.
 */
#pragma once

#include "mirelocore.h"
#include "records/mireloimportedfile.h"

#include <QList>
#include <QString>

// Record of one imported mass-spectrometer data file.
class MIRELO_CORE_EXPORT ImportedMassSpecFile : public MireloImportedFile
{
    Q_OBJECT
    Q_PROPERTY(int numberOfDataPoints READ numberOfDataPoints WRITE setNumberOfDataPoints)
    Q_PROPERTY(QList<QString> listOfIsotopes READ listOfIsotopes WRITE setListOfIsotopes)
    Q_PROPERTY(QList<QString> listOfSamples READ listOfSamples WRITE setListOfSamples)

public:
    ImportedMassSpecFile();
    // Both times are seconds since the Unix epoch; the QDateTime overload converts to this form
    // and delegates here.
    ImportedMassSpecFile(double start, double end, QDir path, QDateTime importTime, int numberOfDataPoints,
                         QList<QString> channelNames);
    ImportedMassSpecFile(const QDateTime &start, const QDateTime &end, QDir path, QDateTime importTime,
                         int numberOfDataPoints, QList<QString> channelNames);
    ~ImportedMassSpecFile() override;

    const int &numberOfDataPoints() const { return m_numberOfDataPoints; }
    // The reference points into this record, so it is valid only while the record lives.
    const QList<QString> &listOfIsotopes() const { return m_listOfIsotopes; }
    const QList<QString> &listOfSamples() const { return m_listOfSamples; }
    void setNumberOfDataPoints(const int &count) { m_numberOfDataPoints = count; }
    void setListOfIsotopes(const QList<QString> &names) { m_listOfIsotopes = names; }
    void setListOfSamples(const QList<QString> &names) { m_listOfSamples = names; }
    // Derived from the isotope list, so it follows setListOfIsotopes: three names give 3.
    int numberOfChannels() const { return m_listOfIsotopes.size(); }

    // Neither this nor read is virtual, so both must be called on the concrete type, not through a
    // base pointer.
    void write(QJsonObject &json) const;
    void read(const QJsonObject &json);

private:
    // Held as given; nothing here ties it to the length of either list.
    int m_numberOfDataPoints = 0;
    QList<QString> m_listOfIsotopes;
    QList<QString> m_listOfSamples;
};
