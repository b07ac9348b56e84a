#pragma once

#include <QObject>

class QAQCConcordiaAge;
class QAQCSecondaryCheck;
class SessionSettingsKeeper;
class TraceElementsNext;
class UPbGeochronology;

// The process-wide holder of the built-in schemes and QA/QC modules; each session reset replaces them.
class DataProcessor : public QObject
{
    Q_OBJECT

public:
    // Keeps a scheme alive while it is held: a scheme the holder replaces during a hold is deleted on
    // its own thread after the last hold is released. Holds nest and may be taken on any thread.
    class RunHold
    {
    public:
        explicit RunHold(QObject *scheme);
        ~RunHold();
        RunHold(const RunHold &) = delete;
        RunHold &operator=(const RunHold &) = delete;

    private:
        QObject *m_scheme;
    };

    static DataProcessor *instance();
    ~DataProcessor() override;

    TraceElementsNext *traceElements() const;
    UPbGeochronology *uPbGeochronology() const;
    // Null in a program without widgets.
    QAQCSecondaryCheck *secondaryCheck() const;
    QAQCConcordiaAge *concordiaAge() const;

private:
    DataProcessor();
    void beginReset();
    void endReset();
    // The QA/QC modules, only in a program with widgets (null otherwise).
    void makeModules();
    // Deletes the scheme at the next event loop, or after its last hold.
    static void retire(QObject *scheme);

    UPbGeochronology *m_uPbGeochronology = nullptr;
    TraceElementsNext *m_traceElements = nullptr;
    QAQCSecondaryCheck *m_secondaryCheck = nullptr;
    QAQCConcordiaAge *m_concordiaAge = nullptr;
    SessionSettingsKeeper *m_keeper = nullptr;
};
