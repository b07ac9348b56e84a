/*
 * Finds plug-in libraries and python scripts, keeps their descriptions by name and makes objects
 * from them. findPlugins() loads each accepted library and hands its root object to
 * fileDiscovered(), which fills the maps and, for a python host, has that host's script folder
 * scanned. createInstance() later looks a name up and asks the library for a new object. Two
 * non-recursive mutexes divide the state: m_mutex covers loaders and object making,
 * m_registryMutex the maps; where both are held, m_mutex is taken first. Signals are emitted with
 * neither held, so that slots may call back in.
 */
#include "plugins/pluginmanager.h"

#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "plugins/abstractexporter.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginfilefilter.h"
#include "plugins/qaqcmodule.h"
#include "plugins/uiplugin.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QSettings>

#include <stdexcept>

using MireloPlugin::PluginMetaData;
using MireloPlugin::Type;

namespace {

struct PythonHost
{
    const char *name;
    Type type;
    const char *settingKey;
    const char *defaultFolder;
};

// The python hosts, one per kind, and where each looks for its scripts.
const PythonHost s_pythonHosts[] = {
    {"PythonImporter", MireloPlugin::Importer, "Paths/ImportersPath", "/Importers"},
    {"PythonExporter", MireloPlugin::Exporter, "Paths/PythonExportersPath", "/Exporters"},
    {"PythonDRS", MireloPlugin::DRS, "Paths/DataReductionSchemesPath", "/DRS"},
    {"PythonQAQC", MireloPlugin::QAQC, "Paths/QAQCModulesPath", "/QAQC"},
    {"PythonUI", MireloPlugin::UI, "Paths/UIPluginsPath", "/UI"},
};

// Kind and name must both match: a plug-in called "PythonDRS" that declares itself an importer is
// not a host. The result points into the static table, so callers never free it.
const PythonHost *pythonHostFor(const PluginMetaData &metaData)
{
    for (const PythonHost &host : s_pythonHosts)
        if (metaData.type == host.type && metaData.name == QLatin1String(host.name))
            return &host;
    return nullptr;
}

// Hosts that stand in no registry map under their own name.
bool isHiddenHost(const QString &name)
{
    return name == QLatin1String("PythonDRS") || name == QLatin1String("PythonQAQC") ||
           name == QLatin1String("PythonUI") || name == QLatin1String("PythonImporter");
}

// Tells the kind before the library is loaded, by the start of its file name: "DRS_x.dll" gives
// DRS, and a name with none of the four prefixes gives UI. It serves the check of the enabled
// kinds; the maps are filled by the type in the plug-in's own metadata.
Type kindFromFileName(const QString &fileName)
{
    if (fileName.startsWith(QLatin1String("importer"), Qt::CaseInsensitive))
        return MireloPlugin::Importer;
    if (fileName.startsWith(QLatin1String("drs"), Qt::CaseInsensitive))
        return MireloPlugin::DRS;
    if (fileName.startsWith(QLatin1String("qaqc"), Qt::CaseInsensitive))
        return MireloPlugin::QAQC;
    if (fileName.startsWith(QLatin1String("exporter"), Qt::CaseInsensitive))
        return MireloPlugin::Exporter;
    return MireloPlugin::UI;
}

// Reads the "disabled" value that setEnabled() writes under the plug-in's name. A plug-in without
// a stored value counts as switched on.
bool isSwitchedOff(const QString &name)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Plugins"));
    settings.beginGroup(name);
    return settings.value(QStringLiteral("disabled"), false).toBool();
}

bool rootIsOfKind(QObject *root, Type type)
{
    switch (type) {
    case MireloPlugin::Importer:
        return qobject_cast<AbstractImporter *>(root) != nullptr;
    case MireloPlugin::Exporter:
        return qobject_cast<AbstractExporter *>(root) != nullptr;
    case MireloPlugin::DRS:
        return qobject_cast<DataReductionScheme *>(root) != nullptr;
    case MireloPlugin::QAQC:
        return qobject_cast<QAQCModule *>(root) != nullptr;
    case MireloPlugin::UI:
        return qobject_cast<UIPlugin *>(root) != nullptr;
    }
    return false;
}

