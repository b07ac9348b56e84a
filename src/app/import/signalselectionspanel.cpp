/*
 * Lets the user set how ablations are looked for in the signal and shows what was found. User
 * edits go out as channelChanged and parametersChanged; the owner answers through
 * setDefaultThreshold and setFindings and reads the settings back with parameters. The flag
 * m_thresholdIsDefault decides whether the threshold follows the derived default or stays at the
 * user's value. Changes made through the setters send neither signal.
 */
#include "import/signalselectionspanel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a box for 0 to 600 seconds with one decimal; values outside that range are clamped.
QDoubleSpinBox *secondsBox(QWidget *parent, double value, const QString &tip, const char *name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(0.0, 600.0);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" s"));
    box->setValue(value);
    box->setToolTip(tip);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

SignalSelectionsPanel::SignalSelectionsPanel(QWidget *parent) : QGroupBox(parent)
{
    setTitle(tr("Selections from the signal (no laser log)"));
    setObjectName(QStringLiteral("signalSelectionsPanel"));
    // The boxes start from the finder's own defaults, so these are not repeated here.
    const SignalAblationFinder::Parameters defaults;

    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("signalChannelComboBox"));
    m_channel->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_channel->setToolTip(tr("The signal in which the laser-on jumps are looked for"));
    m_threshold = new QDoubleSpinBox(this);
    m_threshold->setObjectName(QStringLiteral("signalThresholdSpinBox"));
    m_threshold->setRange(0.0, 1e15);
    // Shows whole counts only; parameters does not read the box while the default applies.
    m_threshold->setDecimals(0);
    m_threshold->setMinimumWidth(110);
    m_threshold->setToolTip(tr("Counts above which the laser is taken to be on (the dashed line in the plot); "
                               "by default ten times the gas blank"));
    m_defaultButton = new QToolButton(this);
    m_defaultButton->setObjectName(QStringLiteral("signalDefaultThresholdButton"));
    m_defaultButton->setText(tr("Default"));
    m_defaultButton->setToolTip(tr("Back to ten times the gas blank"));
    m_startTrim =
        secondsBox(this, defaults.startTrim, tr("Seconds left out after each laser-on jump"), "signalStartTrimSpinBox");
    m_endTrim =
        secondsBox(this, defaults.endTrim, tr("Seconds left out before each laser-off fall"), "signalEndTrimSpinBox");
    m_minDuration = secondsBox(this, defaults.minDuration, tr("Shorter rises above the threshold are not ablations"),
                               "signalMinDurationSpinBox");
    m_findings = new QLabel(this);
    m_findings->setObjectName(QStringLiteral("signalFindingsLabel"));
    m_findings->setWordWrap(true);
    // Lets the user copy the messages about files without ablations.
    m_findings->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *row = new QHBoxLayout;
    const auto add = [row, this](const QString &label, QWidget *widget) {
        row->addWidget(new QLabel(label, this));
        row->addWidget(widget);
    };
    add(tr("Channel"), m_channel);
    add(tr("Threshold"), m_threshold);
    row->addWidget(m_defaultButton);
    add(tr("Trim start"), m_startTrim);
    add(tr("Trim end"), m_endTrim);
    add(tr("Shortest"), m_minDuration);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_findings);

    // textActivated fires for a user's choice only, not when setChannels refills the list. The
    // flag is set first, so that a default supplied in answer to channelChanged is shown, and
    // parametersChanged follows last so that its receivers can read the new threshold.
    connect(m_channel, &QComboBox::textActivated, this, [this](const QString &channel) {
        m_thresholdIsDefault = true;
        emit channelChanged(channel);
        emit parametersChanged();
    });
    connect(m_threshold, &QDoubleSpinBox::editingFinished, this, [this]() {
        if (m_threshold->value() == m_defaultThreshold && m_thresholdIsDefault)
            return;
        // From here on setDefaultThreshold leaves the box alone, until the Default button or a new
        // channel sets the flag again.
        m_thresholdIsDefault = false;
        emit parametersChanged();
    });
    connect(m_defaultButton, &QToolButton::clicked, this, [this]() {
        m_thresholdIsDefault = true;
        setThreshold(m_defaultThreshold);
        emit parametersChanged();
    });
    // editingFinished comes on Enter or loss of focus, so half-typed numbers start no new search.
    for (QDoubleSpinBox *box : {m_startTrim, m_endTrim, m_minDuration})
        connect(box, &QDoubleSpinBox::editingFinished, this, &SignalSelectionsPanel::parametersChanged);
}

void SignalSelectionsPanel::setChannels(const QStringList &channels)
{
    // Read before the list is cleared, so the chosen channel survives a refill if it is still
    // listed.
    const QString current = m_channel->currentText();
    const QSignalBlocker blocker(m_channel);
    m_channel->clear();
    m_channel->addItems(channels);
    // TotalBeam is preferred when nothing was chosen yet; a name not found gives -1 and falls back
    // to the first channel. An empty list leaves channel() empty.
    const int at = m_channel->findText(current.isEmpty() ? QStringLiteral("TotalBeam") : current);
    m_channel->setCurrentIndex(at >= 0 ? at : 0);
}

QString SignalSelectionsPanel::channel() const
{
    return m_channel->currentText();
}

void SignalSelectionsPanel::setDefaultThreshold(double threshold)
{
    // Stored even while the user's own value stands, so the Default button returns to the latest
    // one.
    m_defaultThreshold = threshold;
    if (m_thresholdIsDefault)
        setThreshold(threshold);
}

// Changes only the number shown. The flag stays as it is, and while it is set parameters still
// returns m_defaultThreshold.
void SignalSelectionsPanel::setThreshold(double threshold)
{
    const QSignalBlocker blocker(m_threshold);
    m_threshold->setValue(threshold);
}

SignalAblationFinder::Parameters SignalSelectionsPanel::parameters() const
{
    SignalAblationFinder::Parameters parameters;
    // Takes the unrounded default: 1234.6 is shown as 1235 but returned as 1234.6.
    parameters.threshold = m_thresholdIsDefault ? m_defaultThreshold : m_threshold->value();
    parameters.startTrim = m_startTrim->value();
    parameters.endTrim = m_endTrim->value();
    parameters.minDuration = m_minDuration->value();
    return parameters;
}

void SignalSelectionsPanel::setFindings(int ablations, int files, const QStringList &messages)
{
    // Two translated pieces, because one tr call can inflect for only one count.
    QString text = tr("%n ablation(s) found in the signal", nullptr, ablations) + tr(" of %n file(s).", nullptr, files);
    if (!messages.isEmpty())
        text += QLatin1Char(' ') + tr("Nothing made for:") + QLatin1Char('\n') + messages.join(QLatin1Char('\n'));
    else
        text += QLatin1Char(' ') + tr("Check the groups and their types, then Continue.");
    m_findings->setText(text);
    // The empty style sheet takes the warning colour off again once there are no messages.
    m_findings->setStyleSheet(messages.isEmpty() ? QString() : QStringLiteral("color: #a04000;"));
}
