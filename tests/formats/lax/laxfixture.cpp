/*
 * Makes input for tests of an importer that reads zip archives holding images and an XML
 * description. writeZip() packs members into an archive, and forgeMemberSize() then alters a size
 * declared in its bytes. The PNG functions supply image members, one of them with dimensions its
 * pixels do not match. The XML functions nest from the inside out, thumbs into tiles, tiles into
 * sample maps, and maps and drawings into the experiment; they take many numbers as text, so a
 * test can also pass something that is not a number.
 */
#include "laxfixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <cstring>
#include <zip.h>

// A name ending in a slash becomes a directory entry and its data is ignored. On a failure while
// adding, the archive is discarded and nothing is written.
bool writeZip(const QString &path, const QVector<ZipMember> &members)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipMember &member : members) {
        const QByteArray name = member.name.toUtf8();
        if (member.name.endsWith(QLatin1Char('/'))) {
            if (zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8) < 0) {
                zip_discard(archive);
                return false;
            }
            continue;
        }
        // The buffers stay alive in members until zip_close has written them.
        zip_source_t *source = zip_source_buffer(archive, member.data.constData(), zip_uint64_t(member.data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // libzip takes over the source only when zip_file_add succeeds; after a failure it
            // still belongs to this function.
            if (source)
                zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), member.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // libzip does the compressing and writing on closing, so a full disk or an unwritable path may
    // show only here.
    return zip_close(archive) == 0;
}

namespace {

// Copied bytewise because a field can lie at any offset, aligned or not. Zip fields are
// little-endian and the value is taken in the machine's own order, so this presumes a
// little-endian machine. The caller keeps the offset within range.
quint32 readU32(const QByteArray &bytes, int offset)
{
    quint32 value;
    std::memcpy(&value, bytes.constData() + offset, 4);
    return value;
}

quint16 readU16(const QByteArray &bytes, int offset)
{
    quint16 value;
    std::memcpy(&value, bytes.constData() + offset, 2);
    return value;
}

void writeU32(QByteArray &bytes, int offset, quint32 value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

} // namespace

// Overwrites the uncompressed size declared for a member, leaving data, compressed size and
// checksum as they are. The size stands in both the local header and the central directory, and
// the result is true only if both were found and changed.
bool forgeMemberSize(QByteArray &archive, const QString &member, quint32 size)
{
    const QByteArray name = member.toUtf8();
    bool local = false, central = false;
    // 46 bytes is the fixed part of a central directory entry, the longer of the two headers, so
    // every fixed field read or written below lies inside the array.
    for (int i = 0; i + 46 <= archive.size(); ++i) {
        const quint32 signature = readU32(archive, i);
        // A local header has the name's length at 26, the name at 30 and the size at 22; in a
        // central entry they are at 28, 46 and 24.
        if (signature == 0x04034b50 && archive.mid(i + 30, readU16(archive, i + 26)) == name) {
            writeU32(archive, i + 22, size);
            local = true;
        } else if (signature == 0x02014b50 && archive.mid(i + 46, readU16(archive, i + 28)) == name) {
            writeU32(archive, i + 24, size);
            central = true;
        }
    }
    return local && central;
}

QByteArray pngTile(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Starts from a real 1 x 1 image and rewrites only the dimensions in its header. The checksum is
// computed anew, so that a decoder does not reject the header before it looks at the size.
QByteArray pngClaimingSize(quint32 width, quint32 height)
{
    QByteArray png = pngTile(1, 1, Qt::red);
    const auto putBigEndian = [&png](int offset, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[offset + i] = char((value >> (24 - 8 * i)) & 0xff);
    };
    // The 8-byte signature, the chunk length and the chunk type take 16 bytes, so the width starts
    // at 16 and the height at 20.
    putBigEndian(16, width);
    putBigEndian(20, height);
    // CRC-32 of the chunk type and data of IHDR.
    quint32 crc = 0xffffffffu;
    // Covers 17 bytes, the 4 of the type and the 13 of the data; the checksum follows them at
    // offset 29.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png.at(i));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    putBigEndian(29, ~crc);
    return png;
}

// Both arguments are filled in at once, so a "%1" within the value is not replaced. The value is
// not escaped: markup characters in it end up in the XML as they are.
QString element(const QString &name, const QString &value)
{
    return QStringLiteral("<%1>%2</%1>").arg(name, value);
}

// The path is escaped, so characters such as & may occur in it.
QString thumb(int decodeWidth, const QString &savedPath)
{
    return QStringLiteral("<ThumbInfo>%1%2</ThumbInfo>")
        .arg(element("DecodeWidth", QString::number(decodeWidth)), element("SavedPath", savedPath.toHtmlEscaped()));
}

QString tile(const QString &row, const QString &column, const QStringList &thumbs)
{
    return QStringLiteral("<LayeredImage>%1%2<thumbInfoList>%3</thumbInfoList></LayeredImage>")
        .arg(element("Row", row), element("Column", column), thumbs.join(QString()));
}

QString sampleMap(const QString &name, const QString &xSegments, const QString &ySegments, const QStringList &tiles,
                  const Corners &corners)
{
    QString xml = QStringLiteral("<ImportedImage>") + element("SampleName", name) + element("NoOfXsegment", xSegments) +
                  element("NoOfYsegment", ySegments);
    xml += element("Point1X", corners.p1x) + element("Point1Y", corners.p1y) + element("Point2X", corners.p2x) +
           element("Point2Y", corners.p2y) + element("Point3X", corners.p3x) + element("Point3Y", corners.p3y) +
           element("Point4X", corners.p4x) + element("Point4Y", corners.p4y);
    // arg() applies to this last piece only, so percent signs in the name or the coordinates added
    // before it are left alone.
    return xml + QStringLiteral("<LayerdImages>%1</LayerdImages></ImportedImage>").arg(tiles.join(QString()));
}

QString drawing(const QString &name, const QString &patternId)
{
    return QStringLiteral("<Drawing>%1%2</Drawing>").arg(element("Name", name), element("PatternId", patternId));
}

// Without images the whole ImportedImages element is left out and the maps are ignored, which
// differs from an empty list of maps, where the element is there but empty.
QByteArray experimentXml(const QStringList &maps, const QStringList &drawings, bool withImages)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Experiment>\n");
    if (withImages)
        xml += QStringLiteral("  <ImportedImages>%1</ImportedImages>\n").arg(maps.join(QStringLiteral("\n")));
    xml += QStringLiteral("  <Drawings>%1</Drawings>\n</Experiment>\n").arg(drawings.join(QString()));
    return xml.toUtf8();
}
