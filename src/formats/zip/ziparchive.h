// Read-only access to the members of a zip archive.
#pragma once

#include "formatsexport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct zip;
struct zip_file;

// Opens the archive read-only (without the consistency check) for the life of the object.
// Every failure is raised as std::runtime_error:
//  - "Could not open zip file for reading." when the file is not a readable zip archive;
//  - "Could not locate the specified file." for a member that does not exist;
//  - "Could not read the specified file." for a read error, a CRC error or a short read;
//  - "The specified file is too large to read." for a member larger than a QByteArray can hold.
class MIRELO_FORMATS_EXPORT ZipArchive
{
public:
    explicit ZipArchive(const QString &path);
    ~ZipArchive();

    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;
    ZipArchive(ZipArchive &&other) noexcept;
    ZipArchive &operator=(ZipArchive &&other) noexcept;

    // Names of all entries, folders included, in the archive's order (UTF-8).
    QStringList entryNames() const;
    // Exact, case-sensitive look-up; folder entries count.
    bool contains(const QString &name) const;
    // The whole uncompressed content of a member.
    QByteArray read(const QString &name) const;
    // Streams a member into the file at path, which is replaced only when the whole member was
    // written (the errors of read(), or "Could not write the extracted file." for the target).
    void extract(const QString &name, const QString &path) const;

    // Largest member that read() returns.
    static constexpr qint64 maxMemberSize = 0x7fffffff - 64;

private:
    // An opened member with the size the archive states for it.
    struct Member
    {
        zip_file *file = nullptr;
        bool sizeKnown = false;
        unsigned long long size = 0;
    };
    Member open(const QString &name) const;

    zip *m_archive = nullptr;
};
