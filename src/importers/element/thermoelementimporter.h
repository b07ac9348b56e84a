/*
 * Declares one class that serves both as the importer and as the plug-in object Qt loads, so the
 * plug-in metadata and the importer overrides sit together.
 */
#pragma once

#include "plugins/abstractimporter.h"
#include "plugins/mireloplugin.h"

class DataManager;

using MireloPlugin::PluginInterface;

// Importer of Thermo Element and Neptune text exports.
class ThermoElementImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid FILE "elementprobe.json")
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    ThermoElementImporter();

    bool correctFormat() override;
    QString fileExtensions() override;
    QObject *newInstance() override;

public Q_SLOTS:
    void importData(bool addToSession) override;

private:
    // Null unless the constructor sets it.
    DataManager *m_dataManager = nullptr;
};
