#include "hdf5walk.h"

#include "h5/h5file.h"
#include "probesteps.h"
#include "sessionlayout.h"

#include <QList>

#include <memory>
#include <optional>
#include <utility>

namespace {

// Deeper nesting than any session has; a damaged file whose links loop stops here.
constexpr int s_maxDepth = 32;

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

HDF5Walk::HDF5Walk(const QString &path, ProbeSteps &steps) : m_path(path), m_steps(steps) {}

void HDF5Walk::run()
{
    // A file the library cannot open, and an error on any group, attribute, type or dataset
    // header, fails the check at its step: the reader is not to meet that object.
    m_steps.step(QStringLiteral("opening the file"));
    auto file = std::make_unique<h5::File>(m_path, h5::File::ReadOnly);
    m_steps.step(QStringLiteral("opening the root group"));
    walkGroup(file->root(), QStringLiteral("/"), 0);
    file.reset();
    // The library's cache after the walk hides damage that the reader's own order meets on a file
    // it has just opened: the channels once more, in that order, on the file opened afresh. What
    // the reader refuses there (a missing channel, data never written) it refuses itself.
    try {
        m_steps.step(QStringLiteral("opening the file again"));
        const h5::File again(m_path, h5::File::ReadOnly);
        walkChannels(again.root());
    } catch (const h5::Exception &) {
    }
}

void HDF5Walk::walkGroup(const h5::Group &group, const QString &where, int depth)
{
    readAttributes(group, where);
    if (depth >= s_maxDepth)
        return;
    m_steps.step(QStringLiteral("listing the members of ") + quoted(where));
    const QStringList names = group.listObjectNames();
    for (const QString &name : names) {
        const QString path = where + name;
        m_steps.step(QStringLiteral("opening ") + quoted(path));
        const h5::Group::MemberKind kind = group.memberKind(name);
        if (kind == h5::Group::GroupMember)
            walkGroup(group.getGroup(name), path + QLatin1Char('/'), depth + 1);
        else if (kind == h5::Group::DataSetMember)
            readDataSet(group, name, path);
    }
}

void HDF5Walk::readDataSet(const h5::Group &group, const QString &name, const QString &where)
{
    m_steps.step(QStringLiteral("reading the header of dataset ") + quoted(where));
    const h5::DataSet dataSet = group.getDataSet(name);
    const h5::StoredType type = dataSet.storedType();
    dataSet.dimensions();
    m_steps.step(QStringLiteral("reading the storage of dataset ") + quoted(where));
    dataSet.declaredBytes();
    dataSet.storedBytes();
    dataSet.isFiltered();
    readAttributes(dataSet, where);
    if ((type == h5::StoredType::VarUtf8String || type == h5::StoredType::VarAsciiString) &&
        dataSet.elementCount() == 1) {
        m_steps.step(QStringLiteral("reading the text of dataset ") + quoted(where));
        dataSet.readString();
    }
}

void HDF5Walk::readAttributes(const h5::Object &object, const QString &where)
{
    m_steps.step(QStringLiteral("listing the attributes of ") + quoted(where));
    const QStringList names = object.attributeNames();
    for (const QString &name : names) {
        m_steps.step(QStringLiteral("reading attribute %1 of %2").arg(quoted(name), quoted(where)));
        const h5::Attribute attribute = object.getAttribute(name);
        const h5::StoredType type = attribute.storedType();
        if (attribute.elementCount() != 1)
            continue;
        switch (type) {
        case h5::StoredType::VarUtf8String:
        case h5::StoredType::VarAsciiString:
            attribute.readString();
            break;
        case h5::StoredType::Int32:
            attribute.readInt();
            break;
        case h5::StoredType::Float:
            attribute.readFloat();
            break;
        case h5::StoredType::Double:
            attribute.readDouble();
            break;
        case h5::StoredType::Other:
            break;
        }
    }
}

void HDF5Walk::walkChannels(const h5::Group &root)
{
    // The reader takes every group's channel list, then the index time, then the channels.
    QList<std::pair<h5::Group, QStringList>> lists;
    for (const SessionLayout::ChannelGroup &entry : SessionLayout::channelGroups) {
        const QString where = QLatin1Char('/') + QLatin1String(entry.name) + QLatin1Char('/');
        m_steps.step(QStringLiteral("reading the channel list of ") + quoted(where));
        const h5::Group group = root.getGroup(QLatin1String(entry.name));
        const QString names = group.getAttribute(SessionLayout::names()).readString();
        lists.append(
            {group, names.isEmpty() ? QStringList() : names.split(SessionLayout::nameSeparator(), Qt::KeepEmptyParts)});
    }
    m_steps.step(QStringLiteral("reading the index time"));
    const h5::DataSet indexTime = root.getGroup(SessionLayout::special()).getDataSet(SessionLayout::indexTime());
    indexTime.dimensions();
    indexTime.requireStoredData();
    for (int i = 0; i < lists.size(); ++i) {
        const QString where =
            QLatin1Char('/') + QLatin1String(SessionLayout::channelGroups[size_t(i)].name) + QLatin1Char('/');
        if (!walkChannelList(lists.at(i).first, where, lists.at(i).second))
            return;
    }
}

bool HDF5Walk::walkChannelList(const h5::Group &group, const QString &where, const QStringList &names)
{
    // The reader keeps each channel open while it reads the next one, and reads its properties
    // afterwards: the same order here.
    std::optional<h5::DataSet> pending;
    QString pendingPath;
    const auto readProperties = [&] {
        if (!pending)
            return;
        m_steps.step(QStringLiteral("reading the properties of channel ") + quoted(pendingPath));
        try {
            pending->getAttribute(SessionLayout::properties()).readString();
        } catch (const h5::Exception &) {
        }
    };
    for (const QString &name : names) {
        if (name == SessionLayout::totalBeam())
            continue;
        const QString path = where + name;
        std::optional<h5::DataSet> next;
        try {
            m_steps.step(QStringLiteral("reading channel ") + quoted(path));
            next = group.getDataSet(name);
            next->dimensions();
            next->requireStoredData();
            if (!usesIndexTime(*next)) {
                m_steps.step(QStringLiteral("reading the time of channel ") + quoted(path));
                group.getDataSet(name + SessionLayout::timeSuffix()).requireStoredData();
            }
        } catch (const h5::Exception &) {
            // The reader stops at this channel.
            readProperties();
            return false;
        }
        readProperties();
        pending = std::move(next);
        pendingPath = path;
    }
    readProperties();
    return true;
}

bool HDF5Walk::usesIndexTime(const h5::DataSet &channel)
{
    m_steps.step(QStringLiteral("reading whether the channel uses the index time"));
    try {
        return channel.getAttribute(SessionLayout::usesIndexTime()).readInt() != 0;
    } catch (const h5::Exception &) {
    }
    return false;
}
