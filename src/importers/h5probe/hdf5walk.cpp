#include "hdf5walk.h"

#include "h5/h5file.h"
#include "probesteps.h"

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
    try {
        m_steps.step(QStringLiteral("opening the file"));
        const h5::File file(m_path, h5::File::ReadOnly);
        m_steps.step(QStringLiteral("opening the root group"));
        walkGroup(file.root(), QStringLiteral("/"), 0);
    } catch (const h5::Exception &) {
    }
}

void HDF5Walk::walkGroup(const h5::Group &group, const QString &where, int depth)
{
    readAttributes(group, where);
    if (depth >= s_maxDepth)
        return;
    QStringList names;
    try {
        m_steps.step(QStringLiteral("listing the members of ") + quoted(where));
        names = group.listObjectNames();
    } catch (const h5::Exception &) {
        return;
    }
    for (const QString &name : names) {
        const QString path = where + name;
        try {
            m_steps.step(QStringLiteral("opening ") + quoted(path));
            const h5::Group::MemberKind kind = group.memberKind(name);
            if (kind == h5::Group::GroupMember)
                walkGroup(group.getGroup(name), path + QLatin1Char('/'), depth + 1);
            else if (kind == h5::Group::DataSetMember)
                readDataSet(group, name, path);
        } catch (const h5::Exception &) {
        }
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
    QStringList names;
    try {
        m_steps.step(QStringLiteral("listing the attributes of ") + quoted(where));
        names = object.attributeNames();
    } catch (const h5::Exception &) {
        return;
    }
    for (const QString &name : names) {
        try {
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
        } catch (const h5::Exception &) {
        }
    }
}
