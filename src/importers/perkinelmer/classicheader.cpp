#include "classicheader.h"

#include <QFile>
#include <QVector>

namespace {

constexpr quint32 s_dimensionTag = 0x0A;
constexpr quint32 s_variableTag = 0x0B;
constexpr quint32 s_attributeTag = 0x0C;
// Headers are small; what lies beyond this is data.
constexpr qint64 s_headerLimit = qint64(4) << 20;

// Reads the header front to back; the first problem stops it.
class Reader
{
public:
    Reader(const QByteArray &bytes, int version) : m_bytes(bytes), m_version(version) {}

    bool failed() const { return !m_problem.isEmpty(); }
    const QString &problem() const { return m_problem; }
    void fail(const QString &problem)
    {
        if (m_problem.isEmpty())
            m_problem = problem;
    }
    qint64 left() const { return qint64(m_bytes.size()) - m_at; }

    quint64 unsigned32()
    {
        if (left() < 4) {
            fail(QStringLiteral("it ends inside its header"));
            return 0;
        }
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData() + m_at);
        m_at += 4;
        return (quint64(p[0]) << 24) | (quint64(p[1]) << 16) | (quint64(p[2]) << 8) | quint64(p[3]);
    }
    quint64 unsigned64()
    {
        const quint64 high = unsigned32();
        return (high << 32) | unsigned32();
    }
    // A count, a length or a dimension id: 8 bytes in the 64-bit data format, else 4.
    quint64 count() { return m_version == 5 ? unsigned64() : unsigned32(); }
    // A file offset: 4 bytes in the first format, else 8.
    quint64 offset() { return m_version == 1 ? unsigned32() : unsigned64(); }
    void skip(quint64 bytes)
    {
        const quint64 padded = (bytes + 3) / 4 * 4;
        if (padded > quint64(left()))
            fail(QStringLiteral("a name or value list runs past its header"));
        else
            m_at += qint64(padded);
    }
    // A count of entries of at least minimum bytes each, which must fit into what is left.
    quint64 entries(quint64 minimum)
    {
        const quint64 n = count();
        if (!failed() && n > quint64(left()) / minimum)
            fail(QStringLiteral("it declares %1 entries that its header cannot hold").arg(n));
        return failed() ? 0 : n;
    }
    void name() { skip(count()); }
    int version() const { return m_version; }

private:
    const QByteArray &m_bytes;
    int m_version;
    qint64 m_at = 4;
    QString m_problem;
};

// The size of one value of a type, 0 for a type the format does not have.
quint64 typeSize(quint64 type, int version)
{
    switch (type) {
    case 1: // byte
    case 2: // char
        return 1;
    case 3: // short
        return 2;
    case 4: // int
    case 5: // float
        return 4;
    case 6: // double
        return 8;
    default:
        break;
    }
    if (version != 5)
        return 0;
    switch (type) {
    case 7: // unsigned byte
        return 1;
    case 8: // unsigned short
        return 2;
    case 9: // unsigned int
        return 4;
    case 10: // 64-bit int
    case 11: // unsigned 64-bit int
        return 8;
    default:
        return 0;
    }
}

// The tag of a list (or the zero of an absent one) and its number of entries.
quint64 list(Reader &reader, quint32 tag, quint64 minimum)
{
    const quint64 found = reader.unsigned32();
    if (found == 0) {
        if (reader.count() != 0)
            reader.fail(QStringLiteral("an absent list has entries"));
        return 0;
    }
    if (found != tag) {
        reader.fail(QStringLiteral("a list has the tag %1").arg(found));
        return 0;
    }
    return reader.entries(minimum);
}

void attributes(Reader &reader)
{
    const quint64 n = list(reader, s_attributeTag, 12);
    for (quint64 i = 0; i < n && !reader.failed(); ++i) {
        reader.name();
        const quint64 size = typeSize(reader.unsigned32(), reader.version());
        if (!reader.failed() && size == 0) {
            reader.fail(QStringLiteral("an attribute has no known type"));
            break;
        }
        const quint64 values = reader.count();
        if (!reader.failed() && values > quint64(reader.left()) / size) {
            reader.fail(QStringLiteral("an attribute declares more values than its header holds"));
            break;
        }
        reader.skip(values * size);
    }
}

} // namespace

bool ClassicHeader::isClassic(const QByteArray &head)
{
    return head.size() >= 4 && head.startsWith("CDF") && (head[3] == 1 || head[3] == 2 || head[3] == 5);
}

QString ClassicHeader::problem(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = file.read(s_headerLimit);
    return isClassic(head) ? problem(head, file.size()) : QString();
}

QString ClassicHeader::problem(const QByteArray &bytes, qint64 fileSize)
{
    if (!isClassic(bytes))
        return QStringLiteral("it is not a classic netCDF file");
    Reader reader(bytes, bytes[3]);
    const quint64 records = reader.count();
    const bool streaming = reader.version() == 5 ? records == ~quint64(0) : records == 0xFFFFFFFFu;

    // Dimensions: a name and a length each; a length of 0 is the record dimension.
    const quint64 dimensionCount = list(reader, s_dimensionTag, 8);
    QVector<quint64> lengths;
    for (quint64 i = 0; i < dimensionCount && !reader.failed(); ++i) {
        reader.name();
        lengths << reader.count();
    }
    attributes(reader);

    const quint64 variableCount = list(reader, s_variableTag, 24);
    for (quint64 i = 0; i < variableCount && !reader.failed(); ++i) {
        reader.name();
        const quint64 rank = reader.entries(4);
        long double values = 1;
        bool record = false;
        for (quint64 d = 0; d < rank && !reader.failed(); ++d) {
            const quint64 id = reader.count();
            if (id >= quint64(lengths.size())) {
                reader.fail(QStringLiteral("a variable names a dimension the file does not have"));
                break;
            }
            if (lengths[int(id)] != 0) {
                values *= lengths[int(id)];
            } else if (d == 0) {
                record = true;
            } else {
                reader.fail(QStringLiteral("a record dimension is not the first"));
                break;
            }
        }
        attributes(reader);
        const quint64 size = typeSize(reader.unsigned32(), reader.version());
        if (!reader.failed() && size == 0)
            reader.fail(QStringLiteral("a variable has no known type"));
        reader.count(); // the padded size of one record's or the whole variable's data
        const quint64 begin = reader.offset();
        if (reader.failed())
            break;
        const long double end = (long double)(begin) + (record ? 0 : values * size);
        if (end > (long double)(fileSize))
            reader.fail(QStringLiteral("the data of a variable lie beyond the end of the file"));
    }
    if (!reader.failed() && !streaming && records > quint64(fileSize))
        reader.fail(QStringLiteral("it declares %1 records").arg(records));
    return reader.problem();
}
