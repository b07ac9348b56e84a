/*
 * Wraps the HDF5 C++ library in small handles for files, groups, datasets and attributes. A handle
 * points to a shared Impl that holds the library object and a share of the file, so a group or
 * attribute keeps its file object alive after the File is gone. Library calls go through guarded,
 * which holds the h5 lock and turns library errors into h5::Exception. Failures met while handles
 * are destroyed cannot be thrown; release records them and File::close reports them. A file that
 * could not be closed is remembered in a second set, so that nothing tries again.
 */
#include "h5file.h"

#include <QFile>

#include <H5Cpp.h>

#include <memory>
#include <set>
#include <string>

namespace h5 {

namespace {

// The files of which an object failed to close (its data may be unwritten): a destructor cannot throw,
// so the file's close reports it. Guarded by the h5 lock.
// Weak entries: a file's control block outlives it while an entry names it, so no new file is taken for it.
std::set<std::weak_ptr<H5::H5File>, std::owner_less<>> &filesWithCloseFailure()
{
    static std::set<std::weak_ptr<H5::H5File>, std::owner_less<>> files;
    return files;
}

// A file the library could not close (its disk full) stays in the library's tables, and a second close
// of it crashes: its object is never closed again nor deleted, as the library leaves the file. Guarded
// by the h5 lock.
std::set<const H5::H5File *> &unclosableFiles()
{
    static std::set<const H5::H5File *> files;
    return files;
}

// Closes the file once; false, and the file is marked, when the library could not.
bool closeOnce(H5::H5File &file)
{
    // Also taken while guarded already holds it, as in File::close, so the lock must allow the
    // same thread to enter again.
    Lock lock;
    if (unclosableFiles().count(&file) > 0)
        return false;
    try {
        H5::Exception::dontPrint();
        file.close();
    } catch (const H5::Exception &) {
        // The address serves as the key. It cannot come to mean another file, because
        // closeAndDelete never frees a marked object.
        unclosableFiles().insert(&file);
        Lock::noteFileLeftOpen();
        return false;
    }
    return true;
}

// The deleter of a file: the last holder closes it.
void closeAndDelete(H5::H5File *file)
{
    // Deleting a marked file would run the library's destructor, which closes again, so the object
    // is left allocated on purpose.
    if (closeOnce(*file))
        delete file;
}

// Releases an object held by a destructor; a failure is kept for the file's close.
template <typename T> void release(T &object, const std::shared_ptr<H5::H5File> &file)
{
    // Handles may be dropped on any thread, and the assignment below calls the library, so the
    // lock is needed here too.
    Lock lock;
    try {
        H5::Exception::dontPrint();
        // Assigning an empty object closes the held one at a point where the error can still be
        // caught; the library's own destructor then has nothing left to close.
        object = T();
    } catch (const H5::Exception &) {
        if (file)
            filesWithCloseFailure().insert(file);
    }
}

// Runs one library call under the lock, turning the library's errors into h5::Exception.
template <typename F> auto guarded(F &&call) -> decltype(call())
{
    Lock lock;
    try {
        // Stops the library from printing its error stack; the text travels in the exception
        // instead.
        H5::Exception::dontPrint();
        return call();
    } catch (const H5::Exception &error) {
        throw Exception(error.getFuncName() + ": " + error.getDetailMsg());
    }
}

std::string utf8(const QString &text)
{
    // Object and attribute names go to the library as UTF-8; file paths do not pass through here.
    return text.toUtf8().toStdString();
}

H5::StrType textType()
{
    // A new string type is ASCII by default, so the character set is named; classify then reports
    // what is written with it as VarUtf8String.
    H5::StrType type(H5::PredType::C_S1, H5T_VARIABLE);
    type.setCset(H5T_CSET_UTF8);
    return type;
}

// The transfer of one text element. By default the library converts through two buffers of 1 MB,
// zeroed on every read or write, on memory that is mostly freshly mapped.
H5::DSetMemXferPropList oneTextTransfer()
{
    H5::DSetMemXferPropList transfer;
    // One variable-length text is just a small reference in these buffers, so 4096 bytes are
    // ample. The null pointers let the library allocate the buffers itself.
    transfer.setBuffer(4096, nullptr, nullptr);
    return transfer;
}

StoredType classify(const H5::DataType &type)
{
    // Text needs its length kind and character set looked at, so it is settled before the numbers.
    // Fixed-length text ends as Other.
    if (type.getClass() == H5T_STRING) {
        const H5::StrType text(type.getId());
        if (text.isVariableStr()) {
            const H5T_cset_t cset = text.getCset();
            if (cset == H5T_CSET_UTF8)
                return StoredType::VarUtf8String;
            if (cset == H5T_CSET_ASCII)
                return StoredType::VarAsciiString;
        }
        return StoredType::Other;
    }
    // Equality covers size and byte order as well: a 64-bit integer, or a 32-bit one in foreign
    // byte order, is Other even though the library could convert it.
    if (type == H5::PredType::NATIVE_INT)
        return StoredType::Int32;
    if (type == H5::PredType::NATIVE_FLOAT)
        return StoredType::Float;
    if (type == H5::PredType::NATIVE_DOUBLE)
        return StoredType::Double;
    return StoredType::Other;
}

std::vector<std::uint64_t> dimensionsOf(const H5::DataSpace &space)
{
    const int rank = space.getSimpleExtentNdims();
    // A 3 by 5 space gives {3, 5}. A single scalar value has rank 0 and gives an empty list, and
    // the library is not asked to fill it.
    std::vector<hsize_t> dims(rank > 0 ? size_t(rank) : 0);
    if (rank > 0)
        space.getSimpleExtentDims(dims.data());
    return std::vector<std::uint64_t>(dims.begin(), dims.end());
}

// Refuses anything but one element; the caller's name goes into the message.
void requireOneElement(const H5::DataSpace &space, const std::string &what)
{
    // Scalar spaces and simple ones of extent {1} or {1, 1} pass; {2} throws, and so does an empty
    // space, reported as 0 elements.
    const H5S_class_t kind = space.getSimpleExtentType();
    if (kind == H5S_SCALAR)
        return;
    if (kind == H5S_SIMPLE && space.getSimpleExtentNpoints() == 1)
        return;
    throw Exception(what + ": expected a single value, found " + std::to_string(space.getSimpleExtentNpoints()) +
                    " elements");
}

void requireText(const H5::DataType &type, const std::string &what)
{
    // Both character sets are accepted since ASCII bytes are valid UTF-8, which is how the callers
    // decode them.
    const StoredType stored = classify(type);
    if (stored != StoredType::VarUtf8String && stored != StoredType::VarAsciiString)
        throw Exception(what + ": not a variable-length text");
}

} // namespace

// ---- Attribute ----

struct Attribute::Impl
{
    // Declared before the attribute, hence destroyed after it: when this is the last share, the
    // file closes with its object already released.
    std::shared_ptr<H5::H5File> file;
    H5::Attribute attribute;
    std::string name;