QString lowerKindName(Type type)
{
    return QString::fromLatin1(QMetaEnum::fromType<Type>().valueToKey(type)).toLower();
}

// The record a script starts from before its header lines are applied.
PluginMetaData scriptRecord(Type type, const QString &hostPath, const QString &scriptPath)
{
    // The host's library goes into libraryPath and the script into pythonPath: createInstance()
    // loads the first and passes the second to the object. The record starts as not valid until a
    // name has been read.
    return PluginMetaData(type, QString(), QString(), QString(), QString(), QString(), QString(), hostPath, scriptPath,
                          false, false, true);
}

// Applies the header lines among the first 20 that match the pattern; returns whether a type line
// named the kind. Reading stops at a type line that names another kind.
bool readScriptHeader(QFile &file, const QRegularExpression &pattern, bool readContact, Type type,
                      PluginMetaData &record)
{
    const QString wanted = lowerKindName(type);
    bool typeMatched = false;
    // Lines that match nothing count towards the 20 as well, so a header below a long opening
    // comment isn't seen.
    for (int lines = 0; lines < 20 && !file.atEnd(); ++lines) {
        const QString line = QString::fromUtf8(file.readLine());
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch())
            continue;
        const QString key = match.captured(1).toLower();
        const QString value = line.section(QLatin1Char(':'), -1).trimmed();
        if (key == QLatin1String("name"))
            record.name = value;
        else if (key == QLatin1String("description"))
            record.description = value;
        else if (key == QLatin1String("version"))
            record.version = value;
        else if (key == QLatin1String("authors"))
            record.authors = value;
        else if (key == QLatin1String("contact") && readContact)
            record.contact = value;
        else if (key == QLatin1String("references"))
            record.references = value;
        else if (key == QLatin1String("type")) {
            // Fields read before this line stay in the record; the callers drop it when the result
            // is false.
            if (value.toLower() != wanted)
                break;
            typeMatched = true;
        }
    }
    return typeMatched;
}

std::runtime_error namedError(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

} // namespace

PluginManager::PluginManager(QObject *parent) : QObject(parent)
{
    const QMetaEnum kinds = QMetaEnum::fromType<Type>();
    for (int i = 0; i < kinds.keyCount(); ++i)
        m_enabledTypes.insert(static_cast<Type>(kinds.value(i)), true);
}

PluginManager::~PluginManager()
{
    // The interface plug-in objects are ours (those made before a remake were scheduled for deletion then).
    QMap<QString, UIPlugin *> instances;
    {
        std::lock_guard<std::mutex> registry(m_registryMutex);
        instances.swap(m_uiPluginInstances);
    }
    qDeleteAll(instances);
}

