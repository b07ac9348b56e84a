#pragma once

#include "plugins/mireloplugin.h"
#include "plugins/qaqcmodule.h"
#include "qaqc/secondarycheckresult.h"

#include <QMap>
#include <QSharedPointer>
#include <QVariant>

class QCPAxisTickerText;
class QCPGraph;
class QCPItemLine;
class QCustomPlot;
class SelectionGroup;
class TimeSeriesData;

using MireloPlugin::PluginInterface;

// Checks every element of a secondary reference material: group means of the output channels
// against the material's accepted values, with a plot of the differences and a coloured table.
class QAQCSecondaryCheck : public QAQCModule, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    QAQCSecondaryCheck();
    ~QAQCSecondaryCheck() override;

    QWidget *settingsWidget() override;
    QString name() override;
    QObject *newInstance() override;

    // The records of the last run, by output-channel name.
    QMap<QString, SecondaryCheckResult> results() const { return m_results; }
    QCustomPlot *plot() const { return m_plot; }
    // The channel names of the last run in plot and table order.
    QStringList sortedChannels() const;

    // The work of the two file slots once a name is chosen. Saving adds ".json" where it is missing and
    // gives the name written (empty on failure); loading gives false when the settings stay as they were.
    QString saveSettingsTo(QString fileName);
    bool loadSettingsFrom(const QString &fileName);

    // Mean of the finite Longerich limits of detection of the group's selections on the channel.
    static double meanLOD(const QSharedPointer<SelectionGroup> &group, const QSharedPointer<TimeSeriesData> &channel);

public Q_SLOTS:
    static bool compareResults(const QString &a, const QString &b);
    void saveSettingsToFile();
    void loadSettingsFromFile();

public:
    void updateReport() override;
    void run() override;

private:
    // The setting of that key; a missing one is inserted as an invalid value.
    QVariant setting(const QString &key);
    void runCheck();
    void addCell(const QString &text, const QString &colour);
    // Compares |value| with a channel's levels: above the warning level and below the alarm level warns,
    // from the alarm level up alerts; raises the status, adds the message and gives the cell's colour.
    // The texts take the channel, the value and the level crossed.
    QString checkLevels(const QString &channel, double value, double warning, double alarm, const QString &warningText,
                        const QString &alarmText, const QDateTime &time);
    void addMessage(const QString &text, int level, const QDateTime &time);
    // Nothing to check: the reason as the module's message and report, the status "not run".
    void reportNothingToCheck(const QString &reason);
    // Writes a changed setting from the form and runs unless this is a PT action.
    void changeSetting(const QString &key, const QVariant &value);

    QCustomPlot *m_plot = nullptr;
    QCPGraph *m_graph = nullptr;
    QCPItemLine *m_alarmLines[2] = {nullptr, nullptr};
    QCPItemLine *m_warningLines[2] = {nullptr, nullptr};
    QSharedPointer<QCPAxisTickerText> m_ticker;
    QMap<QString, SecondaryCheckResult> m_results;
    // Why the last run found nothing to check; empty when it had results.
    QString m_nothingReason;
};
