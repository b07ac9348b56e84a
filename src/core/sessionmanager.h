#pragma once

#include "mirelocore.h"

#include <QObject>

#include <mutex>

class DataManager;
class ReferenceMaterialManager;
class ResultsManager;

// The open session of the process: owns the managers of the session's data.
class MIRELO_CORE_EXPORT SessionManager : public QObject
{
    Q_OBJECT

public:
    // The session lock: the outer lock of the data manager's compound operations.
    std::mutex m_dataMutex;

    SessionManager();
    ~SessionManager() override;

    Q_INVOKABLE DataManager *data() const;
    Q_INVOKABLE ResultsManager *results() const;
    // The session's library of reference materials.
    Q_INVOKABLE ReferenceMaterialManager *RMs() const;

private:
    DataManager *m_dataManager = nullptr;
    ResultsManager *m_resultsManager = nullptr;
    ReferenceMaterialManager *m_referenceMaterialManager = nullptr;
};

// The one session manager of the process, made on first use.
MIRELO_CORE_EXPORT SessionManager &Session();
