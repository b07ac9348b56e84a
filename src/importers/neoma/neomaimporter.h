/*
 * Declares the plugin object for Neoma exports; its one field of its own is the store that the
 * reader fills.
 */
#pragma once

#include "plugins/abstractimporter.h"
#include "plugins/mireloplugin.h"

class DataManager;

using MireloPlugin::PluginInterface;

// Importer of Neoma XML-spreadsheet exports.
class NeomaImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid FILE "neomaprobe.json")
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    NeomaImporter();

    bool correctFormat() override;
    QString fileExtensions() override;
    QObject *newInstance() override;

public Q_SLOTS:
    void importData(bool addToSession) override;

private:
    // Borrowed from the session in the constructor, hence not deleted here.
    DataManager *m_dataManager = nullptr;
};
