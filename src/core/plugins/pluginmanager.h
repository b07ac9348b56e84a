#pragma once

#include "mirelocore.h"
#include "plugins/mireloplugin.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class AbstractExporter;
class AbstractImporter;
class DataReductionScheme;
class QAQCModule;
class UIPlugin;
class QPluginLoader;

// The registry of every plug-in of the running program: discovery, switches and object making.
//
// Two locks: m_mutex serialises the making of objects and discovery's loading and unloading of
// libraries; m_registryMutex guards the maps, host paths and kind switches, and is held only
// while they are copied or changed.
class MIRELO_CORE_EXPORT PluginManager : public QObject
{
    Q_OBJECT

public:
    using MetaDataMap = QMap<QString, MireloPlugin::PluginMetaData>;

    explicit PluginManager(QObject *parent = nullptr);
    ~PluginManager() override;

    // The folder discovery lists when the program runs in startFolder: out of "tests", then out
    // of "debug" or "release" (any case), then into "plugins" when there is one.
    static QString pluginFolder(const QString &startFolder);

    void enablePluginTypes(const QStringList &types);
    void setEnabled(const QString &name, bool enabled);

    QStringList names() const;
    MireloPlugin::PluginMetaData metaData(const QString &name) const;
    MetaDataMap allMetaData() const;
    MetaDataMap importerMetaData() const;
    MetaDataMap exporterMetaData() const;
    MetaDataMap drsMetaData() const;
    MetaDataMap qaqcMetaData() const;
    MetaDataMap uiMetaData() const;
    QString getListOfImportFileTypes();

    MireloPlugin::PluginMetaData parsePyPluginHeader(const QString &fileName, MireloPlugin::Type ptype);
    MireloPlugin::Type parsePyPluginType(const QString &fileName);
    void registerPythonPlugin(MireloPlugin::PluginMetaData metaData);

    // A new object of the named plug-in (the caller owns it), null when its library yields none;
    // throws std::runtime_error for an unknown name.
    QObject *createInstance(const QString &name);
    AbstractImporter *createImporter(const QString &name);
    AbstractExporter *createExporter(const QString &name);
    QAQCModule *createQAQCModule(const QString &name);
    UIPlugin *createUIPlugin(const QString &name);
    DataReductionScheme *createDRS(const QString &name);

    void initializeUIPlugins();
    QMap<QString, UIPlugin *> uiPluginInstances() const;

Q_SIGNALS:
    void pluginsChanged();
    void progress(int);

public Q_SLOTS:
    void findPlugins();
    void findPythonPlugins(QString hostPath, QString searchPath, MireloPlugin::Type ptype);

public:
    Q_INVOKABLE AbstractImporter *sessionImporter();
    Q_INVOKABLE AbstractExporter *sessionExporter();

private:
    // Files one record found by discovery (step "file the copy by its kind").
    void fileDiscovered(MireloPlugin::PluginMetaData metaData, QObject *root);
    void scanHostFolder(const MireloPlugin::PluginMetaData &host);
    MetaDataMap *kindMap(MireloPlugin::Type type);
    QString *hostPathMember(MireloPlugin::Type type);

    QMap<MireloPlugin::Type, bool> m_enabledTypes;
    MetaDataMap m_allMetaData;
    MetaDataMap m_importerMetaData;
    MetaDataMap m_exporterMetaData;
    MetaDataMap m_drsMetaData;
    MetaDataMap m_qaqcMetaData;
    MetaDataMap m_uiMetaData;
    QString m_importerHostPath;
    QString m_drsHostPath;
    QString m_qaqcHostPath;
    QString m_uiHostPath;
    QString m_exporterHostPath;
    QMap<QString, UIPlugin *> m_uiPluginInstances;
    // The loaders of the libraries that discovery or a making loaded, by path (under m_mutex): a
    // making then needs no new loader, which would look at the file again.
    QHash<QString, std::shared_ptr<QPluginLoader>> m_loaders;
    std::mutex m_mutex;
    mutable std::mutex m_registryMutex;
};

// The one plug-in manager of the process.
MIRELO_CORE_EXPORT PluginManager &Plugins();
