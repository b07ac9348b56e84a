#include "dataprocessor.h"

#include "session/sessionmanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

#include <QSettings>

DataProcessor *DataProcessor::instance()
{
    static DataProcessor holder;
    return &holder;
}

DataProcessor::DataProcessor() : QObject(nullptr)
{
    m_uPbGeochronology = new UPbGeochronology();
    m_traceElements = new TraceElementsNext();
    m_traceElements->setSetting(QStringLiteral("ReferenceMaterial"),
                                QSettings().value(QStringLiteral("TraceElements/defaultRM")));
    connect(&Session(), &SessionManager::beginSessionReset, this, &DataProcessor::beginReset);
    connect(&Session(), &SessionManager::endSessionReset, this, &DataProcessor::endReset);
}

DataProcessor::~DataProcessor()
{
    delete m_uPbGeochronology;
    delete m_traceElements;
}

TraceElementsNext *DataProcessor::traceElements() const
{
    return m_traceElements;
}

UPbGeochronology *DataProcessor::uPbGeochronology() const
{
    return m_uPbGeochronology;
}

void DataProcessor::beginReset()
{
    retire(m_uPbGeochronology);
    retire(m_traceElements);
}

void DataProcessor::endReset()
{
    m_uPbGeochronology = new UPbGeochronology();
    m_traceElements = new TraceElementsNext();
}
