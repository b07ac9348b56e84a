/*
 * Declares the Qt plugin for X Series II exports: the Q_ macros publish its interface and metadata
 * file, and the overrides answer format checks, create further instances and start imports into
 * the held store.
 */
#pragma once

#include "plugins/abstractimporter.h"
#include "plugins/mireloplugin.h"

class DataManager;

using MireloPlugin::PluginInterface;

// Importer of Thermo X Series II comma-separated exports.
class XSeriesImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid FILE "xseriesprobe.json")
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    XSeriesImporter();

    bool correctFormat() override;
    QString fileExtensions() override;
    QObject *newInstance() override;

public Q_SLOTS:
    void importData(bool addToSession) override;

private:
    DataManager *m_dataManager = nullptr;
};
