/*
 * Keeps the processing modules in one object for the whole process and replaces them when the
 * session is reset. The reset signals drive this: beginReset() gives up the current modules,
 * endReset() creates their successors. The settings keeper is made once and stays, and is told to
 * remember the defaults after each set of modules is made.
 */
#include "dataprocessor.h"

#include "qaqcmodulemaker.h"
#include "session/sessionmanager.h"
#include "sessionsettingskeeper.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

#include <QSettings>

DataProcessor *DataProcessor::instance()
{
    // Built at the first call, which also creates the modules and connects the reset signals.
    static DataProcessor holder;
    return &holder;
}

DataProcessor::DataProcessor() : QObject(nullptr)
{
    m_uPbGeochronology = new UPbGeochronology();
    m_traceElements = new TraceElementsNext();
    m_traceElements->setSetting(QStringLiteral("ReferenceMaterial"),
                                QSettings().value(QStringLiteral("TraceElements/defaultRM")));
    // Must exist before makeModules(), which calls it.
    m_keeper = new SessionSettingsKeeper(this);
    makeModules();
    connect(&Session(), &SessionManager::beginSessionReset, this, &DataProcessor::beginReset);
    connect(&Session(), &SessionManager::endSessionReset, this, &DataProcessor::endReset);
}

DataProcessor::~DataProcessor()
{
    delete m_uPbGeochronology;
    delete m_traceElements;
    QAQCModuleMaker::remove(m_secondaryCheck, m_concordiaAge, false);
}

// Good until the next session reset, which puts another module in its place; ask again after one.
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
    QAQCModuleMaker::remove(m_secondaryCheck, m_concordiaAge, true);
}

void DataProcessor::endReset()
{
    // The former modules went to retire() in beginReset(), so the pointers can simply be
    // overwritten.
    m_uPbGeochronology = new UPbGeochronology();
    m_traceElements = new TraceElementsNext();
    makeModules();
}

void DataProcessor::makeModules()
{
    QAQCModuleMaker::make(m_secondaryCheck, m_concordiaAge);
    m_keeper->rememberDefaults();
}
