/*
 * Implements the record that describes a plug-in and the base class that carries one. A plug-in
 * passes its record to the PluginInterface constructor; the manager later reads it through
 * metaData() and, for a python script, replaces it on the new object with setMetaData().
 */
#include "plugins/mireloplugin.h"

namespace MireloPlugin {

namespace {
const int s_metaDataTypeId = qRegisterMetaType<PluginMetaData>("MireloPlugin::PluginMetaData");
}

PluginMetaData::PluginMetaData() = default;

PluginMetaData::PluginMetaData(Type type, const QString &name, const QString &description, const QString &version,
                               const QString &authors, const QString &contact, const QString &references,
                               const QString &libraryPath, const QString &pythonPath, bool valid, bool disabled,
                               bool spareFlag)
    : type(type), name(name), description(description), version(version), authors(authors), contact(contact),
      references(references), libraryPath(libraryPath), pythonPath(pythonPath), valid(valid), disabled(disabled),
      spareFlag(spareFlag)
{
}

PluginInterface::PluginInterface(PluginMetaData metaData) : m_metaData(std::move(metaData))
{
    // The registration itself runs when the static is initialised, not here.
    Q_UNUSED(s_metaDataTypeId)
}

PluginInterface::PluginInterface(const PluginInterface &other) = default;

PluginInterface &PluginInterface::operator=(const PluginInterface &other) = default;

PluginInterface::~PluginInterface() = default;

PluginMetaData &PluginInterface::metaData()
{
    // A reference to the member itself: what a caller writes through it stays in the plug-in.
    return m_metaData;
}

void PluginInterface::setMetaData(const PluginMetaData &metaData)
{
    m_metaData = metaData;
}

} // namespace MireloPlugin
