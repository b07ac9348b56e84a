#include <QObject>

// A Qt plug-in of some other system: another interface id, no plug-in interface of ours.
class ForeignPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.OtherInterface")
};

#include "foreignplugin.moc"
