/*
 * Sets the interface of a result check: a subclass supplies its name, settings widget, report
 * refresh and run.
 */
#pragma once

#include "mirelocore.h"

#include <QObject>
#include <QString>

class QWidget;

// Base of the QA/QC modules that check reduced results.
class MIRELO_CORE_EXPORT QAQCModule : public QObject
{
    Q_OBJECT

public:
    enum MessageLevel : int { InformationMessage = 0, WarningMessage = 1, AlertMessage = 2, ErrorMessage = 3 };
    Q_ENUM(MessageLevel)

    enum Status : int { NotRun = 0, Success = 1, SuccessWithWarnings = 2, SuccessWithAlerts = 3, Error = 4 };
    Q_ENUM(Status)

    QAQCModule();
    ~QAQCModule() override;

    virtual QWidget *settingsWidget() = 0;
    virtual QString name() = 0;

public Q_SLOTS:
    // Being slots, both can be connected through a pointer to this base.
    virtual void updateReport() = 0;
    virtual void run() = 0;
};
