/*
 * Declares the plugin object for iCAP exports, which adds to its base classes just the store that
 * imported data goes to.
 */
#pragma once

#include "plugins/abstractimporter.h"
#include "plugins/mireloplugin.h"

class DataManager;

using MireloPlugin::PluginInterface;

// Importer of Thermo iCAP comma-separated exports.
class ICAPImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid FILE "icapprobe.json")
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    ICAPImporter();

    Q_INVOKABLE bool correctFormat() override;
    QString fileExtensions() override;
    QObject *newInstance() override;

public Q_SLOTS:
    void importData(bool addToSession) override;

private:
    // Taken from the session in the constructor and lent to each reader; not deleted here.
    DataManager *m_dataManager = nullptr;
};
