#pragma once

#include "mirelocore.h"

#include <QObject>
#include <QString>

// Base of every exporter plug-in: result tables and the session writer.
class MIRELO_CORE_EXPORT AbstractExporter : public QObject
{
    Q_OBJECT

public:
    AbstractExporter();
    ~AbstractExporter() override;

    QString fileName();
    void setFileName(QString fileName);

Q_SIGNALS:
    void finished();
    void task(QString);
    void progress(int);
    void message(QString);

public Q_SLOTS:
    // Writes the file; emits finished exactly once at the end, also after a failure.
    virtual void exportData() = 0;

private:
    QString m_fileName;
};
