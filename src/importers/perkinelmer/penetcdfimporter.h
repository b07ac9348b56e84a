/*
 * Declares the Qt plugin that offers the PerkinElmer netCDF import to the program: the Q_ macros
 * publish its interface and metadata file, and the overrides answer format checks and imports.
 */
#pragma once

#include "plugins/abstractimporter.h"
#include "plugins/mireloplugin.h"

class DataManager;

using MireloPlugin::PluginInterface;

// Importer of PerkinElmer netCDF runs.
class PENetCDFImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid FILE "perkinelmerprobe.json")
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    PENetCDFImporter();

    bool correctFormat() override;
    QString fileExtensions() override;
    QObject *newInstance() override;

public Q_SLOTS:
    void importData(bool addToSession) override;

private:
    DataManager *m_dataManager = nullptr;
};