    ~Impl() { release(attribute, file); }
};

Attribute::Attribute() = default;
Attribute::~Attribute() = default;
// Copies share one Impl, so they stand for the same open attribute, which is closed when the last
// copy goes.
Attribute::Attribute(const Attribute &) = default;
Attribute &Attribute::operator=(const Attribute &) = default;
Attribute::Attribute(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

static void requireAttribute(const std::shared_ptr<Attribute::Impl> &impl)
{
    // A default-constructed handle has no Impl; this turns its use into an exception instead of a
    // null access.
    if (!impl)
        throw Exception("h5::Attribute: no attribute");
}

QString Attribute::name() const
{
    // Uses the name kept at opening, so it needs neither lock nor library, and an empty handle
    // gives an empty name rather than an exception.
    return m_impl ? QString::fromStdString(m_impl->name) : QString();
}

StoredType Attribute::storedType() const
{
    requireAttribute(m_impl);
    return guarded([&] { return classify(m_impl->attribute.getDataType()); });
}

std::vector<std::uint64_t> Attribute::dimensions() const
{
    requireAttribute(m_impl);
    return guarded([&] { return dimensionsOf(m_impl->attribute.getSpace()); });
}

std::uint64_t Attribute::elementCount() const
{
    requireAttribute(m_impl);
    // The product of the dimensions: {2, 3} gives 6, a scalar gives 1.
    return guarded([&] { return std::uint64_t(m_impl->attribute.getSpace().getSimpleExtentNpoints()); });
}

QString Attribute::readString() const
{
    requireAttribute(m_impl);
    return guarded([&] {
        const std::string what = "attribute \"" + m_impl->name + "\"";
        requireOneElement(m_impl->attribute.getSpace(), what);
        const H5::DataType type = m_impl->attribute.getDataType();
        requireText(type, what);
        std::string text;
        // The stored string type is also the memory type, so ASCII and UTF-8 texts are both read
        // without a change of character set.
        m_impl->attribute.read(m_impl->attribute.getStrType(), text);
        return QString::fromUtf8(text.data(), int(text.size()));
    });
}

std::int32_t Attribute::readInt() const
{
    requireAttribute(m_impl);
    return guarded([&] {
        // Must come before the read, which writes as many values as the attribute has: three
        // integers would put 12 bytes into the 4 of value.
        requireOneElement(m_impl->attribute.getSpace(), "attribute \"" + m_impl->name + "\"");
        std::int32_t value = 0;
        // The library converts from the stored number type, so a stored 2.7 arrives as 2.
        m_impl->attribute.read(H5::PredType::NATIVE_INT32, &value);
        return value;
    });
}

double Attribute::readDouble() const
{
    requireAttribute(m_impl);
    return guarded([&] {
        requireOneElement(m_impl->attribute.getSpace(), "attribute \"" + m_impl->name + "\"");
        double value = 0;
        m_impl->attribute.read(H5::PredType::NATIVE_DOUBLE, &value);
        return value;
    });
}

float Attribute::readFloat() const
{
    requireAttribute(m_impl);
    return guarded([&] {
        requireOneElement(m_impl->attribute.getSpace(), "attribute \"" + m_impl->name + "\"");
        float value = 0;
        m_impl->attribute.read(H5::PredType::NATIVE_FLOAT, &value);
        return value;
    });
}

// ---- Object ----

Object::~Object() = default;

bool Object::hasAttribute(const QString &name) const
{
    // The derived handle supplies its library object here, which lets groups and datasets share
    // this attribute code; null means an empty handle.
    H5::H5Object *object = h5Object();
    if (!object)
        throw Exception("h5: no object");
    return guarded([&] { return object->attrExists(utf8(name)); });
}

Attribute Object::getAttribute(const QString &name) const
{
    H5::H5Object *object = h5Object();
    if (!object)
        throw Exception("h5: no object");
    return guarded([&] {
        const std::string key = utf8(name);
        // Tested first so that the message names the attribute.
        if (!object->attrExists(key))
            throw Exception("attribute \"" + key + "\" not found");
        auto impl = std::make_shared<Attribute::Impl>();
        // The attribute takes its own share of the file, so it may outlive the group or dataset it
        // came from.
        impl->file = h5File();
        impl->attribute = object->openAttribute(key);
        impl->name = key;
        return Attribute(impl);
    });
}

QStringList Object::attributeNames() const
{
    H5::H5Object *object = h5Object();
    if (!object)
        throw Exception("h5: no object");
    return guarded([&] {
        QStringList names;
        const int count = object->getNumAttrs();
        // The attribute opened for its name is a temporary, closed before the next one is opened.
        for (int i = 0; i < count; ++i)
            names << QString::fromStdString(object->openAttribute(unsigned(i)).getName());
        return names;
    });
}

namespace {

template <typename T>
void writeNumberAttribute(H5::H5Object *object, const std::string &key, const H5::PredType &type, T value)
{
    // Type and shape of an attribute are fixed when it is created, so an old one is removed rather
    // than overwritten; a number may thus replace a text.
    if (object->attrExists(key))
        object->removeAttr(key);
    H5::Attribute attribute = object->createAttribute(key, type, H5::DataSpace(H5S_SCALAR));
    attribute.write(type, &value);
}

} // namespace

void Object::writeAttribute(const QString &name, const QString &text)
{
    H5::H5Object *object = h5Object();
    if (!object)
        throw Exception("h5: no object");
    guarded([&] {
        const std::string key = utf8(name);
        // Replaces an existing attribute of whatever type, as writeNumberAttribute does.
        if (object->attrExists(key))
            object->removeAttr(key);
        const H5::StrType type = textType();
        H5::Attribute attribute = object->createAttribute(key, type, H5::DataSpace(H5S_SCALAR));
        const QByteArray bytes = text.toUtf8();
        // A variable-length element in memory is a pointer to zero-terminated text, hence the
        // address of data in the write. bytes owns the characters and must live until the write
        // returns.
        const char *data = bytes.constData();
        attribute.write(type, &data);
    });
}

void Object::writeAttribute(const QString &name, std::int32_t value)
{
    H5::H5Object *object = h5Object();
    if (!object)
        throw Exception("h5: no object");
    guarded([&] { writeNumberAttribute(object, utf8(name), H5::PredType::NATIVE_INT32, value); });
}

void Object::writeAttribute(const QString &name, std::int64_t value)
{
    H5::H5Object *object = h5Object();
    if (!object)
        throw Exception("h5: no object");
    // Stored with 64 bits, so storedType reports this attribute as Other, not Int32.
    guarded([&] { writeNumberAttribute(object, utf8(name), H5::PredType::NATIVE_INT64, value); });
}

void Object::writeAttribute(const QString &name, double value)
{
    H5::H5Object *object = h5Object();
    if (!object)
        throw Exception("h5: no object");
    guarded([&] { writeNumberAttribute(object, utf8(name), H5::PredType::NATIVE_DOUBLE, value); });
}

void Object::writeAttribute(const QString &name, float value)
{
    H5::H5Object *object = h5Object();
    if (!object)
        throw Exception("h5: no object");
    guarded([&] { writeNumberAttribute(object, utf8(name), H5::PredType::NATIVE_FLOAT, value); });
}

void Object::removeAttribute(const QString &name)
{
    H5::H5Object *object = h5Object();
    if (!object)
        throw Exception("h5: no object");
    // A missing name is an error from the library and throws, unlike writeAttribute, which looks
    // first.
    guarded([&] { object->removeAttr(utf8(name)); });
}

// ---- DataSet ----

struct DataSet::Impl
{
    // As in Attribute::Impl, comes before the library object so that it is destroyed after it.
    std::shared_ptr<H5::H5File> file;
    H5::DataSet dataSet;
    std::string name;

    ~Impl() { release(dataSet, file); }
};

DataSet::DataSet() = default;
DataSet::~DataSet() = default;
DataSet::DataSet(const DataSet &) = default;
DataSet &DataSet::operator=(const DataSet &) = default;
DataSet::DataSet(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

H5::H5Object *DataSet::h5Object() const
{
    // Points into the shared Impl, so it is valid while some copy of this handle exists.
    return m_impl ? &m_impl->dataSet : nullptr;
}

std::shared_ptr<H5::H5File> DataSet::h5File() const
{
    return m_impl ? m_impl->file : nullptr;
}

static void requireDataSet(const std::shared_ptr<DataSet::Impl> &impl)
{
    if (!impl)
        throw Exception("h5::DataSet: no dataset");
}

QString DataSet::name() const
{
    return m_impl ? QString::fromStdString(m_impl->name) : QString();
}

StoredType DataSet::storedType() const
{
    requireDataSet(m_impl);
    return guarded([&] { return classify(m_impl->dataSet.getDataType()); });
}

std::vector<std::uint64_t> DataSet::dimensions() const
{
    requireDataSet(m_impl);
    return guarded([&] { return dimensionsOf(m_impl->dataSet.getSpace()); });
}

std::uint64_t DataSet::elementCount() const
{
    requireDataSet(m_impl);
    return guarded([&] { return std::uint64_t(m_impl->dataSet.getSpace().getSimpleExtentNpoints()); });
}

std::uint64_t DataSet::declaredBytes() const
{
    requireDataSet(m_impl);
    return guarded([&] {
        // Element count times the size of the stored type: 1000 doubles declare 8000 bytes.
        const std::uint64_t count = std::uint64_t(m_impl->dataSet.getSpace().getSimpleExtentNpoints());
        return count * std::uint64_t(m_impl->dataSet.getDataType().getSize());
    });
}

std::uint64_t DataSet::storedBytes() const
{
    requireDataSet(m_impl);
    // Space the file gives to the values: 0 if none was allocated, and the reduced size for
    // compressed data.
    return guarded([&] { return std::uint64_t(m_impl->dataSet.getStorageSize()); });
}

bool DataSet::isFiltered() const
{
    requireDataSet(m_impl);
    return guarded([&] { return m_impl->dataSet.getCreatePlist().getNfilters() > 0; });
}

void DataSet::requireStoredData() const
{
    // For 8000 declared bytes, 8000 stored pass, and 3000 pass if a filter such as compression
    // explains the difference. 3000 without a filter throw, as do 0 with or without one. An empty
    // dataset declares 0 and passes.
    const std::uint64_t declared = declaredBytes();
    const std::uint64_t stored = storedBytes();
    if (declared == 0 || (stored > 0 && (stored >= declared || isFiltered())))
        return;
    throw Exception("dataset \"" + m_impl->name + "\": declares " + std::to_string(declared) +
                    " bytes of data but the file stores " + std::to_string(stored));
}

void DataSet::readDoubles(double *out, std::uint64_t expected) const
{
    requireDataSet(m_impl);
    guarded([&] {
        // The caller's buffer has room for expected values, so rank and length must match exactly
        // before the library may write to it.
        const std::vector<std::uint64_t> dims = dimensionsOf(m_impl->dataSet.getSpace());
        const std::string what = "dataset \"" + m_impl->name + "\"";
        if (dims.size() != 1)
            throw Exception(what + ": expected one dimension, found " + std::to_string(dims.size()));
        if (dims.front() != expected)
            throw Exception(what + ": expected " + std::to_string(expected) + " values, found " +
                            std::to_string(dims.front()));
        // Integer columns are accepted too, as the library converts them to double.
        if (m_impl->dataSet.getTypeClass() != H5T_FLOAT && m_impl->dataSet.getTypeClass() != H5T_INTEGER)
            throw Exception(what + ": not a column of numbers");
        // Nothing is read for an empty column, so out may be null then.
        if (expected > 0)
            m_impl->dataSet.read(out, H5::PredType::NATIVE_DOUBLE);
    });
}

QString DataSet::readString() const
{
    requireDataSet(m_impl);
    return guarded([&] {
        const std::string what = "dataset \"" + m_impl->name + "\"";
        requireOneElement(m_impl->dataSet.getSpace(), what);
        requireText(m_impl->dataSet.getDataType(), what);
        std::string text;
        // ALL for both spaces means the whole dataset, which the check above has limited to one
        // element.
        m_impl->dataSet.read(text, m_impl->dataSet.getStrType(), H5::DataSpace::ALL, H5::DataSpace::ALL,
                             oneTextTransfer());
        return QString::fromUtf8(text.data(), int(text.size()));
    });
}

// ---- Group ----

struct Group::Impl
{
    std::shared_ptr<H5::H5File> file;
    H5::Group group;
    std::string name;

    ~Impl() { release(group, file); }
};

struct File::Impl
{
    std::shared_ptr<H5::H5File> file;

    ~Impl()
    {
        // Held over both steps, because the reset may be the last one and close the file.
        Lock lock;
        // No close() will come to report a recorded failure, so the entry is dropped. This
        // precedes the reset because the entry is looked up through the pointer.
        if (file)
            filesWithCloseFailure().erase(file);
        file.reset();
    }
};

Group::Group() = default;
Group::~Group() = default;
Group::Group(const Group &) = default;
Group &Group::operator=(const Group &) = default;
Group::Group(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

H5::H5Object *Group::h5Object() const
{
    return m_impl ? &m_impl->group : nullptr;
}

std::shared_ptr<H5::H5File> Group::h5File() const
{
    return m_impl ? m_impl->file : nullptr;
}

static void requireGroup(const std::shared_ptr<Group::Impl> &impl)
{
    if (!impl)
        throw Exception("h5::Group: no group");
}

bool Group::isValid() const
{
    return m_impl != nullptr;
}

QString Group::name() const
{
    return m_impl ? QString::fromStdString(m_impl->name) : QString();
}

bool Group::exist(const QString &name) const
{
    requireGroup(m_impl);
    // Looks for a link of this name without opening what it leads to.
    return guarded([&] { return m_impl->group.nameExists(utf8(name)); });
}

std::uint64_t Group::memberCount() const
{
    requireGroup(m_impl);
    return guarded([&] { return std::uint64_t(m_impl->group.getNumObjs()); });
}

QStringList Group::listObjectNames() const
{
    requireGroup(m_impl);
    return guarded([&] {
        QStringList names;
        const hsize_t count = m_impl->group.getNumObjs();
        for (hsize_t i = 0; i < count; ++i)
            names << QString::fromStdString(m_impl->group.getObjnameByIdx(i));
        return names;
    });
}

Group::MemberKind Group::memberKind(const QString &name) const
{
    requireGroup(m_impl);
    return guarded([&] {
        // A name that does not exist throws from the library; OtherMember is for objects that are
        // neither group nor dataset, such as a named type.
        switch (m_impl->group.childObjType(utf8(name))) {
        case H5O_TYPE_GROUP:
            return GroupMember;
        case H5O_TYPE_DATASET:
            return DataSetMember;
        default:
            return OtherMember;
        }
    });
}

Group Group::getGroup(const QString &name) const
{
    requireGroup(m_impl);
    return guarded([&] {
        auto impl = std::make_shared<Impl>();
        impl->file = m_impl->file;
        // Kept as the caller gave it, relative to this group: "b" opened inside "a" is named "b",
        // not "/a/b".
        impl->name = utf8(name);
        impl->group = m_impl->group.openGroup(impl->name);
        return Group(impl);
    });
}

Group Group::createGroup(const QString &name)
{
    requireGroup(m_impl);
    return guarded([&] {
        auto impl = std::make_shared<Impl>();
        impl->file = m_impl->file;
        impl->name = utf8(name);
        // The library refuses a name already in use, so this throws instead of opening the
        // existing group.
        impl->group = m_impl->group.createGroup(impl->name);
        return Group(impl);
    });
}

DataSet Group::getDataSet(const QString &name) const
{
    requireGroup(m_impl);
    return guarded([&] {
        auto impl = std::make_shared<DataSet::Impl>();
        // Sharing the file object here lets the dataset outlive this group and the File it came
        // from.
        impl->file = m_impl->file;
        impl->name = utf8(name);
        impl->dataSet = m_impl->group.openDataSet(impl->name);
        return DataSet(impl);
    });
}

DataSet Group::createDataSet(const QString &name, const double *values, std::uint64_t count)
{
    requireGroup(m_impl);
    return guarded([&] {
        auto impl = std::make_shared<DataSet::Impl>();
        impl->file = m_impl->file;
        impl->name = utf8(name);
        // One dimension of fixed length, the form readDoubles asks for. A count of 0 makes an
        // empty column, and values may then be null.
        const hsize_t dims[1] = {hsize_t(count)};
        impl->dataSet = m_impl->group.createDataSet(impl->name, H5::PredType::NATIVE_DOUBLE, H5::DataSpace(1, dims));
        if (count > 0)
            impl->dataSet.write(values, H5::PredType::NATIVE_DOUBLE);
        return DataSet(impl);
    });
}

DataSet Group::createDataSet(const QString &name, const QString &text)
{
    requireGroup(m_impl);
    return guarded([&] {
        auto impl = std::make_shared<DataSet::Impl>();
        impl->file = m_impl->file;
        impl->name = utf8(name);
        const H5::StrType type = textType();
        // A scalar space makes the dataset a single text, which readString requires.
        impl->dataSet = m_impl->group.createDataSet(impl->name, type, H5::DataSpace(H5S_SCALAR));
        const QByteArray bytes = text.toUtf8();
        // Points into bytes, which therefore has to stay alive until the write is done.
        const char *data = bytes.constData();
        impl->dataSet.write(&data, type, H5::DataSpace::ALL, H5::DataSpace::ALL, oneTextTransfer());
        return DataSet(impl);
    });
}

void Group::removeMember(const QString &name)
{
    requireGroup(m_impl);
    // Takes away the link; a handle already open on the object stays usable until it is released.
    guarded([&] { m_impl->group.unlink(utf8(name)); });
}

// ---- File ----

bool File::anyLeftOpen()
{
    return Lock::fileLeftOpen();
}

File::File(const QString &path, OpenMode mode, std::uint64_t userBlock)
{
    // Modes other than ReadOnly and ReadWrite create the file anew and discard existing content.
    const unsigned flags = mode == ReadOnly ? H5F_ACC_RDONLY : mode == ReadWrite ? H5F_ACC_RDWR : H5F_ACC_TRUNC;
    m_impl = guarded([&] {
        auto impl = std::make_shared<Impl>();
        H5::FileCreatPropList creation;
        // The user block is fixed at creation, so it is ignored when an existing file is opened.
        // The library accepts powers of two from 512 upwards, such as 512 or 1024.
        if (mode == Truncate && userBlock > 0)
            creation.setUserblock(hsize_t(userBlock));
        // The path takes the encoding Qt uses for file names, unlike names inside the file. The
        // deleter replaces a plain delete, which could close a file that had already failed to
        // close.
        impl->file = std::shared_ptr<H5::H5File>(new H5::H5File(QFile::encodeName(path).toStdString(), flags, creation),
                                                 &closeAndDelete);
        return impl;
    });
}

File::~File() = default;

Group File::root() const
{
    // After close() the Impl remains but its file is null, so both are tested.
    if (!m_impl || !m_impl->file)
        throw Exception("h5::File: closed");
    return guarded([&] {
        auto impl = std::make_shared<Group::Impl>();
        impl->file = m_impl->file;
        impl->name = "/";
        impl->group = m_impl->file->openGroup("/");
        return Group(impl);
    });
}

Group File::getGroup(const QString &name) const
{
    // The temporary root group is released when the call ends; the returned group has its own
    // share of the file.
    return root().getGroup(name);
}

Group File::createGroup(const QString &name)
{
    return root().createGroup(name);
}

void File::close()
{
    // Makes a second close() do nothing once the first has succeeded.
    if (!m_impl || !m_impl->file)
        return;
    guarded([&] {
        // Taken out now but reported last, so an object that failed earlier does not keep the file
        // from being flushed and closed.
        const bool objectFailed = filesWithCloseFailure().erase(m_impl->file) > 0;
        // Brings write errors to light as an exception while the file is still held; ~Impl then
        // still gets to close it.
        m_impl->file->flush(H5F_SCOPE_GLOBAL);
        // On failure closeOnce has marked the file, so the deleter will neither close nor delete
        // it later.
        if (!closeOnce(*m_impl->file))
            throw Exception("h5::File::close: H5Fclose failed");
        // If this was the last share, the deleter calls closeOnce again; the file is already
        // closed, so that does nothing and the object is deleted.
        m_impl->file.reset();
        if (objectFailed)
            throw Exception("h5::File::close: an object of the file could not be written");
    });
}

} // namespace h5
