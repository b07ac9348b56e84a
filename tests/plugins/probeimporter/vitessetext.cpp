/*
 * Binds ProbeImporter's file check to the ".vit" ending and one header line.
 */
#include "probeimporter.h"

// Takes ".vit" files that start with "VITESSE".
class VitesseText : public ProbeImporter
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    // Case counts: ".VIT" or "Vitesse" is refused.
    VitesseText() : ProbeImporter("VitesseText", ".vit", "VITESSE") {}
    QObject *newInstance() override { return new VitesseText; }
};

#include "vitessetext.moc"
