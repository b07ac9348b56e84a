/*
 * Saves the open session as one HDF5 file that takes the target's name only once it is complete.
 * exportData runs the steps under one lock: reserve a hidden neighbour of the target, let
 * writeSession fill and close it, add the checksum, then commit it. writeSession lays down root
 * attributes, record lists, channel columns and plugin states in turn, taken from the global
 * Session() and Plugins() and named by SessionLayout, which the importer uses as well. Small
 * structures become compact JSON text, channel columns numeric data sets. A failure travels as an
 * exception to exportData, which removes the temporary and throws again with path and cause.
 */
#include "hdfsessionexporter.h"

#include "h5/h5file.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "session/sessionmanager.h"
#include "sessionchecksum.h"
#include "sessionlayout.h"
#include "store/datamanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString jsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A free name beside the target; HDF5 truncates the reserved file when it creates the session.
QString reserveTemporary(const QString &target)
{
    const QFileInfo info(target);
    // A target /data/run.h5 gives a name such as /data/.run.h5.aB3xYz. Staying in the target's
    // folder keeps both on one file system, without which the rename in commit would fail.
    QTemporaryFile reserved(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    // Otherwise the destructor at the end of this function would delete the file and free the name
    // again.
    reserved.setAutoRemove(false);
    if (!reserved.open())
        throw std::runtime_error(reserved.errorString().toStdString());
    const QString path = reserved.fileName();
    reserved.close();
    return path;
}

// Flushes the file's data to the disk.
void syncToDisk(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(std::strerror(errno));
    const bool synced = ::fsync(fd) == 0;
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!synced)
        throw std::runtime_error(std::strerror(error));
}

// Puts the finished temporary in the target's place: on the disk first, with the target's permissions,
// then renamed over it, then the folder's entry on the disk. Until the rename the target is untouched.
void commit(const QString &temporary, const QString &target)
{
    // QTemporaryFile creates its file for the owner alone, so a new target is opened up to
    // rw-r--r-- (0644), while an existing one passes on its own permissions.
    if (QFileInfo::exists(target))
        QFile::setPermissions(temporary, QFile::permissions(target));
    else
        QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The data must reach the disk before the rename does; otherwise a crash could leave the
    // target's name on a file whose contents were never written out.
    syncToDisk(temporary, O_RDONLY);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        throw std::runtime_error(std::strerror(errno));
    // A throw from here would make exportData report a failed save although the new file already
    // stands under the target's name.
    try {
        syncToDisk(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
    } catch (const std::exception &) {
        // The file is in place; a folder that cannot be synced changes nothing of it.
    }
}

// The system's reason behind a failed write, which the HDF5 message does not carry: errno, cleared
// before the save, still holds it when it is one of a write's failures.
QString writeFailureReason()
{
    switch (errno) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EROFS:
    case EIO:
        return QString::fromLocal8Bit(std::strerror(errno));
    // Other values, ENOENT for example, may be left by a call whose failure did not matter, so
    // they are not offered as the reason.
    default:
        return QString();
    }
}

} // namespace

HDFSessionExporter::HDFSessionExporter()
    : PluginInterface(MireloPlugin::PluginMetaData(MireloPlugin::Exporter, QStringLiteral("HDFSessionExporter"),
                                                   QStringLiteral("Exports sessions in hdf format"),
                                                   QStringLiteral("1.0"), QStringLiteral("mirelo-software"),
                                                   QStringLiteral("support@mirelo-software.invalid"),
                                                   QStringLiteral("None"), QString(), QString(), true, false, true))
{
    setProperty("task_title", QStringLiteral("HDF Session Exporter"));
}

HDFSessionExporter::~HDFSessionExporter() = default;

QObject *HDFSessionExporter::newInstance()
{
    return new HDFSessionExporter;
}

