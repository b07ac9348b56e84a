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
    // What the last report drew: its text box, its number of ellipses, its axis labels and ranges
    // (x from, x to, y from, y to).
    QString reportText() const { return m_lastText; }
    QList<double> reportRanges() const { return m_lastRanges; }
    int reportEllipses() const { return m_lastEllipses; }
    QStringList reportAxisLabels() const { return m_lastLabels; }

    void updateReport() override;
    void run() override;

private:
    QVariant setting(const QString &key);
    void changeSetting(const QString &key, const QVariant &value);
    // A statistic as text, or "–" with the reason it cannot be computed.
    QString statisticText(double value, const QString &what) const;

    MireloHelpers::ConcordiaAgeData m_ageData;
    QString m_lastText;
    int m_lastEllipses = 0;
    QStringList m_lastLabels;
    QList<double> m_lastRanges;
    // Why the last run had nothing to check; empty when it had results.
    QString m_nothingReason;
};
