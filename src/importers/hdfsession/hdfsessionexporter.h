#pragma once

#include "plugins/abstractexporter.h"
#include "plugins/mireloplugin.h"

#include <QString>

namespace h5 {
class Group;
}

using MireloPlugin::PluginInterface;

// Writer of saved sessions: the whole open session in the layout its reader takes, written to a
// temporary file beside the target and renamed over it after a clean close.
class HDFSessionExporter : public AbstractExporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    HDFSessionExporter();
    ~HDFSessionExporter() override;

    QObject *newInstance() override;

public Q_SLOTS:
    void exportData() override;

private:
    void writeSession(const QString &path);
    void writeRootAttributes(h5::Group &root);
    void writeRecords(h5::Group &root);
    void writeChannels(h5::Group &root);
    void writePluginStates(h5::Group &root);
};
