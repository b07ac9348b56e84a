#pragma once

#include "helpers/concordia.h"
#include "plugins/mireloplugin.h"
#include "plugins/qaqcmodule.h"

#include <QStringList>
#include <QVariant>

using MireloPlugin::PluginInterface;

// The concordia age of one group's selections, compared with the accepted age of the material of
// that name; the report is a concordia diagram with every selection's ellipse and the mean's.
class QAQCConcordiaAge : public QAQCModule, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    QAQCConcordiaAge();
    ~QAQCConcordiaAge() override;

    QWidget *settingsWidget() override;
    QString name() override;
    QObject *newInstance() override;

    // The last successful computation; every number NaN and no points before the first.
    const MireloHelpers::ConcordiaAgeData &ageData() const { return m_ageData; }
    // What the last report drew: its text box (empty when none), its number of ellipses, its axis labels.
    QString reportText() const { return m_lastText; }
    int reportEllipses() const { return m_lastEllipses; }
    QStringList reportAxisLabels() const { return m_lastLabels; }

    void updateReport() override;
    void run() override;

private:
    QVariant setting(const QString &key);
    void changeSetting(const QString &key, const QVariant &value);

    MireloHelpers::ConcordiaAgeData m_ageData;
    QString m_lastText;
    int m_lastEllipses = 0;
    QStringList m_lastLabels;
};
