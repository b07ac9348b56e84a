/*
 * Builds laser-log samples, moves them in time and converts them to and from JSON. Name, start and
 * end live in the SampleMetaData base, while the laser settings, the stage positions and the
 * offset live here. The offset is kept beside times that already include it, so code that restores
 * or copies a sample must not apply it a second time.
 */
#include "records/laserlogsample.h"

#include "services/secondsfromjson.h"

LaserLogSample::LaserLogSample() = default;

// The laser settings, positions and offset keep their empty or zero defaults until a setter or
// read fills them.
LaserLogSample::LaserLogSample(QString name, double start, double end, QDir sourceDir)
    : SampleMetaData(std::move(name), start, end), m_sourceFileDir(std::move(sourceDir))
{
}

// Height comes before width in the parameters, the reverse of the member order; both are double,
// so swapped arguments would compile unnoticed. The offset is only stored here: start and end are
// taken as passed and are not moved, unlike in setOffset.
LaserLogSample::LaserLogSample(QString name, double start, double end, QDir sourceDir, QString spotShape,
                               double spotHeight, double spotWidth, double repRate, double scanSpeed, double angle,
                               double offset)
    : SampleMetaData(std::move(name), start, end), m_sourceFileDir(std::move(sourceDir)),
      m_spotShape(std::move(spotShape)), m_spotWidth(spotWidth), m_spotHeight(spotHeight), m_repRate(repRate),
      m_scanSpeed(scanSpeed), m_angle(angle), m_offset(offset)
{
}

LaserLogSample::~LaserLogSample() = default;

void LaserLogSample::setOffset(double x)
{
    m_offset = x;
    // The shift works on the current times, in seconds: start 100 and end 110 with x = 2.5 become
    // 102.5 and 112.5, and the duration stays 10.
    setStartTimestamp(startTimestamp() + x);
    setEndTimestamp(endTimestamp() + x);
}

void LaserLogSample::write(QJsonObject &json) const
{
    json[QStringLiteral("Sample Name")] = sampleName();
    // The absolute form keeps the saved path independent of the working directory at the time of
    // reading.
    json[QStringLiteral("Source File Path")] = m_sourceFileDir.absolutePath();
    // Start and end are saved as they stand, with any shift made by setOffset already in them.
    json[QStringLiteral("Start Time")] = startTimestamp();
    json[QStringLiteral("End Time")] = endTimestamp();
    json[QStringLiteral("Spot Shape")] = m_spotShape;
    json[QStringLiteral("Spot Height")] = m_spotHeight;
    json[QStringLiteral("Spot Width")] = m_spotWidth;
    json[QStringLiteral("Rep Rate")] = m_repRate;
    json[QStringLiteral("Scan Speed")] = m_scanSpeed;
    json[QStringLiteral("Spot Angle")] = m_angle;
    json[QStringLiteral("Time Offset")] = m_offset;
    json[QStringLiteral("Image")] = m_imageFileName;
    json[QStringLiteral("StartX")] = m_startX;
    json[QStringLiteral("StartY")] = m_startY;
    json[QStringLiteral("EndX")] = m_endX;
    json[QStringLiteral("EndY")] = m_endY;
}

void LaserLogSample::read(const QJsonObject &json)
{
    setSampleName(json.value(QStringLiteral("Sample Name")).toString());
    // One saved value fills both the text and the directory, so the two agree after a read.
    m_sourceFileName = json.value(QStringLiteral("Source File Path")).toString();
    m_sourceFileDir = QDir(m_sourceFileName);
    setStartTimestamp(secondsFromJson(json.value(QStringLiteral("Start Time"))));
    setEndTimestamp(secondsFromJson(json.value(QStringLiteral("End Time"))));
    m_spotShape = json.value(QStringLiteral("Spot Shape")).toString();
    // For this and the other plain numbers, a missing or non-numeric value gives 0.0 and replaces
    // what the sample held.
    m_spotHeight = json.value(QStringLiteral("Spot Height")).toDouble();
    m_spotWidth = json.value(QStringLiteral("Spot Width")).toDouble();
    m_repRate = json.value(QStringLiteral("Rep Rate")).toDouble();
    m_scanSpeed = json.value(QStringLiteral("Scan Speed")).toDouble();
    m_angle = json.value(QStringLiteral("Spot Angle")).toDouble();
    // The saved start and end already include the offset.
    m_offset = json.value(QStringLiteral("Time Offset")).toDouble();
    m_imageFileName = json.value(QStringLiteral("Image")).toString();
    // A missing key leaves the field as it was instead of setting it to zero: a sample with
    // m_startX = 5 keeps 5 when "StartX" is absent. A key that is present but not a number still
    // gives 0.0.
    const auto optional = [&json](const char *key, double &field) {
        const QString name = QLatin1String(key);
        if (json.contains(name))
            field = json.value(name).toDouble();
    };
    optional("StartX", m_startX);
    optional("StartY", m_startY);
    optional("EndX", m_endX);
    optional("EndY", m_endY);
}
