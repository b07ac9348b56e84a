#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

class QXmlStreamReader;

// Reads an acquisition-method or sample-info XML file of an Agilent run into one table of texts:
// method files give one entry per measured element, sample files one entry per named field.
class AgilentXmlReader : public QObject
{
    Q_OBJECT

public:
    AgilentXmlReader(QObject *parent, const QString &fileName);
    ~AgilentXmlReader() override;

    // Parses the file and gives the table, which the reader owns; unchanged when the file is missing
    // or cannot be opened.
    QHash<QString, QVariant> *read();

private:
    void readAcquisitionDataSet();
    void readIcpmsElement();
    void readSampleInfo();
    void readField();

    QXmlStreamReader *m_xml = nullptr;
    QString m_fileName;
    QHash<QString, QVariant> m_results;
};
