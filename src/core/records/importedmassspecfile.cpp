/*
 * Turns a mass-spectrometer file record into a flat JSON object and back. The constructors fix the
 * file type to MassSpec and hand the path, the times and an empty machine name to the base record.
 * Writing and reading depend on the same key names and the same semicolon separator, so a key
 * changed on one side must change on the other. Dynamic properties and the machine name go through
 * helpers of the base class.
 */
#include "records/importedmassspecfile.h"

#include "services/secondsfromjson.h"

ImportedMassSpecFile::ImportedMassSpecFile() = default;

// The sample list starts empty here; setListOfSamples or read fills it later.
ImportedMassSpecFile::ImportedMassSpecFile(double start, double end, QDir path, QDateTime importTime,
                                           int numberOfDataPoints, QList<QString> channelNames)
    : MireloImportedFile(start, end, std::move(path), MassSpec, std::move(importTime), QString()),
      m_numberOfDataPoints(numberOfDataPoints), m_listOfIsotopes(std::move(channelNames))
{
}

ImportedMassSpecFile::ImportedMassSpecFile(const QDateTime &start, const QDateTime &end, QDir path,
                                           QDateTime importTime, int numberOfDataPoints, QList<QString> channelNames)
    : ImportedMassSpecFile(start.toMSecsSinceEpoch() / 1000.0, end.toMSecsSinceEpoch() / 1000.0, std::move(path),
                           std::move(importTime), numberOfDataPoints, std::move(channelNames))
{
}

ImportedMassSpecFile::~ImportedMassSpecFile() = default;

void ImportedMassSpecFile::write(QJsonObject &json) const
{
    // This key carries the path as the record holds it, while "File Path" below carries its
    // absolute form.
    json[QStringLiteral("File Name")] = fileName();
    json[QStringLiteral("File Type")] = QStringLiteral("MassSpec");
    json[QStringLiteral("File Path")] = filePath().absolutePath();
    json[QStringLiteral("Start Time")] = startTimestamp();
    json[QStringLiteral("End Time")] = endTimestamp();
    // The names A and B are saved as "A;B". A name must not hold a semicolon itself, because read
    // splits at each one.
    json[QStringLiteral("Samples List")] = QStringList(m_listOfSamples).join(QLatin1Char(';'));
    json[QStringLiteral("List of Isotopes")] = QStringList(m_listOfIsotopes).join(QLatin1Char(';'));
    json[QStringLiteral("Number of Data Points")] = m_numberOfDataPoints;
    json[QStringLiteral("Import Time")] = double(timeLoaded().toMSecsSinceEpoch());
    json[QStringLiteral("Properties")] = propertiesJson();
    writeMachineName(json);
}

void ImportedMassSpecFile::read(const QJsonObject &json)
{
    setFilePath(QDir(json.value(QStringLiteral("File Name")).toString()));
    setFileType(MassSpec);
    setFilePath(QDir(json.value(QStringLiteral("File Path")).toString()));
    setStartTimestamp(secondsFromJson(json.value(QStringLiteral("Start Time"))));
    setEndTimestamp(secondsFromJson(json.value(QStringLiteral("End Time"))));
    m_listOfSamples = json.value(QStringLiteral("Samples List")).toString().split(QLatin1Char(';'));
    m_listOfIsotopes = json.value(QStringLiteral("List of Isotopes")).toString().split(QLatin1Char(';'));
    // A missing, non-numeric or fractional value gives 0.
    m_numberOfDataPoints = json.value(QStringLiteral("Number of Data Points")).toInt(0);
    // The number that write stores is not text in this format, so it is taken as milliseconds; the
    // format serves records whose import time is a string.
    setTimeLoaded(
        importTimeFromJson(json.value(QStringLiteral("Import Time")), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    // A missing object reads as an empty one, which removes the dynamic properties the record had
    // before.
    readPropertiesJson(json.value(QStringLiteral("Properties")).toObject());
    readMachineName(json);
}
