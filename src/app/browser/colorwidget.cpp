/*
 * Keeps one ColorState in step with four form controls and emits the whole of it after a user's
 * change. The constructor sets the controls from the settings before it connects them, and it
 * listens to signals that setting a value in code does not raise, so start values are not
 * announced. The two highlight switches are written back to the settings; mode and gradient change
 * only the widget's own state.
 */
#include "browser/colorwidget.h"

#include "browser/browsersettings.h"
#include "ui_colorwidget.h"

#include <QIcon>

ColorWidget::ColorWidget(QWidget *parent) : QWidget(parent), m_ui(new Ui::ColorWidget)
{
    // Function-local statics register the types once, however many widgets are made.
    static const int stateType = qRegisterMetaType<ColorState>("ColorState");
    static const int modeType = qRegisterMetaType<MireloPlenar::ColorMode>("MireloPlenar::ColorMode");
    Q_UNUSED(stateType)
    Q_UNUSED(modeType)
    m_ui->setupUi(this);

    const QStringList modes = {QStringLiteral("None"), QStringLiteral("Group/channel"),
                               QStringLiteral("Group/outliers"), QStringLiteral("Selection/channel")};
    // The list position is stored as the item's data and later cast to ColorMode, so the order
    // must match the enum: position 2, "Group/outliers", is GroupOutliers.
    for (int mode = 0; mode < modes.size(); ++mode)
        m_ui->colorModeComboBox->addItem(QIcon(), modes.at(mode), mode);

    QSettings *settings = Settings::instance();
    m_state.highlightChannels = Settings::HighlightChannels(settings);
    m_state.highlightGroups = Settings::HighlightGroups(settings);
    m_ui->highlightChannelsCheckBox->setChecked(m_state.highlightChannels);
    m_ui->highlightGroupsCheckBox->setChecked(m_state.highlightGroups);
    m_state.gradient = Settings::DefaultTableGradient(settings);
    m_ui->colorGradientComboBox->setCurrentGradient(m_state.gradient);

    connect(m_ui->colorModeComboBox, &QComboBox::textActivated, this, [this] {
        m_state.mode = MireloPlenar::ColorMode(m_ui->colorModeComboBox->currentData(Qt::UserRole).toInt());
        emit colorChanged(m_state);
    });
    connect(m_ui->colorGradientComboBox, &QComboBox::textActivated, this, [this] {
        m_state.gradient = m_ui->colorGradientComboBox->currentData(Qt::UserRole).value<QCPColorGradient>();
        emit colorChanged(m_state);
    });
    connect(m_ui->highlightChannelsCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        m_state.highlightChannels = checked;
        Settings::setHighlightChannels(Settings::instance(), checked);
        emit colorChanged(m_state);
    });
    connect(m_ui->highlightGroupsCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        m_state.highlightGroups = checked;
        Settings::setHighlightGroups(Settings::instance(), checked);
        emit colorChanged(m_state);
    });
}

ColorWidget::~ColorWidget()
{
    delete m_ui;
}
