#pragma once

#include "mirelocore.h"

#include <QObject>
#include <QString>

class QWidget;

// Base of every data reduction scheme.
class MIRELO_CORE_EXPORT DataReductionScheme : public QObject
{
    Q_OBJECT

public:
    explicit DataReductionScheme(const QString &name);
    ~DataReductionScheme() override;

    virtual QWidget *settingsWidget() = 0;
    virtual QWidget *PTsettingsWidget() = 0;

    QString drsName() const;
    void setDRSName(const QString &name);

Q_SIGNALS:
    void progress(double);
    void message(QString);
    void finished();
    void settingsChanged();

public Q_SLOTS:
    virtual void runDRS() = 0;

private:
    QString m_name;
};
