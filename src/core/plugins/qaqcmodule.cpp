/*
 * Holds the settings, report and messages of a QA/QC module and hands them out through plain
 * getters. The push methods add to the report: text goes to m_html, and a picture goes both into
 * m_html as an inline image and into m_figures. Changing a setting through setSetting or
 * setSettings runs the subclass's updateReport, while loadSettings and setDefaultSetting only
 * change the map. Listeners hear of a cleared or invalidated report through reportChanged.
 */
#include "plugins/qaqcmodule.h"

#include "services/jsonvariant.h"

#include "channels/timeseriesdata.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"

#include <QDataStream>

namespace {
// Registered while the library loads, under the same scoped names that the signals use, so that
// both types can travel through queued connections.
const int s_messageTypeId = qRegisterMetaType<QAQCModule::QAQCMessage>("QAQCModule::QAQCMessage");
const int s_statusTypeId = qRegisterMetaType<QAQCModule::Status>("QAQCModule::Status");

// An inline image element holding the picture as base64 PNG. The core does not link the GUI module: the
// picture is written by the module's stream operator, which stores a flag (qint32) and then the PNG file.
QString inlineImage(const QVariant &picture)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The fixed stream version keeps the byte layout that the cut below relies on.
        out.setVersion(QDataStream::Qt_5_15);
        QMetaType::save(out, QMetaType::QPixmap, picture.constData());
    }
    // The flag takes the first 4 bytes, so the PNG starts at byte 4. A null picture writes the
    // flag alone, which leaves the image data empty.
    return QStringLiteral("<img src=\"data:image/png;base64,") + QString::fromLatin1(bytes.mid(4).toBase64()) +
           QStringLiteral("\"/>");
}

void pushPicture(QString &html, QVariantList &figures, const QVariant &picture)
{
    html += inlineImage(picture);
    figures << picture;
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

// Calls updateReport after storing, so an updateReport that calls this method would recurse
// without end.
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

// Keeps a value that is already there and does not refresh the report.
void QAQCModule::setDefaultSetting(const QString &name, QVariant value)
{
    if (!m_settings.contains(name))
        m_settings.insert(name, value);
}

void QAQCModule::settingsToJson(QJsonObject &json)
{
    json = QJsonObject::fromVariantMap(m_settings);
}

// Replaces the whole map, so defaults that are absent from json are lost until setDefaultSetting
// adds them again.
void QAQCModule::loadSettings(const QJsonObject &json)
{
    m_settings = jsonToVariantMap(json);
}

QString QAQCModule::html() const
{
    return m_html;
}

QVariantList QAQCModule::figures() const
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

// Appends without emitting reportChanged, so a report can be put together from many pieces.
void QAQCModule::pushHtml(const QString &html)
{
    m_html += html;
}

void QAQCModule::pushFigure(const QPixmap &fig)
{
    pushPicture(m_html, m_figures, QVariant(QMetaType::QPixmap, &fig));
}

void QAQCModule::pushImage(const QImage &img)
{
    // The GUI module's conversion, as QPixmap::fromImage.
    QVariant picture(QMetaType::QImage, &img);
    // Converts in place, so the variant passed on holds a pixmap, not the image.
    picture.convert(QMetaType::QPixmap);
    pushPicture(m_html, m_figures, picture);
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
