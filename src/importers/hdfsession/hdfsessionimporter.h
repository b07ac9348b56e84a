#pragma once

#include "channels/timeseriesdata.h"
#include "plugins/abstractimporter.h"
#include "plugins/mireloplugin.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace h5 {
class File;
class Group;
} // namespace h5

using MireloPlugin::PluginInterface;

// Reader of saved sessions: restores the whole file into the process-wide session.
class HDFSessionImporter : public AbstractImporter, public PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MireloPluginInterface_iid FILE "sessionprobe.json")
    Q_INTERFACES(MireloPlugin::PluginInterface)

public:
    HDFSessionImporter();
    ~HDFSessionImporter() override;

    QObject *newInstance() override;
    Q_INVOKABLE bool correctFormat() override;
    QString fileExtensions() override;

Q_SIGNALS:
    void sessionDRSSettings(QVariantMap settings);

public Q_SLOTS:
    void importData(bool addToSession) override;

private:
    void restore(const h5::File &file);
    void restoreIdentity(const h5::Group &root);
    void restoreStatsMethods(const h5::Group &root);
    void restoreSelectionGroups(const h5::Group &root);
    void restoreFiles(const h5::Group &root);
    void restoreSamples(const h5::Group &root);
    void restoreLaserLogSamples(const h5::Group &root);
    void restoreMessages(const h5::Group &root);
    TimeSeriesData::ColumnPtr readIndexTime(const h5::Group &root, ColumnBounds &bounds);
    void restoreChannels(const h5::Group &root);
    void restoreDRSSettings(const h5::Group &root);
    void restoreViewStates(const h5::Group &root);
    void restoreNotes(const h5::Group &root);
    void restoreRMData(const h5::Group &root);
    void restorePluginStates(const h5::Group &root);
    void finishRestore();
    // Why the file must not reach the HDF5 library, or empty.
    QString damageBeforeOpening() const;
    void failRestore(const QString &error);
    void refuse(const QString &text);

    // What the restore lost without failing, logged and announced as it ends.
    QStringList m_warnings;
};
