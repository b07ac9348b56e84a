/*
 * Stores an exporter's file name; constructed without a parent, the object can be moved between
 * threads.
 */
#include "abstractexporter.h"

AbstractExporter::AbstractExporter() : QObject(nullptr) {}

AbstractExporter::~AbstractExporter() = default;

QString AbstractExporter::fileName()
{
    return m_fileName;
}

void AbstractExporter::setFileName(QString fileName)
{
    m_fileName = std::move(fileName);
}
