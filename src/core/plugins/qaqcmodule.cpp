#include "plugins/qaqcmodule.h"

#include "services/jsonvariant.h"

#include "channels/timeseriesdata.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"

#include <QBuffer>

namespace {
const int s_messageTypeId = qRegisterMetaType<QAQCModule::QAQCMessage>("QAQCModule::QAQCMessage");
const int s_statusTypeId = qRegisterMetaType<QAQCModule::Status>("QAQCModule::Status");

// An inline image element holding the picture as base64 PNG.
QString inlineImage(const QPixmap &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QStringLiteral("<img src=\"data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()) +
           QStringLiteral("\"/>");
}
} // namespace

QAQCModule::QAQCModule() : QObject(nullptr)
{
    Q_UNUSED(s_messageTypeId)
    Q_UNUSED(s_statusTypeId)
}

QAQCModule::~QAQCModule() = default;

QWidget *QAQCModule::PTsettingsWidget()
{
    return settingsWidget();
}

QVariantMap QAQCModule::settings()
{
    return m_settings;
}

void QAQCModule::setSetting(const QString &name, QVariant value)
{
    m_settings.insert(name, value);
    updateReport();
}

void QAQCModule::setSettings(const QVariantMap &s)
{
    m_settings = s;
    updateReport();
}

void QAQCModule::setDefaultSetting(const QString &name, QVariant value)
{
    if (!m_settings.contains(name))
        m_settings.insert(name, value);
}

void QAQCModule::settingsToJson(QJsonObject &json)
{
    json = QJsonObject::fromVariantMap(m_settings);
}

void QAQCModule::loadSettings(const QJsonObject &json)
{
    m_settings = jsonToVariantMap(json);
}

QString QAQCModule::html() const
{
    return m_html;
}

QList<QPixmap> QAQCModule::figures() const
{
    return m_figures;
}

QList<QAQCModule::QAQCMessage> QAQCModule::messages() const
{
    return m_messages;
}

QAQCModule::Status QAQCModule::status() const
{
    return m_status;
}

bool QAQCModule::isEnabled() const
{
    return m_enabled;
}

void QAQCModule::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

bool QAQCModule::isPTAction() const
{
    return m_isPTAction;
}

void QAQCModule::setPTAction(bool ptAction)
{
    m_isPTAction = ptAction;
}

void QAQCModule::clearReport()
{
    m_html.clear();
    m_figures.clear();
    emit reportChanged(m_html);
}

void QAQCModule::pushHtml(const QString &html)
{
    m_html += html;
}

void QAQCModule::pushFigure(const QPixmap &fig)
{
    m_html += inlineImage(fig);
    m_figures << fig;
}

void QAQCModule::pushImage(const QImage &img)
{
    pushFigure(QPixmap::fromImage(img));
}

void QAQCModule::clearMessages()
{
    m_messages.clear();
}

void QAQCModule::invalidateReport()
{
    m_html = QStringLiteral("This report is blank because a DRS started to run, but failed.");
    emit reportChanged(m_html);
}
