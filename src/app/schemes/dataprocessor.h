#pragma once

#include <QObject>

class TraceElementsNext;

// The process-wide holder of the built-in schemes; each session reset replaces them.
class DataProcessor : public QObject
{
    Q_OBJECT

public:
    static DataProcessor *instance();
    ~DataProcessor() override;

    TraceElementsNext *traceElements() const;

private:
    DataProcessor();
    void beginReset();
    void endReset();
    static void retire(TraceElementsNext *scheme);

    TraceElementsNext *m_traceElements = nullptr;
};
