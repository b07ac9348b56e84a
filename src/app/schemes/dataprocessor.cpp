#include "dataprocessor.h"

#include "session/sessionmanager.h"
#include "traceelementsnext.h"

#include <QSettings>

DataProcessor *DataProcessor::instance()
{
    static DataProcessor holder;
    return &holder;
}

DataProcessor::DataProcessor() : QObject(nullptr)
{
    m_traceElements = new TraceElementsNext();
    m_traceElements->setSetting(QStringLiteral("ReferenceMaterial"),
                                QSettings().value(QStringLiteral("TraceElements/defaultRM")));
    connect(&Session(), &SessionManager::beginSessionReset, this, &DataProcessor::beginReset);
    connect(&Session(), &SessionManager::endSessionReset, this, &DataProcessor::endReset);
}

DataProcessor::~DataProcessor()
{
    delete m_traceElements;
}

TraceElementsNext *DataProcessor::traceElements() const
{
    return m_traceElements;
}

// A scheme still running goes once its run has finished; an idle one at the next event loop.
void DataProcessor::retire(TraceElementsNext *scheme)
{
    if (!scheme->isRunning()) {
        scheme->deleteLater();
        return;
    }
    connect(scheme, &DataReductionScheme::finished, scheme, &QObject::deleteLater, Qt::QueuedConnection);
    // The run may have ended between the check and the connection.
    if (!scheme->isRunning())
        scheme->deleteLater();
}

void DataProcessor::beginReset()
{
    retire(m_traceElements);
}

void DataProcessor::endReset()
{
    m_traceElements = new TraceElementsNext();
}