// Steps up out of build folders: /app/release/tests becomes /app/release, then /app, and the
// result is /app/plugins. cd() leaves the path unchanged when there is no plugins folder, so the
// folder reached is then returned itself.
QString PluginManager::pluginFolder(const QString &startFolder)
{
    QDir dir(startFolder);
    if (dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    const QString name = dir.dirName().toLower();
    if (name == QLatin1String("debug") || name == QLatin1String("release"))
        dir.cdUp();
    dir.cd(QStringLiteral("plugins"));
    return dir.absolutePath();
}

// The map that holds one kind. Callers must hold m_registryMutex for as long as they use the
// pointer; a number outside the enumeration gives null.
PluginManager::MetaDataMap *PluginManager::kindMap(Type type)
{
    switch (type) {
    case MireloPlugin::Importer:
        return &m_importerMetaData;
    case MireloPlugin::Exporter:
        return &m_exporterMetaData;
    case MireloPlugin::DRS:
        return &m_drsMetaData;
    case MireloPlugin::QAQC:
        return &m_qaqcMetaData;
    case MireloPlugin::UI:
        return &m_uiMetaData;
    }
    return nullptr;
}

// Needs the same lock as kindMap(). The path is empty until scanHostFolder() has run for that
// kind; parsePyPluginHeader() copies it into its records.
QString *PluginManager::hostPathMember(Type type)
{
    switch (type) {
    case MireloPlugin::Importer:
        return &m_importerHostPath;
    case MireloPlugin::Exporter:
        return &m_exporterHostPath;
    case MireloPlugin::DRS:
        return &m_drsHostPath;
    case MireloPlugin::QAQC:
        return &m_qaqcHostPath;
    case MireloPlugin::UI:
        return &m_uiHostPath;
    }
    return nullptr;
}

void PluginManager::findPlugins()
{
    QMap<QString, UIPlugin *> oldInstances;
    {
        std::lock_guard<std::mutex> registry(m_registryMutex);
        // Swapped out under the lock and deleted after it, because a destructor that asks this
        // manager for its maps would otherwise wait for a mutex its own thread holds.
        oldInstances.swap(m_uiPluginInstances);
    }
    qDeleteAll(oldInstances);

    {
        // No object is made while discovery loads and unloads libraries.
        std::unique_lock<std::mutex> making(m_mutex);
        // Dropping a loader leaves its library loaded: objects of it may live on.
        m_loaders.clear();
        const QString folder = pluginFolder(QCoreApplication::applicationDirPath());
        qDebug().noquote() << "Looking for plugins in:" << folder;
        MiLog().debug(QStringLiteral("Looking for plugins in: ") + folder, QDateTime::currentDateTime());

        const QFileInfoList files = QDir(folder).entryInfoList(
            {QStringLiteral("*.dylib"), QStringLiteral("*.dll"), QStringLiteral("*.so")}, QDir::Files, QDir::NoSort);
        const int count = files.size();
        for (int i = 0; i < count; ++i) {
            const QFileInfo &file = files.at(i);
            // Released for the signal: a directly called slot that makes a plug-in object needs
            // m_mutex, which one thread can't lock twice.
            making.unlock();
            // Counted before the file is handled: of 3 files the first gives 33, the second 66,
            // and the last 100 while it is still to be loaded.
            emit progress(int((i + 1) * 100.0 / count));
            making.lock();

            const Type prefixKind = kindFromFileName(file.fileName());
            {
                std::lock_guard<std::mutex> registry(m_registryMutex);
                if (!m_enabledTypes.value(prefixKind, true))
                    continue;
            }
            if (!PluginFileFilter::accepts(file.fileName()))
                continue;
            qDebug().noquote() << "Trying to load:" << file.fileName();
            const auto loader = std::make_shared<QPluginLoader>(file.absoluteFilePath());
            // metaData() reads the JSON from the file without running its code, so a refused
            // library needs no unload.
            if (!PluginFileFilter::acceptsMetaData(loader->metaData())) {
                qDebug().noquote() << "Left unloaded by its metadata:" << file.fileName();
                continue;
            }
            QObject *root = loader->instance();
            if (!root) {
                qDebug().noquote() << QStringLiteral(
                                          "Could not load the following plugin at QPluginLoader instance call: ") +
                                          file.fileName();
            } else if (auto *plugin = qobject_cast<MireloPlugin::PluginInterface *>(root)) {
                PluginMetaData metaData = plugin->metaData();
                metaData.libraryPath = file.absoluteFilePath();
                metaData.disabled = isSwitchedOff(metaData.name);
                fileDiscovered(metaData, root);
                // Keeps the loader so that createInstance() finds it by the library's path. The
                // continue passes over the unload below, which is for rejected files.
                m_loaders.insert(file.absoluteFilePath(), loader);
                continue;
            } else {
                qDebug().noquote() << QStringLiteral("Could not load the following plugin at PluginInterface cast: ") +
                                          file.fileName();
            }
            if (!loader->unload())
                qDebug().noquote() << file.fileName() +
                                          QStringLiteral(
                                              " was loaded, but could not be unloaded. This may be an issue with ") +
                                          file.fileName();
        }
    }

    // Must stay outside the block above: createInstance() locks m_mutex for each interface plug-in
    // and would wait on this thread's own lock.
    initializeUIPlugins();
    emit pluginsChanged();
}

// Needs a host that pythonHostFor() knows, since the entry is used without a null test;
// fileDiscovered() calls it only then. With /app as the application's folder and no setting,
// PythonImporter's scripts are sought in /app/Importers.
void PluginManager::scanHostFolder(const PluginMetaData &host)
{
    const PythonHost *entry = pythonHostFor(host);
    const QString folder =
        QSettings()
            .value(QLatin1String(entry->settingKey), QCoreApplication::applicationDirPath() + entry->defaultFolder)
            .toString();
    // Takes m_registryMutex itself for each script, so it has to come before the lock below.
    findPythonPlugins(host.libraryPath, folder, host.type);
    std::lock_guard<std::mutex> registry(m_registryMutex);
    *hostPathMember(host.type) = host.libraryPath;
}

// Files one loaded library under its kind. A host is not put into its kind's map; its scripts go
// there instead. For importers, exporters and DRS the scripts are scanned even when the host is
// switched off, whereas a switched-off QAQC or UI host is passed over. m_allMetaData also receives
// switched-off plug-ins, which keeps them listed by names().
void PluginManager::fileDiscovered(PluginMetaData metaData, QObject *root)
{
    const Type type = metaData.type;
    const bool knownKind = type >= MireloPlugin::Importer && type <= MireloPlugin::UI;
    // valid is only raised here; a root of the wrong class leaves the value the plug-in gave
    // itself.
    if (knownKind && rootIsOfKind(root, type))
        metaData.valid = true;
    const bool host = pythonHostFor(metaData) != nullptr;

    if (type == MireloPlugin::Importer || type == MireloPlugin::Exporter || type == MireloPlugin::DRS) {
        if (host) {
            scanHostFolder(metaData);
            std::lock_guard<std::mutex> registry(m_registryMutex);
            if (metaData.disabled)
                kindMap(type)->remove(metaData.name);
        } else if (!metaData.disabled) {
            std::lock_guard<std::mutex> registry(m_registryMutex);
            kindMap(type)->insert(metaData.name, metaData);
        }
    } else if ((type == MireloPlugin::QAQC || type == MireloPlugin::UI) && !metaData.disabled) {
        if (host) {
            scanHostFolder(metaData);
        } else {
            std::lock_guard<std::mutex> registry(m_registryMutex);
            kindMap(type)->insert(metaData.name, metaData);
        }
    }

    if (!isHiddenHost(metaData.name)) {
        std::lock_guard<std::mutex> registry(m_registryMutex);
        m_allMetaData.insert(metaData.name, metaData);
    }
}

void PluginManager::findPythonPlugins(QString hostPath, QString searchPath, Type ptype)
{
    // QDir takes an empty path as the working directory, whose scripts would otherwise be picked
    // up.
    if (searchPath.isEmpty()) {
        qDebug().noquote()
            << "Empty path sent to PluginManager::findPythonPlugins(). No python plugins will be loaded.";
        return;
    }
    qDebug().noquote() << "Looking for python plugins for" << hostPath << "in:" << searchPath;

    // Accepts "#/ Name: x" and "# / Name: x"; the pattern in parsePyPluginHeader() takes just the
    // first form.
    static const QRegularExpression pattern(QStringLiteral("# ?/ ([A-Za-z]+): .*"));
    const QFileInfoList scripts = QDir(searchPath).entryInfoList({QStringLiteral("*.py")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo &script : scripts) {
        PluginMetaData record = scriptRecord(ptype, hostPath, script.absoluteFilePath());
        QFile file(script.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << QStringLiteral("Couldn't read python plugin: ") + script.fileName();
            continue;
        }
        if (!readScriptHeader(file, pattern, true, ptype, record)) {
            qDebug().noquote() << "Could not load python plugin" << script.fileName() << "as type" << ptype;
            continue;
        }
        record.valid = !record.name.isEmpty();
        record.disabled = isSwitchedOff(record.name);

        // Locked per script, after the file has been read. Two scripts with one name share a key:
        // the one read later replaces the other, in whatever order the folder lists them.
        std::lock_guard<std::mutex> registry(m_registryMutex);
        m_allMetaData.insert(record.name, record);
        if (!record.disabled)
            if (MetaDataMap *map = kindMap(ptype))
                map->insert(record.name, record);
    }
}

// Reads one script's header without entering it in the maps. The two failures differ: a file that
// can't be opened gives a default record, while one without a matching type line throws
// std::runtime_error. The contact line is not read and the stored switch not consulted, so
// disabled stays false.
PluginMetaData PluginManager::parsePyPluginHeader(const QString &fileName, Type ptype)
{
    QString hostPath;
    {
        std::lock_guard<std::mutex> registry(m_registryMutex);
        if (const QString *member = hostPathMember(ptype))
            hostPath = *member;
    }
    PluginMetaData record = scriptRecord(ptype, hostPath, fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("Couldn't read python plugin: ") + fileName;
        return PluginMetaData();
    }
    static const QRegularExpression pattern(QStringLiteral("#/ ([A-Za-z]+): .*"));
    if (!readScriptHeader(file, pattern, false, ptype, record)) {
        qDebug().noquote() << "Could not load python plugin" << fileName << "as type" << ptype;
        throw namedError(QStringLiteral("Could not load python plugin %1 as type %2").arg(fileName).arg(int(ptype)));
    }
    record.valid = !record.name.isEmpty();
    return record;
}

// Finds the kind a script declares, anywhere in the file and not just in its first 20 lines.
// Throws std::runtime_error when the file can't be read, has no such line or names an unknown
// kind.
Type PluginManager::parsePyPluginType(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("Couldn't read python plugin: ") + fileName;
        throw namedError(QStringLiteral("Couldn't read python file %1").arg(fileName));
    }
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression pattern(QStringLiteral("#/ Type: (.*)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        throw namedError(QStringLiteral("Couldn't parse plugin type from python file %1").arg(fileName));
    const QString typeText = match.captured(1).trimmed();
    qDebug().noquote() << "Found a type string of" << typeText;
    bool ok = false;
    // The lookup is case-sensitive: "DRS" gives 2, whereas "drs" sets ok to false and ends in the
    // exception.
    const int value = QMetaEnum::fromType<Type>().keyToValue(typeText.toLatin1().constData(), &ok);
    qDebug().noquote() << static_cast<Type>(value) << ok;
    if (!ok)
        throw namedError(QStringLiteral("Couldn't parse plugin type from python file %1").arg(fileName));
    return static_cast<Type>(value);
}

// An entry of the same name is replaced. The signal follows after the lock is released, because a
// slot that calls names() or metaData() takes the same mutex.
void PluginManager::registerPythonPlugin(PluginMetaData metaData)
{
    {
        std::lock_guard<std::mutex> registry(m_registryMutex);
        if (MetaDataMap *map = kindMap(metaData.type))
            map->insert(metaData.name, metaData);
        m_allMetaData.insert(metaData.name, metaData);
    }
    emit pluginsChanged();
}

// Replaces the whole selection: a kind not listed is disabled, so an empty list disables them all.
// Case doesn't matter, so "drs" enables DRS. findPlugins() consults the result; entries already in
// the maps are left alone.
void PluginManager::enablePluginTypes(const QStringList &types)
{
    const QMetaEnum kinds = QMetaEnum::fromType<Type>();
    std::lock_guard<std::mutex> registry(m_registryMutex);
    for (int i = 0; i < kinds.keyCount(); ++i) {
        const Type kind = static_cast<Type>(kinds.value(i));
        const QString key = QString::fromLatin1(kinds.key(i));
        m_enabledTypes[kind] = false;
        if (types.contains(key, Qt::CaseInsensitive)) {
            qDebug().noquote() << "Enabled plugin type" << key;
            m_enabledTypes[kind] = true;
        } else {
            qDebug().noquote() << "Disabled plugin type" << key;
        }
    }
}

// Changes the record in m_allMetaData and the stored setting, not the maps of each kind. The
// setting is written for an unknown name too, and isSwitchedOff() finds it if such a plug-in is
// discovered later.
void PluginManager::setEnabled(const QString &name, bool enabled)
{
    {
        std::lock_guard<std::mutex> registry(m_registryMutex);
        auto entry = m_allMetaData.find(name);
        if (entry != m_allMetaData.end())
            entry->disabled = !enabled;
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("Plugins"));
    settings.beginGroup(name);
    settings.setValue(QStringLiteral("disabled"), !enabled);
    settings.endGroup();
    settings.endGroup();
    emit pluginsChanged();
}

QStringList PluginManager::names() const
{
    std::lock_guard<std::mutex> registry(m_registryMutex);
    QStringList result;
    for (const PluginMetaData &entry : m_allMetaData)
        result << entry.name;
    return result;
}

PluginMetaData PluginManager::metaData(const QString &name) const
{
    std::lock_guard<std::mutex> registry(m_registryMutex);
    // An unknown name gives a default record. Its valid member is true, so the empty name is what
    // tells it apart.
    return m_allMetaData.value(name);
}

// Returns a copy, so callers can loop over it without the lock, even while the maps change. The
// getters by kind do the same.
PluginManager::MetaDataMap PluginManager::allMetaData() const
{
    std::lock_guard<std::mutex> registry(m_registryMutex);
    return m_allMetaData;
}

PluginManager::MetaDataMap PluginManager::importerMetaData() const
{
    std::lock_guard<std::mutex> registry(m_registryMutex);
    return m_importerMetaData;
}

PluginManager::MetaDataMap PluginManager::exporterMetaData() const
{
    std::lock_guard<std::mutex> registry(m_registryMutex);
    return m_exporterMetaData;
}

PluginManager::MetaDataMap PluginManager::drsMetaData() const
{
    std::lock_guard<std::mutex> registry(m_registryMutex);
    return m_drsMetaData;
}

PluginManager::MetaDataMap PluginManager::qaqcMetaData() const
{
    std::lock_guard<std::mutex> registry(m_registryMutex);
    return m_qaqcMetaData;
}

PluginManager::MetaDataMap PluginManager::uiMetaData() const
{
    std::lock_guard<std::mutex> registry(m_registryMutex);
    return m_uiMetaData;
}

// Builds a filter such as "*.csv *.txt". An object of each importer is made just to ask for its
// extensions, which loads libraries that aren't loaded yet.
QString PluginManager::getListOfImportFileTypes()
{
    QStringList extensions;
    for (const PluginMetaData &entry : importerMetaData()) {
        AbstractImporter *importer = nullptr;
        try {
            importer = createImporter(entry.name);
        } catch (const std::exception &) {
        }
        if (!importer)
            continue;
        const QString text = importer->fileExtensions();
        if (!extensions.contains(text))
            extensions << text;
        delete importer;
    }
    extensions.removeDuplicates();

    QString result;
    for (const QString &text : qAsConst(extensions)) {
        if (text == QLatin1String(".pxp") || text.isEmpty())
            continue;
        if (!text.contains(QLatin1Char(';'))) {
            result += QLatin1Char('*') + text + QLatin1Char(' ');
            continue;
        }
        // With "*.csv " already in the result, ".csv;.txt" adds only "*.txt ".
        for (const QString &part : text.split(QLatin1Char(';')))
            if (!result.contains(part))
                result += QLatin1Char('*') + part + QLatin1Char(' ');
    }
    return result.trimmed();
}

// Makes a new object by plug-in name, holding m_mutex throughout so that it can't overlap with the
// loading in findPlugins(). An unknown name throws std::runtime_error; a library that fails to
// load or has no PluginInterface gives null.
QObject *PluginManager::createInstance(const QString &name)
{
    std::lock_guard<std::mutex> making(m_mutex);
    PluginMetaData entry;
    bool found = false;
    {
        std::lock_guard<std::mutex> registry(m_registryMutex);
        for (const PluginMetaData &candidate : qAsConst(m_allMetaData)) {
            if (candidate.name == name) {
                entry = candidate;
                found = true;
            }
        }
    }
    if (!found)
        throw namedError(QStringLiteral("Couldn't find a plugin by name: %1").arg(name));

    // For a script this path is its host's, so scripts of one host share a loader.
    std::shared_ptr<QPluginLoader> loader = m_loaders.value(entry.libraryPath);
    if (!loader)
        loader = std::make_shared<QPluginLoader>(entry.libraryPath);
    QObject *root = loader->instance();
    auto *plugin = root ? qobject_cast<MireloPlugin::PluginInterface *>(root) : nullptr;
    if (!plugin) {
        m_loaders.remove(entry.libraryPath);
        const bool unloaded = loader->unload();
        qDebug().noquote() << "Couldn't make instance of" << name
                           << (unloaded ? "and unloaded the plugin successfully" : "but couldn't unload the plugin?");
        return nullptr;
    }

    // Runs with m_mutex held, so a plug-in's constructor must not ask the manager for another
    // object.
    QObject *object = plugin->newInstance();
    // These properties tell the host's object which script it stands for; createDRS() reads two of
    // them back. setMetaData() replaces the host's description with the script's.
    if (object && !entry.pythonPath.isEmpty()) {
        object->setProperty("pythonPath", entry.pythonPath);
        object->setProperty("DRSName", entry.name);
        object->setProperty("task_title", entry.name);
        if (auto *objectPlugin = qobject_cast<MireloPlugin::PluginInterface *>(object))
            objectPlugin->setMetaData(entry);
    }
    // The loader is kept, never unloaded: objects of the library may live on.
    m_loaders.insert(entry.libraryPath, loader);
    return object;
}

namespace {

// The object as T, or null; an object of another class is deleted.
template <typename T> T *castOrDelete(QObject *object)
{
    T *result = qobject_cast<T *>(object);
    if (!result)
        delete object;
    return result;
}

} // namespace

// Null means that the library failed or the object is of another class; an unknown name comes
// through as the exception of createInstance(). The same holds for the other create methods.
AbstractImporter *PluginManager::createImporter(const QString &name)
{
    return castOrDelete<AbstractImporter>(createInstance(name));
}

AbstractExporter *PluginManager::createExporter(const QString &name)
{
    return castOrDelete<AbstractExporter>(createInstance(name));
}

QAQCModule *PluginManager::createQAQCModule(const QString &name)
{
    return castOrDelete<QAQCModule>(createInstance(name));
}

DataReductionScheme *PluginManager::createDRS(const QString &name)
{
    DataReductionScheme *scheme = castOrDelete<DataReductionScheme>(createInstance(name));
    // A scheme made from a script takes the script's name; a compiled one keeps its own.
    if (scheme && !scheme->property("pythonPath").toString().isEmpty())
        scheme->setDRSName(scheme->property("DRSName").toString());
    return scheme;
}

// Unlike the other create methods this one keeps the pointer, null included, and the manager
// deletes the object, so callers must not.
UIPlugin *PluginManager::createUIPlugin(const QString &name)
{
    UIPlugin *plugin = castOrDelete<UIPlugin>(createInstance(name));
    PluginMetaData metaData;
    {
        std::lock_guard<std::mutex> registry(m_registryMutex);
        m_uiPluginInstances.insert(name, plugin);
        metaData = m_uiMetaData.value(name);
    }
    if (plugin)
        plugin->setProperty("metadata", QVariant::fromValue(metaData));
    return plugin;
}

void PluginManager::initializeUIPlugins()
{
    qDebug().noquote() << Q_FUNC_INFO;
    QMap<QString, UIPlugin *> oldInstances;
    {
        std::lock_guard<std::mutex> registry(m_registryMutex);
        oldInstances.swap(m_uiPluginInstances);
    }
    // deleteLater() leaves the old objects alive until control returns to the event loop, so one
    // of them may still be on the call stack here.
    for (UIPlugin *plugin : qAsConst(oldInstances))
        if (plugin)
            plugin->deleteLater();

    // Loops over a copy, since createUIPlugin() takes both mutexes. Exceptions are caught per
    // plug-in, so one failure doesn't keep the rest from being made.
    for (const PluginMetaData &entry : uiMetaData()) {
        try {
            createUIPlugin(entry.name);
        } catch (const std::exception &error) {
            qDebug().noquote() << "Couldn't make interface plugin" << entry.name << error.what();
        }
    }
}

// The map is a copy but the objects stay the manager's: findPlugins() and initializeUIPlugins()
// delete them, after which the pointers are stale. Entries can be null.
QMap<QString, UIPlugin *> PluginManager::uiPluginInstances() const
{
    std::lock_guard<std::mutex> registry(m_registryMutex);
    return m_uiPluginInstances;
}

AbstractImporter *PluginManager::sessionImporter()
{
    return createImporter(QStringLiteral("HDFSessionImporter"));
}

AbstractExporter *PluginManager::sessionExporter()
{
    return createExporter(QStringLiteral("HDFSessionExporter"));
}

PluginManager &Plugins()
{
    // Made at the first call, which C++ guards against concurrent callers, and destroyed at
    // program exit. As a QObject the manager belongs to the thread of that first call.
    static PluginManager manager;
    return manager;
}
