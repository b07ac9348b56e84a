#include "h5/h5file.h"
#include "plugins/mireloplugin.h"
#include "plugins/uiplugin.h"

#include <QCoreApplication>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<bool> s_hold{false};
std::atomic<bool> s_holding{false};
} // namespace

// While held, a restore of the panel's state waits inside the reader, which holds the HDF5 lock.
extern "C" Q_DECL_EXPORT void sessionTreePanelHold(bool hold)
{
    s_hold = hold;
}

extern "C" Q_DECL_EXPORT bool sessionTreePanelHolding()
{
    return s_holding;
}

using MireloPlugin::PluginInterface;

// An interface plug-in whose state is one integer attribute, kept on the application object as
// "panelState"; a restore puts what it read into "panelRestored". With "panelRefuses" set it
// stores and restores nothing.
class SessionTreePanel : public UIPlugin, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid)
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    SessionTreePanel()
        : PluginInterface(MireloPlugin::PluginMetaData(
              MireloPlugin::UI, QStringLiteral("SessionTreePanel"), QStringLiteral("Panel of the session tests"),
              QStringLiteral("1.0"), QStringLiteral("mirelo-software"), QStringLiteral("tests@mirelo.invalid"),
              QStringLiteral("None"), QString(), QString(), true, false, true))
    {
    }

    QObject *newInstance() override { return new SessionTreePanel; }

    bool storeState(h5::Group &group) const override
    {
        const QCoreApplication *app = QCoreApplication::instance();
        if (app->property("panelRefuses").toBool())
            return false;
        group.writeAttribute(QStringLiteral("State"), std::int32_t(app->property("panelState").toInt()));
        return true;
    }

    bool restoreState(const h5::Group &group) override
    {
        s_holding = true;
        while (s_hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s_holding = false;
        QCoreApplication *app = QCoreApplication::instance();
        if (app->property("panelRefuses").toBool())
            return false;
        app->setProperty("panelRestored", int(group.getAttribute(QStringLiteral("State")).readInt()));
        return true;
    }
};

#include "sessionpanel.moc"
