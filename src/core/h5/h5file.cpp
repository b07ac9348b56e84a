/*
 * Wraps HDF5 files and groups in handles that can be copied, and serialises the library calls on
 * the mutex the importers use. Library calls go through guarded, which takes the lock and
 * translates errors. A File or Group holds its HDF5 objects in a shared Impl, so copies of a Group
 * refer to the same open group. Each Group also shares ownership of the H5File, which is why it
 * can outlive the File it came from.
 */
#include "h5file.h"

#include "abstractimporter.h"

#include <H5Cpp.h>

namespace h5 {

Lock::Lock()
{
    AbstractImporter::s_hdfMutex.lock();
}

Lock::~Lock()
{
    AbstractImporter::s_hdfMutex.unlock();
}

namespace {

// Runs one library call under the lock, turning the library's errors into h5::Exception.
template <typename F> auto guarded(F &&call) -> decltype(call())
{
    // Declared outside the try so that it is still held while a failed call unwinds. A half-built
    // Impl destroyed then takes the lock again on the same thread, which is why the mutex has to
    // be recursive.
    Lock lock;
    try {
        H5::Exception::dontPrint();
        return call();
    } catch (const H5::Exception &error) {
        // Only the detail text is carried over, so callers need not know the HDF5 exception types.
        throw Exception(error.getDetailMsg());
    }
}

} // namespace

struct Group::Impl
{
    std::shared_ptr<H5::H5File> file;
    H5::Group group;

    ~Impl()
    {
        Lock lock;
        // Members are destroyed after this body, when the lock is already released; assigning an
        // empty group closes the HDF5 handle while it is still held.
        group = H5::Group();
    }
};

struct File::Impl
{
    std::shared_ptr<H5::H5File> file;

    ~Impl()
    {
        Lock lock;
        file.reset();
    }
};

Group::Group() = default;
Group::~Group() = default;
Group::Group(const Group &) = default;
Group &Group::operator=(const Group &) = default;
Group::Group(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

bool Group::isValid() const
{
    // False for a default-constructed Group, on which the other methods throw.
    return m_impl != nullptr;
}

bool Group::exist(const QString &name) const
{
    if (!m_impl)
        throw Exception("h5::Group: no group");
    return guarded([&] { return m_impl->group.nameExists(name.toStdString()); });
}

QStringList Group::listObjectNames() const
{
    if (!m_impl)
        throw Exception("h5::Group: no group");
    return guarded([&] {
        QStringList names;
        const hsize_t count = m_impl->group.getNumObjs();
        for (hsize_t i = 0; i < count; ++i)
            names << QString::fromStdString(m_impl->group.getObjnameByIdx(i));
        return names;
    });
}

Group Group::getGroup(const QString &name) const
{
    if (!m_impl)
        throw Exception("h5::Group: no group");
    return guarded([&] {
        auto impl = std::make_shared<Impl>();
        impl->file = m_impl->file;
        impl->group = m_impl->group.openGroup(name.toStdString());
        return Group(impl);
    });
}

Group Group::createGroup(const QString &name)
{
    if (!m_impl)
        throw Exception("h5::Group: no group");
    return guarded([&] {
        auto impl = std::make_shared<Impl>();
        impl->file = m_impl->file;
        impl->group = m_impl->group.createGroup(name.toStdString());
        return Group(impl);
    });
}

File::File(const QString &path, OpenMode mode)
{
    // H5F_ACC_TRUNC creates the file or empties an existing one; the other two modes need a file
    // that is already there.
    const unsigned flags = mode == ReadOnly ? H5F_ACC_RDONLY : mode == ReadWrite ? H5F_ACC_RDWR : H5F_ACC_TRUNC;
    m_impl = guarded([&] {
        auto impl = std::make_shared<Impl>();
        impl->file = std::make_shared<H5::H5File>(path.toStdString(), flags);
        return impl;
    });
}

File::~File() = default;

Group File::root() const
{
    return guarded([&] {
        auto impl = std::make_shared<Group::Impl>();
        impl->file = m_impl->file;
        impl->group = m_impl->file->openGroup("/");
        return Group(impl);
    });
}

Group File::getGroup(const QString &name) const
{
    // The temporary root group ends with this statement; the returned group has its own share of
    // the file.
    return root().getGroup(name);
}

Group File::createGroup(const QString &name)
{
    return root().createGroup(name);
}

} // namespace h5
