/*
 * Carries an image manager's state into and out of the session as a JSON object turned into a
 * variant map under one key. The constructor wires it to the session's signals: a coming save
 * calls store(), a finished import calls restore(). A flag, lowered when an import begins and
 * raised when the open fails, links those signals so that restore() leaves the manager as it is
 * after a failed open.
 */
#include "imagingsessionstate.h"

#include "imagemanager.h"
#include "log/log.h"
#include "session/sessionioevents.h"
#include "session/sessionmanager.h"

#include <QJsonObject>

ImagingSessionState::ImagingSessionState(ImageManager *manager) : QObject(manager), m_manager(manager)
{
    SessionManager &session = Session();
    connect(session.events(), &SessionIoEvents::aboutToSave, this, &ImagingSessionState::store);
    connect(&session, &SessionManager::beginSessionImport, this, [this] { m_openFailed = false; });
    connect(session.events(), &SessionIoEvents::openFailed, this, [this] { m_openFailed = true; });
    connect(&session, &SessionManager::finishedSessionImport, this, &ImagingSessionState::restore);
}

QString ImagingSessionState::stateName()
{
    return QStringLiteral("Imaging");
}

void ImagingSessionState::store()
{
    QJsonObject json;
    m_manager->write(json);
    Session().setAppState(stateName(), json.toVariantMap());
}

void ImagingSessionState::restore()
{
    if (m_openFailed)
        return;
    const QVariantMap state = Session().appState(stateName());
    if (state.isEmpty()) {
        MiLog().information(QStringLiteral("The session holds no imaging state: the maps start from their defaults."),
                            QDateTime::currentDateTime());
        return;
    }
    const QJsonObject json = QJsonObject::fromVariantMap(state);
    m_manager->read(json);
    // Outside the manager's read, which holds its lock: the template's setters call back into it.
    if (json.value(QLatin1String("templateImage")).isObject())
        m_manager->templateImage().read(json.value(QLatin1String("templateImage")).toObject());
    // Both signals wait until the manager and its template image have been read, so listeners
    // never see one restored without the other.
    emit m_manager->restored();
    emit m_manager->stateChanged();
}
