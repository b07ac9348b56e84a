#include "dataprocessor.h"

#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "qaqcmodulemaker.h"
#include "session/sessionmanager.h"
#include "sessionsettingskeeper.h"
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
    m_keeper = new SessionSettingsKeeper(this);
    makeModules();
    connect(&Session(), &SessionManager::beginSessionReset, this, &DataProcessor::beginReset);
    connect(&Session(), &SessionManager::endSessionReset, this, &DataProcessor::endReset);
}

DataProcessor::~DataProcessor()
{
    delete m_uPbGeochronology;
    delete m_traceElements;
    delete m_secondaryCheck;
    delete m_concordiaAge;
}

TraceElementsNext *DataProcessor::traceElements() const
{
    return m_traceElements;
}

UPbGeochronology *DataProcessor::uPbGeochronology() const
{
    return m_uPbGeochronology;
}

QAQCSecondaryCheck *DataProcessor::secondaryCheck() const
{
    return m_secondaryCheck;
}

QAQCConcordiaAge *DataProcessor::concordiaAge() const
{
    return m_concordiaAge;
}

void DataProcessor::beginReset()
{
    retire(m_uPbGeochronology);
    retire(m_traceElements);
    if (m_secondaryCheck)
        m_secondaryCheck->deleteLater();
    if (m_concordiaAge)
        m_concordiaAge->deleteLater();
}

void DataProcessor::endReset()
{
    m_uPbGeochronology = new UPbGeochronology();
    m_traceElements = new TraceElementsNext();
    makeModules();
}

void DataProcessor::makeModules()
{
    QAQCModuleMaker::make(m_secondaryCheck, m_concordiaAge);
    m_keeper->rememberDefaults();
}
