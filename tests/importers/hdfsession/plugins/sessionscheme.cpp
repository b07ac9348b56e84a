/*
 * Provides a scheme plug-in that reduces nothing and reports the end of a run at once. Its only
 * record is a counter kept as a property of the application object, where code outside this
 * library can read it by name.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/mireloplugin.h"

#include <QCoreApplication>

using MireloPlugin::PluginInterface;

// A scheme that counts, on the application object, how often its associated results are
// registered.
class SessionTreeScheme : public DataReductionScheme, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    // Both bases get the same name, which is also the key of the scheme's settings in the minimal
    // session.
    SessionTreeScheme()
        : DataReductionScheme(QStringLiteral("SessionTreeScheme")),
          PluginInterface(MireloPlugin::PluginMetaData(
              MireloPlugin::DRS, QStringLiteral("SessionTreeScheme"), QStringLiteral("Scheme of the session tests"),
              QStringLiteral("1.0"), QStringLiteral("mirelo-software"), QStringLiteral("tests@mirelo.invalid"),
              QStringLiteral("None"), QString(), QString(), true, false, true))
    {
    }

    QObject *newInstance() override { return new SessionTreeScheme; }
    QWidget *settingsWidget() override { return nullptr; }
    QWidget *PTsettingsWidget() override { return nullptr; }
    void registerAssociatedResults() override
    {
        QCoreApplication *app = QCoreApplication::instance();
        // A property not yet set reads as 0, so the first registration stores 1.
        app->setProperty("associatedResultsRegistered", app->property("associatedResultsRegistered").toInt() + 1);
    }

public Q_SLOTS:
    // The signal goes out before runDRS returns, so a listener has to be connected beforehand.
    void runDRS() override { emit finished(); }
};

#include "sessionscheme.moc"
