/*
 * Turns an XML file into a flat table whose values are themselves small tables of texts. The root
 * element decides the path: a method file goes element by element through readIcpmsElement(), a
 * sample file field by field through readField(). These methods share the stream reader through
 * m_xml and add to m_results. Each child element has to be consumed whole, by reading its text or
 * skipping it, because readNextStartElement() continues from wherever the reader stands. A parse
 * error ends the loops, and the entries finished before it remain.
 */
#include "agilentxmlreader.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

namespace {

const QString s_elementId = QStringLiteral("Element ID");
const QString s_mz = QStringLiteral("Element m/z");
const QString s_detectorMode = QStringLiteral("Element detector mode");
const QString s_dwellTime = QStringLiteral("Element dwell time (s)");
const QString s_symbol = QStringLiteral("Element symbol");
const QString s_preShift = QStringLiteral("Pre-shift mass");
const QString s_postShift = QStringLiteral("Post-shift mass");

// The text of a key, added empty when the map lacks it.
QString textOf(QHash<QString, QVariant> &map, const QString &key)
{
    auto it = map.find(key);
    // The lookup also writes: afterwards the key exists in the map, so a stored element carries it
    // even when the file had no such child.
    if (it == map.end())
        it = map.insert(key, QString());
    return it->toString();
}

} // namespace

AgilentXmlReader::AgilentXmlReader(QObject *parent, const QString &fileName) : QObject(parent), m_fileName(fileName) {}

AgilentXmlReader::~AgilentXmlReader() = default;

QHash<QString, QVariant> *AgilentXmlReader::read()
{
    if (!QFile::exists(m_fileName)) {
        qDebug().noquote() << QStringLiteral("File %1 does not exist.\n").arg(m_fileName);
        return &m_results;
    }
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("Failed to open file %1.\n").arg(m_fileName);
        return &m_results;
    }

    QXmlStreamReader xml(&file);
    // The stream reader lives on this stack frame, so m_xml is usable only during this call and is
    // reset before returning.
    m_xml = &xml;
    if (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("AcquisitionDataSet"))
            readAcquisitionDataSet();
        else if (xml.name() == QLatin1String("SampleInfo"))
            readSampleInfo();
        else
            xml.skipCurrentElement();
    }
    m_xml = nullptr;
    return &m_results;
}

void AgilentXmlReader::readAcquisitionDataSet()
{
    while (m_xml->readNextStartElement()) {
        if (m_xml->name() == QLatin1String("IcpmsElement"))
            readIcpmsElement();
        else
            m_xml->skipCurrentElement();
    }
}

// Collects the children of one measured element and files them under a label made of symbol and
// mass. With a mass shift the mass before the shift is used, since that is the one naming the
// isotope.
void AgilentXmlReader::readIcpmsElement()
{
    QHash<QString, QVariant> element;
    // Set once a SelectedMZ child is seen; it decides which mass goes into the label.
    bool shifted = false;
    while (m_xml->readNextStartElement()) {
        const auto name = m_xml->name();
        const QString *key = nullptr;
        if (name == QLatin1String("ElementID"))
            key = &s_elementId;
        else if (name == QLatin1String("MZ"))
            key = &s_mz;
        else if (name == QLatin1String("DetectorMode"))
            key = &s_detectorMode;
        else if (name == QLatin1String("IntegrationTime"))
            key = &s_dwellTime;
        else if (name == QLatin1String("ElementName"))
            key = &s_symbol;

        if (key) {
            element.insert(*key, m_xml->readElementText(QXmlStreamReader::SkipChildElements));
        } else if (name == QLatin1String("SelectedMZ")) {
            // The m/z read so far is the mass after the shift; this one is the mass before it.
            element.insert(s_postShift, textOf(element, s_mz));
            // With MZ 48 followed by SelectedMZ 32, the entry gets post-shift mass 48 and
            // pre-shift mass 32. MZ has to come first, or the post-shift mass would be empty.
            element.insert(s_preShift, m_xml->readElementText(QXmlStreamReader::SkipChildElements));
            shifted = true;
        } else {
            m_xml->skipCurrentElement();
        }
    }
    // An element cut short by a parse error is dropped, not stored with half its values.
    if (m_xml->hasError())
        return;

    const QString symbol = textOf(element, s_symbol);
    const QString label = symbol + textOf(element, shifted ? s_preShift : s_mz);
    if (!m_results.contains(label)) {
        m_results.insert(label, element);
        return;
    }
    // The first label is taken, so the post-shift mass is tried. With S32 present, a second S
    // shifted from 32 to 50 becomes S50; if that is taken too, both masses are joined as S32_50.
    const QString secondLabel = symbol + textOf(element, s_postShift);
    if (!m_results.contains(secondLabel)) {
        m_results.insert(secondLabel, element);
        return;
    }
    const QString thirdLabel =
        symbol + element.value(s_preShift).toString() + QLatin1Char('_') + element.value(s_postShift).toString();
    m_results.insert(thirdLabel, element);
}

void AgilentXmlReader::readSampleInfo()
{
    while (m_xml->readNextStartElement()) {
        if (m_xml->name() == QLatin1String("Version"))
            m_results.insert(QStringLiteral("Sample Info XML Version"),
                             m_xml->readElementText(QXmlStreamReader::SkipChildElements));
        else if (m_xml->name() == QLatin1String("Field"))
            readField();
        else
            m_xml->skipCurrentElement();
    }
}

void AgilentXmlReader::readField()
{
    QHash<QString, QVariant> field;
    while (m_xml->readNextStartElement()) {
        // The name is copied before the text is read, because reading moves the stream on and
        // name() would then refer to something else.
        const QString name = m_xml->name().toString();
        field.insert(name, m_xml->readElementText(QXmlStreamReader::SkipChildElements));
    }
    if (m_xml->hasError())
        return;
    // The whole field is stored under the text of its Name child, so a later field with the same
    // name replaces the earlier one.
    m_results.insert(field.value(QStringLiteral("Name")).toString(), field);
}
