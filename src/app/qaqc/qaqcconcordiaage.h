#pragma once

#include "helpers/concordia.h"
#include "plugins/mireloplugin.h"
#include "plugins/qaqcmodule.h"

#include <QRectF>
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
    // The extent (x, y) of every ellipse the last report drew, the mean's last; the opacity of the
    // mean's fill (0 to 255, -1 without a mean).
    QList<QRectF> reportEllipseBounds() const { return m_lastBounds; }
    int reportMeanOpacity() const { return m_lastMeanOpacity; }

    void updateReport() override;
    void run() override;

private:
    QVariant setting(const QString &key);
    void changeSetting(const QString &key, const QVariant &value);
    // A statistic as text, or "–" with the reason it cannot be computed.
    QString statisticText(double value, const QString &what) const;
    // The verdict on a computed age: not run without an accepted age, failed beyond the allowed
    // difference, at most a warning when the results are not concordant.
    void judge(const QString &groupName, double allowed, const QAQCMessage &base);

    MireloHelpers::ConcordiaAgeData m_ageData;
    QString m_lastText;
    int m_lastEllipses = 0;
    QStringList m_lastLabels;
    QList<double> m_lastRanges;
    QList<QRectF> m_lastBounds;
    int m_lastMeanOpacity = -1;
    // Why the last run had nothing to check; empty when it had results.
    QString m_nothingReason;
    // What the last verdict said beside the age (no accepted age, not concordant).
    QStringList m_notes;
};
