/*
 * Lets a combo box serve as the face of a channel menu. Ticks, text and rows belong to m_menu, and
 * the setters and channelsString pass straight on to it. A tick made in the menu returns through
 * onChannelsChanged, which sets the tool tip and re-emits the channels, while channelTextChanged
 * only asks for a repaint, in which the text is read afresh.
 */
#include "widgets/channelscombobox.h"

#include "session/sessionmanager.h"
#include "widgets/channelsmenu.h"

#include <QStylePainter>

ChannelsComboBox::ChannelsComboBox(QWidget *parent) : QComboBox(parent)
{
    m_menu = new ChannelsMenu(Session().data(), this);
    // Exclusive is already the menu's default; the call matters for its rebuild, which gives the
    // menu its first entries.
    m_menu->setExclusive(true);
    connect(m_menu, &ChannelsMenu::channelsChanged, this, &ChannelsComboBox::onChannelsChanged);
    connect(m_menu, &ChannelsMenu::channelTextChanged, this, QOverload<>::of(&QWidget::update));
}

ChannelsComboBox::~ChannelsComboBox() = default;

void ChannelsComboBox::setExclusive(bool b)
{
    m_menu->setExclusive(b);
}

void ChannelsComboBox::setTimeSeriesTypes(TimeSeriesData::TimeSeriesTypes types)
{
    m_menu->setTimeSeriesTypes(types);
}

QString ChannelsComboBox::channelsString() const
{
    return m_menu->channelsString();
}

void ChannelsComboBox::selectChannels(const QStringList &channelNames)
{
    m_menu->selectChannels(channelNames);
}

void ChannelsComboBox::deselectChannels(const QStringList &channelNames)
{
    m_menu->deselectChannels(channelNames);
}

void ChannelsComboBox::onChannelsChanged(const QList<QSharedPointer<TimeSeriesData>> &channels)
{
    setToolTip(channels.isEmpty() ? tr("No channels selected.") : m_menu->channelsString());
    Q_EMIT channelsChanged(channels);
    // The menu sends its channels sorted, so with masses 28 and 18 the name of the 18 one goes
    // out; an empty list sends no name.
    if (!channels.isEmpty())
        // The text form of activated, by name: its direct use is deprecated.
        QMetaObject::invokeMethod(this, "activated", Qt::DirectConnection, Q_ARG(QString, channels.first()->name()));
}

void ChannelsComboBox::showPopup()
{
    // Built anew at each opening, so that types set and channels added since the last one appear.
    m_menu->rebuild();
    m_menu->setMinimumWidth(width());
    m_menu->exec(mapToGlobal(QPoint(0, height())));
}

void ChannelsComboBox::hidePopup()
{
    m_menu->hide();
}

void ChannelsComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = m_menu->channelsString();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
