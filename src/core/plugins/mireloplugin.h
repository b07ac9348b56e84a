#pragma once

#include "mirelocore.h"

#include <QMetaType>
#include <QObject>
#include <QString>

// The plug-in contract shared by the core and every plug-in.
//
// A plug-in class derives first from the base class of its kind and second from
// PluginInterface, written unqualified (`using MireloPlugin::PluginInterface;`) so that the
// meta-object cast answers both "PluginInterface" and the interface id:
//
//     class MyImporter : public AbstractImporter, public PluginInterface
//     {
//         Q_OBJECT
//         Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
//         Q_INTERFACES(MireloPlugin::PluginInterface)
//         ...
//     };
namespace MireloPlugin {
Q_NAMESPACE_EXPORT(MIRELO_CORE_EXPORT)

enum Type : int { Importer = 0, Exporter = 1, DRS = 2, QAQC = 3, UI = 4 };
Q_ENUM_NS(Type)

// The description of one plug-in, compiled or python.
class MIRELO_CORE_EXPORT PluginMetaData
{
public:
    PluginMetaData();
    PluginMetaData(Type type, const QString &name, const QString &description, const QString &version,
                   const QString &authors, const QString &contact, const QString &references,
                   const QString &libraryPath, const QString &pythonPath, bool valid, bool disabled, bool spareFlag);
    PluginMetaData(const PluginMetaData &) = default;
    PluginMetaData(PluginMetaData &&) = default;
    PluginMetaData &operator=(const PluginMetaData &) = default;
    PluginMetaData &operator=(PluginMetaData &&) = default;
    ~PluginMetaData() = default;

    Type type = Importer;
    QString name;
    QString description;
    QString version;
    QString authors;
    QString contact;
    QString references;
    QString libraryPath;
    QString pythonPath;
    bool valid = true;
    bool disabled = false;
    bool spareFlag = true;
};

// The interface every compiled plug-in exposes: its description and a factory of new objects.
class MIRELO_CORE_EXPORT PluginInterface
{
public:
    explicit PluginInterface(PluginMetaData metaData);
    PluginInterface(const PluginInterface &other);
    PluginInterface &operator=(const PluginInterface &other);
    virtual ~PluginInterface();

    // A new object of the concrete plug-in class, without parent; the caller owns it.
    virtual QObject *newInstance() = 0;

    PluginMetaData &metaData();
    void setMetaData(const PluginMetaData &metaData);

protected:
    PluginMetaData m_metaData;
};

} // namespace MireloPlugin

#define MireloPluginInterface_iid "com.mirelo-software.mirelo4.PluginInterface"

Q_DECLARE_INTERFACE(MireloPlugin::PluginInterface, MireloPluginInterface_iid)
Q_DECLARE_METATYPE(MireloPlugin::PluginMetaData)
