#include "sessionmanager.h"

#include "datamanager.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"

SessionManager::SessionManager() : QObject(nullptr)
{
    m_dataManager = new DataManager(this);
    m_resultsManager = new ResultsManager();
    m_referenceMaterialManager = new ReferenceMaterialManager(this);
    qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
    qRegisterMetaType<QSharedPointer<SelectionGroup>>("QSharedPointer<SelectionGroup>");
    // Carried by queued group and data-manager signals.
    qRegisterMetaType<QList<QSharedPointer<Selection>>>();
}

SessionManager::~SessionManager()
{
    delete m_resultsManager;
    delete m_dataManager;
}

DataManager *SessionManager::data() const
{
    return m_dataManager;
}

ResultsManager *SessionManager::results() const
{
    return m_resultsManager;
}

ReferenceMaterialManager *SessionManager::RMs() const
{
    return m_referenceMaterialManager;
}

SessionManager &Session()
{
    static SessionManager session;
    return session;
}
