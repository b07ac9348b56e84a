/*
 * Sets up ProbeImporter to accept ".h5" files by their first line.
 */
#include "probeimporter.h"

// Takes ".h5" files that start with "TOF".
class ICPTOFImporter : public ProbeImporter
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    // The whole trimmed line must equal "TOF"; "TOF 2" fails.
    ICPTOFImporter() : ProbeImporter("ICPTOFImporter", ".h5", "TOF") {}
    QObject *newInstance() override { return new ICPTOFImporter; }
};

#include "icptofimporter.moc"