void HDFSessionExporter::exportData()
{
    emit task(QStringLiteral("HDF Session Exporter"));
    emit progress(0);
    emit message(QStringLiteral("Saving session..."));
    const QString target = fileName();
    QString temporary;
    try {
        // Ends with the try block, so neither the handler below nor a slot called by finished()
        // runs under it.
        h5::Lock lock;
        temporary = reserveTemporary(target);
        errno = 0;
        writeSession(temporary);
        // Comes after writeSession has closed the file, since further HDF5 writes would change the
        // bytes the checksum stands for, and before commit, so that the target does not appear
        // without it.
        SessionChecksum::write(temporary);
        commit(temporary, target);
    } catch (const std::exception &error) {
        QString why = QString::fromUtf8(error.what());
        const QString reason = writeFailureReason();
        // commit throws the strerror text itself, such as "No space left on device"; this test
        // keeps it from appearing twice.
        if (!reason.isEmpty() && !why.contains(reason))
            why += QStringLiteral(" (%1)").arg(reason);
        // Empty when reserving the name itself failed, and then there is nothing to remove.
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        // The caller learns of the failure by this exception; finished() and progress(100) follow
        // a successful save only.
        throw std::runtime_error(QStringLiteral("Couldn't save session: %1, %2").arg(target, why).toStdString());
    }
    emit progress(100);
    emit message(QStringLiteral("Session saved"));
    emit finished();
}

void HDFSessionExporter::writeSession(const QString &path)
{
    h5::File file(path, h5::File::Truncate, SessionChecksum::userBlockSize);
    {
        // The inner scope ends the root handle before close(): HDF5 can keep a file open while
        // objects in it are open, and the checksum and the rename need a finished file.
        h5::Group root = file.root();
        writeRootAttributes(root);
        emit progress(10);
        writeRecords(root);
        emit progress(20);
        writeChannels(root);
        emit progress(90);
        writePluginStates(root);
    }
    file.close();
}

void HDFSessionExporter::writeRootAttributes(h5::Group &root)
{
    SessionManager &session = Session();
    DataManager *data = session.data();
    root.writeAttribute(SessionLayout::fileFormatVersion(), std::int32_t(SessionLayout::formatVersion));
    root.writeAttribute(SessionLayout::uuid(), session.uuid().toString(QUuid::WithBraces));

    QJsonObject methods;
    // Stored as a number; statsMethod in the importer takes a number or an enum key.
    methods.insert(SessionLayout::baselineKey(), int(data->baselineStatsMethod()));
    methods.insert(SessionLayout::normalKey(), int(data->normalStatsMethod()));
    root.writeAttribute(SessionLayout::statsMethods(), jsonText(methods));

    QJsonObject messages;
    MiLog().write(messages);
    root.writeAttribute(SessionLayout::messages(), jsonText(messages));

    root.writeAttribute(SessionLayout::drsSettings(), jsonText(QJsonObject::fromVariantMap(session.drsSettingsMap())));
    root.writeAttribute(SessionLayout::timeSeriesState(),
                        jsonText(QJsonObject::fromVariantMap(session.timeSeriesState())));
    root.writeAttribute(SessionLayout::qaqcState(), jsonText(QJsonArray::fromVariantList(session.qaqcState())));
    root.writeAttribute(SessionLayout::appStates(), jsonText(QJsonObject::fromVariantMap(session.appStates())));
    root.writeAttribute(SessionLayout::notes(), session.notes());

    QJsonObject materials;
    // Without a manager the attribute is still written, as {}. Materials are keyed by name, so of
    // two with the same name the later one stands.
    if (ReferenceMaterialManager *rms = session.RMs()) {
        for (ReferenceMaterial *material : rms->referenceMaterials()) {
            QJsonObject object;
            material->write(object);
            materials.insert(material->name(), object);
        }
    }
    root.writeAttribute(SessionLayout::rmData(), jsonText(materials));
}

void HDFSessionExporter::writeRecords(h5::Group &root)
{
    // The store's record forms, element by element, without its channel and result sections.
    DataManager *data = Session().data();
    // The importer takes name order for list order, so memberName(i) must give names that sort by
    // index; bare numbers would put 10 before 2.
    const auto writeList = [&root](QLatin1String name, const QList<QJsonObject> &records) {
        h5::Group group = root.createGroup(name);
        for (int i = 0; i < records.size(); ++i)
            group.createDataSet(SessionLayout::memberName(i), jsonText(records.at(i)));
    };

    QList<QJsonObject> records;
    for (const QSharedPointer<SelectionGroup> &group : data->selectionGroups()) {
        // Null groups are dropped before the numbering, so the members are numbered without gaps.
        if (!group)
            continue;
        QJsonObject object;
        group->write(object);
        // Inserted after write(), so it wins over an equal key there. The importer needs the name
        // to construct the group, before it calls read().
        object.insert(SessionLayout::nameKey(), group->name());
        records << object;
    }
    writeList(SessionLayout::selectionGroups(), records);

    records.clear();
    for (const QSharedPointer<MireloImportedFile> &file : data->importedFilesList()) {
        QJsonObject object;
        // The importer picks the class again by the file type key and ends the restore if that is
        // missing, so these write() calls have to supply it.
        if (const auto massSpec = file.objectCast<ImportedMassSpecFile>())
            massSpec->write(object);
        else if (const auto log = file.objectCast<ImportedLaserLogFile>())
            log->write(object);
        records << object;
    }
    writeList(SessionLayout::files(), records);

    records.clear();
    for (const QSharedPointer<MireloSampleMetaData> &sample : data->samplesMetaDataList()) {
        QJsonObject object;
        sample->write(object);
        records << object;
    }
    writeList(SessionLayout::samples(), records);

    records.clear();
    for (const QSharedPointer<LaserLogSample> &sample : data->laserLogSamples()) {
        QJsonObject object;
        sample->write(object);
        records << object;
    }
    writeList(SessionLayout::laserLogSamples(), records);
}

