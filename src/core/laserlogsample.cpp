/*
 * Builds laser log samples on top of the shared sample metadata, which holds the name and the
 * start and end times, and adds the source folder and the laser settings. The offset is the one
 * setting that can also move those times, through setOffset().
 */
#include "laserlogsample.h"

LaserLogSample::LaserLogSample() = default;

LaserLogSample::LaserLogSample(QString name, double start, double end, QDir sourceDir)
    : SampleMetaData(std::move(name), start, end), m_sourceFileDir(std::move(sourceDir))
{
}

// start and end go to the base as given and the offset is only stored; setOffset() is what moves
// the times.
LaserLogSample::LaserLogSample(QString name, double start, double end, QDir sourceDir, QString spotShape,
                               double spotHeight, double spotWidth, double repRate, double scanSpeed, double angle,
                               double offset)
    : SampleMetaData(std::move(name), start, end), m_sourceFileDir(std::move(sourceDir)),
      m_spotShape(std::move(spotShape)), m_spotWidth(spotWidth), m_spotHeight(spotHeight), m_repRate(repRate),
      m_scanSpeed(scanSpeed), m_angle(angle), m_offset(offset)
{
}

LaserLogSample::~LaserLogSample() = default;

// Moves both timestamps by the same x, so the sample keeps its duration: with x = 2, a sample from
// 10 to 15 then runs from 12 to 17.
void LaserLogSample::setOffset(double x)
{
    m_offset = x;
    setStartTimestamp(startTimestamp() + x);
    setEndTimestamp(endTimestamp() + x);
}
