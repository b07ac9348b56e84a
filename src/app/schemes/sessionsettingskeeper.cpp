#include "sessionsettingskeeper.h"

#include "dataprocessor.h"
#include "log/log.h"
#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "session/sessionioevents.h"
#include "session/sessionmanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

namespace {

const QString s_nameKey = QStringLiteral("Name");
const QString s_enabledKey = QStringLiteral("Enabled");
const QString s_settingsKey = QStringLiteral("Settings");
// The app state that marks a file written with the holder's settings, and the schemes it holds.
const QString s_markName = QStringLiteral("Held Settings");
const QString s_schemesKey = QStringLiteral("Schemes");

// The defaults with every stored value over them.
QVariantMap overlaid(QVariantMap defaults, const QVariantMap &stored)
{
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        defaults.insert(it.key(), it.value());
    return defaults;
}

} // namespace

SessionSettingsKeeper::SessionSettingsKeeper(DataProcessor *holder) : QObject(holder), m_holder(holder)
{
    SessionManager &session = Session();
    connect(session.events(), &SessionIoEvents::aboutToSave, this, &SessionSettingsKeeper::store);
    connect(&session, &SessionManager::beginSessionImport, this, [this] { m_openFailed = false; });
    connect(session.events(), &SessionIoEvents::openFailed, this, [this] { m_openFailed = true; });
    connect(&session, &SessionManager::finishedSessionImport, this, &SessionSettingsKeeper::restore);
}

QList<DataReductionScheme *> SessionSettingsKeeper::schemes() const
{
    return {m_holder->traceElements(), m_holder->uPbGeochronology()};
}

QList<QAQCModule *> SessionSettingsKeeper::modules() const
{
    return {m_holder->secondaryCheck(), m_holder->concordiaAge()};
}

void SessionSettingsKeeper::rememberDefaults()
{
    for (DataReductionScheme *scheme : schemes())
        if (scheme)
            m_schemeDefaults.insert(scheme->drsName(), scheme->settings());
    for (QAQCModule *module : modules())
        if (module)
            m_moduleDefaults.insert(module->name(), moduleEntry(module));
}

QVariantMap SessionSettingsKeeper::moduleEntry(QAQCModule *module)
{
    return {{s_nameKey, module->name()}, {s_enabledKey, module->isEnabled()}, {s_settingsKey, module->settings()}};
}

void SessionSettingsKeeper::store()
{
    SessionManager &session = Session();
    // A scheme the session never used keeps out of the file, as it always did: its associated results
    // would be registered when the file is opened.
    QStringList stored;
    for (DataReductionScheme *scheme : schemes()) {
        if (!scheme)
            continue;
        const QString name = scheme->drsName();
        const QVariantMap settings = scheme->settings();
        if (session.drsSettings(name).isEmpty() && settings == m_schemeDefaults.value(name))
            continue;
        session.setDRSSettings(name, settings);
        stored << name;
    }
    QList<QVariant> state;
    for (QAQCModule *module : modules())
        if (module)
            state << moduleEntry(module);
    session.setQAQCState(state);
    session.setAppState(s_markName, {{s_schemesKey, stored}});
}

void SessionSettingsKeeper::restore()
{
    // A refused file changed nothing the schemes could take back.
    if (m_openFailed)
        return;
    // A file of an earlier build holds only the settings of the schemes it mirrored, and no modules'.
    const bool earlierBuild = Session().appState(s_markName).isEmpty();
    for (DataReductionScheme *scheme : schemes())
        if (scheme)
            restoreScheme(scheme, earlierBuild);
    const QList<QVariant> state = Session().qaqcState();
    for (QAQCModule *module : modules())
        if (module)
            restoreModule(module, state, earlierBuild);
}

void SessionSettingsKeeper::restoreScheme(DataReductionScheme *scheme, bool note)
{
    const QString name = scheme->drsName();
    const QVariantMap stored = Session().drsSettings(name);
    if (stored.isEmpty() && note)
        MiLog().information(
            QStringLiteral("The session holds no settings for the %1 scheme: it starts from its defaults.").arg(name),
            QDateTime::currentDateTime());
    scheme->restoreSettings(overlaid(m_schemeDefaults.value(name), stored));
    // Still unused: the session keeps no settings of it, as the file did not.
    if (stored.isEmpty()) {
        Session().removeDRSSettings(name);
        return;
    }
    // The reader cannot make a built-in scheme to register them: the held one does, on its channels.
    scheme->restoreAfterOpen();
}

void SessionSettingsKeeper::restoreModule(QAQCModule *module, const QList<QVariant> &state, bool note)
{
    const QString name = module->name();
    QVariantMap stored;
    for (const QVariant &entry : state)
        if (entry.toMap().value(s_nameKey).toString() == name)
            stored = entry.toMap();
    if (stored.isEmpty() && note)
        MiLog().information(
            QStringLiteral("The session holds no settings for the QA/QC module %1: it starts from its defaults.")
                .arg(name),
            QDateTime::currentDateTime());
    const QVariantMap defaults = m_moduleDefaults.value(name);
    module->setSettings(overlaid(defaults.value(s_settingsKey).toMap(), stored.value(s_settingsKey).toMap()));
    module->setEnabled(stored.value(s_enabledKey, defaults.value(s_enabledKey, false)).toBool());
}