void HDFSessionExporter::writeChannels(h5::Group &root)
{
    DataManager *data = Session().data();
    const DataManager::ColumnPtr indexTime = data->indexTime();
    // The importer walks the same table and needs each group in it, so a group is created even
    // when it has no channels.
    for (const SessionLayout::ChannelGroup &entry : SessionLayout::channelGroups) {
        h5::Group group = root.createGroup(QLatin1String(entry.name));
        QStringList names;
        for (const DataManager::ChannelPtr &channel : data->timeSeriesList(entry.type, QVariantMap())) {
            // The total beam is left out because the importer calculates it again from the
            // restored channels.
            if (!channel || channel->name() == SessionLayout::totalBeam())
                continue;
            const QString stored = SessionLayout::storedName(channel->name());
            const DataManager::ColumnPtr values = channel->data();
            const DataManager::ColumnPtr time = channel->time();
            h5::DataSet dataSet =
                group.createDataSet(stored, values ? values->memptr() : nullptr, values ? values->n_elem : 0);
            // Compares the column pointers, not the values: a separate column with equal times is
            // stored in full. The null test keeps a channel without times from matching a missing
            // index time.
            const bool onIndexTime = time && time == indexTime;
            dataSet.writeAttribute(SessionLayout::usesIndexTime(), std::int32_t(onIndexTime ? 1 : 0));
            if (!onIndexTime)
                group.createDataSet(stored + SessionLayout::timeSuffix(), time ? time->memptr() : nullptr,
                                    time ? time->n_elem : 0);
            QJsonObject properties;
            for (const QByteArray &property : channel->dynamicPropertyNames()) {
                // Qt reserves the "_q_" prefix for its own dynamic properties.
                if (property.startsWith("_q_"))
                    continue;
                properties.insert(QString::fromLocal8Bit(property),
                                  QJsonValue::fromVariant(channel->property(property.constData())));
            }
            dataSet.writeAttribute(SessionLayout::properties(), jsonText(properties));
            names << stored;
        }
        // The importer restores the channels named here; the group's members alone would also
        // include the time columns.
        group.writeAttribute(SessionLayout::names(), names.join(SessionLayout::nameSeparator()));
    }
    h5::Group special = root.createGroup(SessionLayout::special());
    // Written even without an index time, as an empty data set, because the importer gives up when
    // it cannot read this one.
    special.createDataSet(SessionLayout::indexTime(), indexTime ? indexTime->memptr() : nullptr,
                          indexTime ? indexTime->n_elem : 0);
}

void HDFSessionExporter::writePluginStates(h5::Group &root)
{
    h5::Group states = root.createGroup(SessionLayout::uiPlugins());
    const QMap<QString, UIPlugin *> plugins = Plugins().uiPluginInstances();
    for (UIPlugin *plugin : plugins) {
        if (!plugin)
            continue;
        const QString name = plugin->property("metadata").value<MireloPlugin::PluginMetaData>().name;
        // The group name is the only link back to the plugin, so a nameless plugin is passed over,
        // and of several with one name the first is stored.
        if (name.isEmpty() || states.exist(name))
            continue;
        bool stored = false;
        {
            // The inner scope closes this group before it may be removed below.
            h5::Group group = states.createGroup(name);
            stored = plugin->storeState(group);
        }
        // Dropping the unused group means that the importer offers restoreState only to plugins
        // that stored something.
        if (!stored)
            states.removeMember(name);
    }
}
