#pragma once

#include "selections/signalablationfinder.h"

#include <QGroupBox>
#include <QStringList>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QToolButton;

// The settings of the selections found in the signal: channel, threshold (the gas blank's
// default until the user changes it), trims and shortest ablation, with what was found.
class SignalSelectionsPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit SignalSelectionsPanel(QWidget *parent = nullptr);

    void setChannels(const QStringList &channels);
    QString channel() const;
    // The threshold the finder derives; shown while the user has not typed one.
    void setDefaultThreshold(double threshold);
    bool thresholdIsDefault() const { return m_thresholdIsDefault; }
    void setThreshold(double threshold);
    SignalAblationFinder::Parameters parameters() const;
    // What was found: the count and the files without ablations.
    void setFindings(int ablations, int files, const QStringList &messages);

Q_SIGNALS:
    // The user changed the channel, the threshold, a trim or the shortest ablation.
    void parametersChanged();
    // The channel changed: its default threshold is needed.
    void channelChanged(const QString &channel);

private:
    QComboBox *m_channel = nullptr;
    QDoubleSpinBox *m_threshold = nullptr;
    QToolButton *m_defaultButton = nullptr;
    QDoubleSpinBox *m_startTrim = nullptr;
    QDoubleSpinBox *m_endTrim = nullptr;
    QDoubleSpinBox *m_minDuration = nullptr;
    QLabel *m_findings = nullptr;
    double m_defaultThreshold = 0.0;
    bool m_thresholdIsDefault = true;
};
