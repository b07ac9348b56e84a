#pragma once

#include "h5export.h"
#include "h5lock.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// A thin layer over the HDF5 C++ interface. Every call holds the process-wide HDF5 lock, and
// failures of the library surface as h5::Exception.
namespace H5 {
class H5File;
class H5Object;
} // namespace H5

namespace h5 {

class MIRELO_H5_EXPORT Exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The stored element types the readers tell apart.
enum class StoredType {
    VarUtf8String,  // variable-length C string, UTF-8
    VarAsciiString, // variable-length C string, ASCII
    Int32,          // the native 32-bit signed integer
    Float,          // the native 32-bit float
    Double,         // the native 64-bit float
    Other
};

struct Object;

// An attribute of a group or a dataset.
class MIRELO_H5_EXPORT Attribute
{
public:
    Attribute();
    ~Attribute();
    Attribute(const Attribute &);
    Attribute &operator=(const Attribute &);

    QString name() const;
    StoredType storedType() const;
    // Empty for a scalar dataspace.
    std::vector<std::uint64_t> dimensions() const;
    std::uint64_t elementCount() const;

    // Each read refuses anything but one element (a scalar or a single-element dataspace).
    QString readString() const;
    std::int32_t readInt() const;
    double readDouble() const;
    float readFloat() const;

    struct Impl;

private:
    explicit Attribute(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
    friend struct Object;
};

// Attribute access shared by groups and datasets.
struct MIRELO_H5_EXPORT Object
{
    virtual ~Object();
    bool hasAttribute(const QString &name) const;
    Attribute getAttribute(const QString &name) const;
    QStringList attributeNames() const;
    // Texts are variable-length UTF-8 strings in a scalar dataspace.
    void writeAttribute(const QString &name, const QString &text);
    void writeAttribute(const QString &name, std::int32_t value);
    void writeAttribute(const QString &name, double value);
    void writeAttribute(const QString &name, std::int64_t value);
    void writeAttribute(const QString &name, float value);
    void removeAttribute(const QString &name);

protected:
    virtual H5::H5Object *h5Object() const = 0;
    virtual std::shared_ptr<H5::H5File> h5File() const = 0;
};

class MIRELO_H5_EXPORT DataSet : public Object
{
public:
    DataSet();
    ~DataSet() override;
    DataSet(const DataSet &);
    DataSet &operator=(const DataSet &);

    QString name() const;
    StoredType storedType() const;
    std::vector<std::uint64_t> dimensions() const;
    std::uint64_t elementCount() const;

    // Bytes the elements take as stored (element count times the stored type's size).
    std::uint64_t declaredBytes() const;
    // Bytes of data the file holds for the dataset; 0 when nothing was written.
    std::uint64_t storedBytes() const;
    // True when the dataset passes through a filter (compression, checksum, shuffle).
    bool isFiltered() const;
    // Refuses, naming the dataset, declared data that no stored data backs: nothing stored for a
    // non-empty dataset, or less stored than declared without a filter.
    void requireStoredData() const;

    // Reads a one-dimensional column of exactly `expected` numbers as doubles.
    void readDoubles(double *out, std::uint64_t expected) const;
    // Reads a text dataset of one element.
    QString readString() const;

    struct Impl;

protected:
    H5::H5Object *h5Object() const override;
    std::shared_ptr<H5::H5File> h5File() const override;

private:
    explicit DataSet(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
    friend class Group;
};

// A group of an open file; it keeps the file open for as long as it lives.
class MIRELO_H5_EXPORT Group : public Object
{
public:
    enum MemberKind { GroupMember, DataSetMember, OtherMember };

    Group();
    ~Group() override;
    Group(const Group &);
    Group &operator=(const Group &);

    bool isValid() const;
    QString name() const;
    bool exist(const QString &name) const;
    std::uint64_t memberCount() const;
    // Member names by the name index, in increasing (byte) order.
    QStringList listObjectNames() const;
    MemberKind memberKind(const QString &name) const;
    Group getGroup(const QString &name) const;
    Group createGroup(const QString &name);
    DataSet getDataSet(const QString &name) const;
    // A one-dimensional column of doubles.
    DataSet createDataSet(const QString &name, const double *values, std::uint64_t count);
    // A text dataset: a variable-length UTF-8 string in a scalar dataspace.
    DataSet createDataSet(const QString &name, const QString &text);
    void removeMember(const QString &name);

    struct Impl;

protected:
    H5::H5Object *h5Object() const override;
    std::shared_ptr<H5::H5File> h5File() const override;

private:
    explicit Group(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
    friend class File;
};

class MIRELO_H5_EXPORT File
{
public:
    enum OpenMode { ReadOnly, ReadWrite, Truncate };

    // `userBlock` bytes at the start of a new file are left to the caller (Truncate only; 0 or a
    // power of two of at least 512).
    File(const QString &path, OpenMode mode, std::uint64_t userBlock = 0);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // The root group "/".
    Group root() const;
    Group getGroup(const QString &name) const;
    Group createGroup(const QString &name);
    // Flushes and closes the file; throws when that fails. Groups still held keep it open.
    void close();

    // True once a file could not be closed (a write failed for lack of space): the library's own
    // shutdown at exit crashes on such a file, so the program ends without it.
    static bool anyLeftOpen();

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace h5
