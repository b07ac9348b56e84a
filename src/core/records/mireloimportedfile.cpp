/*
 * Holds the common part of an imported file's record and the JSON helpers that the concrete record
 * types call from their own write and read. Extra values are kept as dynamic Qt properties on the
 * object, so they need no member of their own. Saving collects them in one map and converts it to
 * JSON; loading goes the other way and replaces the whole set. One key holds a vector of 64-bit
 * integers and takes a detour through a binary stream and Base64.
 */
#include "records/mireloimportedfile.h"

#include <QDataStream>
#include <QVector>

MireloImportedFile::MireloImportedFile() = default;

// The sample name of the base record stays empty, since this record stands for a file.
MireloImportedFile::MireloImportedFile(double start, double end, QDir path, FileType type, QDateTime timeLoaded,
                                       QString machineName)
    : SampleMetaData(QString(), start, end), m_fileType(type), m_filePath(std::move(path)),
      m_timeLoaded(std::move(timeLoaded)), m_machineName(std::move(machineName))
{
}

MireloImportedFile::~MireloImportedFile() = default;

// Gives the whole path, not its last part: for "/data/run1" the result is "/data/run1".
QString MireloImportedFile::fileName() const
{
    return m_filePath.path();
}

QVariant MireloImportedFile::property(const QString &name) const
{
    // Names pass through the local 8-bit encoding here, in setProperty and in properties(), so a
    // name must be representable in it to be found again.
    return QObject::property(name.toLocal8Bit().constData());
}

void MireloImportedFile::setProperty(const QString &name, const QVariant &value)
{
    // The qualified call picks Qt's own function, which takes a const char pointer. Its result is
    // ignored, so the signal below goes out even if the value did not change.
    QObject::setProperty(name.toLocal8Bit().constData(), value);
    Q_EMIT propertyChanged();
}

void MireloImportedFile::removeProperty(const QString &name)
{
    setProperty(name, QVariant());
    Q_EMIT propertyChanged();
}

// Replaces the dynamic properties instead of merging: with a and b present, passing b and c leaves
// b and c. Each removal and each insertion emits propertyChanged, so listeners may see states in
// between.
void MireloImportedFile::setProperties(const QMap<QString, QVariant> &properties)
{
    // This list is a copy, so removing properties inside the loop does not disturb the iteration.
    const QList<QByteArray> present = dynamicPropertyNames();
    for (const QByteArray &name : present)
        setProperty(QString::fromLocal8Bit(name), QVariant());
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        setProperty(it.key(), it.value());
}

namespace {

// Shared by the writing and the reading helper, which must agree on it.
const QString kLibsKey = QStringLiteral("LIBSDataPaths");

} // namespace

QJsonObject MireloImportedFile::propertiesJson() const
{
    QMap<QString, QVariant> map = properties();
    QString libs;
    const bool hasLibs = map.contains(kLibsKey);
    if (hasLibs) {
        // Taken out before the general conversion, because the vector gets its own text form. The
        // map is a local copy, so the object keeps its property.
        const QVariant value = map.take(kLibsKey);
        // A property of a type that cannot be converted is written as an empty vector, and the key
        // still appears.
        const QVector<qlonglong> paths =
            value.canConvert<QVector<qlonglong>>() ? value.value<QVector<qlonglong>>() : QVector<qlonglong>();
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The byte order must match the one in readPropertiesJson. The stream holds a 4-byte count
        // and then 8 bytes per number: two numbers take 20 bytes, which become 28 Base64
        // characters.
        stream.setByteOrder(QDataStream::BigEndian);
        stream << paths;
        libs = QString::fromLatin1(bytes.toBase64());
    }
    QJsonObject json = QJsonObject::fromVariantMap(map);
    if (hasLibs)
        json[kLibsKey] = libs;
    return json;
}

void MireloImportedFile::readPropertiesJson(const QJsonObject &properties)
{
    QJsonObject rest = properties;
    const bool hasLibs = rest.contains(kLibsKey);
    QVector<qlonglong> paths;
    if (hasLibs) {
        const QByteArray bytes = QByteArray::fromBase64(rest.value(kLibsKey).toString().toLatin1());
        QDataStream stream(bytes);
        stream.setByteOrder(QDataStream::BigEndian);
        stream >> paths;
        // Truncated data must not leave a half-read vector; the property is then restored as an
        // empty one.
        if (stream.status() != QDataStream::Ok)
            paths.clear();
        // Removed so that the Base64 text does not end up in the map as a plain string.
        rest.remove(kLibsKey);
    }
    QMap<QString, QVariant> map = rest.toVariantMap();
    if (hasLibs)
        map.insert(kLibsKey, QVariant::fromValue(paths));
    setProperties(map);
}

// A JSON number gives an empty string here, fails the text parse and falls through to the
// milliseconds. Text that does not match the format, or a missing value, ends as 0 ms, the start
// of 1970.
QDateTime MireloImportedFile::importTimeFromJson(const QJsonValue &value, const QString &format)
{
    const QDateTime text = QDateTime::fromString(value.toString(), format);
    if (text.isValid())
        return text;
    return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()));
}

void MireloImportedFile::writeMachineName(QJsonObject &json) const
{
    json[QStringLiteral("Machine Name")] = m_machineName;
}

// Without the key the current name stays, so reading older data into a record does not clear it.
void MireloImportedFile::readMachineName(const QJsonObject &json)
{
    if (json.contains(QStringLiteral("Machine Name")))
        m_machineName = json.value(QStringLiteral("Machine Name")).toString();
}
