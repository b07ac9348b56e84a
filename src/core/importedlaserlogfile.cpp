/*
 * Builds a laser log record whose eleven column pointers each own a fresh, empty array, so none is
 * null even before a row is read, and tags the record with the LaserLog file type.
 */
#include "importedlaserlogfile.h"

ImportedLaserLogFile::ImportedLaserLogFile()
    : m_laserState(ColumnPtr::create()), m_laserTime(ColumnPtr::create()), m_laserX(ColumnPtr::create()),
      m_laserY(ColumnPtr::create()), m_laserZ(ColumnPtr::create()), m_laserSpotShape(ColumnPtr::create()),
      m_laserSpotHeight(ColumnPtr::create()), m_laserSpotWidth(ColumnPtr::create()),
      m_laserSlitAngle(ColumnPtr::create()), m_laserVertexNumber(ColumnPtr::create()),
      m_laserRepRate(ColumnPtr::create())
{
    setFileType(LaserLog);
}

ImportedLaserLogFile::~ImportedLaserLogFile() = default;
