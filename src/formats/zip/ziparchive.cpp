/*
 * Opens a zip archive through libzip and delivers a member either as a byte array or as a file on
 * disk. Both ways go through open(), which finds the entry, notes the size stated for it and
 * returns a raw handle that the caller has to close. The bytes are then pulled in chunks until
 * zip_fread returns 0. The archive pointer is the only state; it is null after a move, and the
 * methods check for that before they use it.
 */
#include "zip/ziparchive.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>
#include <zip.h>

namespace {

const char *const s_openError = "Could not open zip file for reading.";
const char *const s_locateError = "Could not locate the specified file.";
const char *const s_readError = "Could not read the specified file.";
const char *const s_sizeError = "The specified file is too large to read.";
const char *const s_writeError = "Could not write the extracted file.";

// Closes a member handle on every path out of read().
struct MemberHandle
{
    zip_file_t *file;
    ~MemberHandle()
    {
        if (file)
            zip_fclose(file);
    }
};

} // namespace

ZipArchive::ZipArchive(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    int error = 0;
    m_archive = zip_open(name.constData(), ZIP_RDONLY, &error);
    if (!m_archive)
        throw std::runtime_error(s_openError);
}

ZipArchive::~ZipArchive()
{
    // The archive was opened read-only, so discarding it frees the handle with nothing to write
    // back. A moved-from object holds null and has nothing to free.
    if (m_archive)
        zip_discard(m_archive);
}

ZipArchive::ZipArchive(ZipArchive &&other) noexcept : m_archive(other.m_archive)
{
    other.m_archive = nullptr;
}

ZipArchive &ZipArchive::operator=(ZipArchive &&other) noexcept
{
    // On self-assignment the discard below would free the very handle that is then taken over.
    if (this != &other) {
        if (m_archive)
            zip_discard(m_archive);
        m_archive = other.m_archive;
        other.m_archive = nullptr;
    }
    return *this;
}

QStringList ZipArchive::entryNames() const
{
    QStringList names;
    if (!m_archive)
        return names;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // An entry for which libzip gives no name is left out, so the list can be shorter than the
        // entry count.
        if (const char *entry = zip_get_name(m_archive, zip_uint64_t(i), 0))
            names << QString::fromUtf8(entry);
    }
    return names;
}

bool ZipArchive::contains(const QString &name) const
{
    return m_archive && zip_name_locate(m_archive, name.toUtf8().constData(), 0) >= 0;
}

ZipArchive::Member ZipArchive::open(const QString &name) const
{
    if (!m_archive)
        throw std::runtime_error(s_openError);
    const zip_int64_t index = zip_name_locate(m_archive, name.toUtf8().constData(), 0);
    if (index < 0)
        throw std::runtime_error(s_locateError);

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0)
        throw std::runtime_error(s_readError);
    Member opened;
    // The stated size means something only when libzip marks it valid, so callers test sizeKnown
    // before they compare it.
    opened.sizeKnown = (stat.valid & ZIP_STAT_SIZE) != 0;
    opened.size = stat.size;
    opened.file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!opened.file)
        throw std::runtime_error(s_readError);
    return opened;
}

void ZipArchive::extract(const QString &name, const QString &path) const
{
    // The member is opened first, so a missing one throws before anything is created for the
    // target.
    const Member opened = open(name);
    MemberHandle member{opened.file};
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        throw std::runtime_error(s_writeError);
    zip_uint64_t written = 0;
    char chunk[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(member.file, chunk, sizeof chunk);
        if (got < 0) {
            target.cancelWriting();
            throw std::runtime_error(s_readError);
        }
        if (got == 0)
            break;
        if (target.write(chunk, got) != got) {
            target.cancelWriting();
            throw std::runtime_error(s_writeError);
        }
        written += zip_uint64_t(got);
    }
    // A member stated as 100000 bytes may arrive as 65536 and then 34464; another total counts as
    // a failed read, and the file at path stays as it was.
    if (opened.sizeKnown && written != opened.size) {
        target.cancelWriting();
        throw std::runtime_error(s_readError);
    }
    if (!target.commit())
        throw std::runtime_error(s_writeError);
}

QByteArray ZipArchive::read(const QString &name) const
{
    const Member opened = open(name);
    const bool sizeKnown = opened.sizeKnown;
    const zip_uint64_t expected = opened.size;
    if (sizeKnown && expected > zip_uint64_t(maxMemberSize)) {
        // No MemberHandle owns the file yet, so this exit has to close it by hand.
        zip_fclose(opened.file);
        throw std::runtime_error(s_sizeError);
    }
    MemberHandle member{opened.file};

    // The buffer grows with the data actually read, never with the size the archive claims.
    QByteArray data;
    char chunk[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(member.file, chunk, sizeof chunk);
        if (got < 0)
            throw std::runtime_error(s_readError);
        if (got == 0)
            break;
        // Applies the limit to the real byte count, for a member with no stated size or with more
        // data than stated. The sum is made in 64 bits and cannot overflow.
        if (qint64(data.size()) + got > maxMemberSize)
            throw std::runtime_error(s_sizeError);
        data.append(chunk, int(got));
    }
    if (sizeKnown && zip_uint64_t(data.size()) != expected)
        throw std::runtime_error(s_readError);
    return data;
}
