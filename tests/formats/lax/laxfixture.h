// Builders of small laser experiment archives for the tests.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

#include <exception>

struct ZipMember
{
    QString name; // a name ending with "/" is a folder entry
    QByteArray data;
    bool deflate = true;
};

// Writes the members, in order, into a new zip at path; false when libzip fails.
bool writeZip(const QString &path, const QVector<ZipMember> &members);

// Sets the uncompressed size that the local and central headers of member record.
bool forgeMemberSize(QByteArray &archive, const QString &member, quint32 size);

// A PNG of width x height filled with colour.
QByteArray pngTile(int width, int height, const QColor &colour);

// A 1 x 1 PNG whose header claims width x height pixels (with a matching chunk checksum).
QByteArray pngClaimingSize(quint32 width, quint32 height);

// Text of one element <name>value</name>.
QString element(const QString &name, const QString &value);

// One resolution of a tile and one tile with its resolutions.
QString thumb(int decodeWidth, const QString &savedPath);
QString tile(const QString &row, const QString &column, const QStringList &thumbs);
inline QString tile(int row, int column, const QStringList &thumbs)
{
    return tile(QString::number(row), QString::number(column), thumbs);
}

// Corner values of a sample map, Point1X to Point4Y by default 0 .. 7.
struct Corners
{
    QString p1x = "0", p1y = "1", p2x = "2", p2y = "3", p3x = "4", p3y = "5", p4x = "6", p4y = "7";
};

QString sampleMap(const QString &name, const QString &xSegments, const QString &ySegments, const QStringList &tiles,
                  const Corners &corners = Corners());
inline QString sampleMap(const QString &name, int xSegments, int ySegments, const QStringList &tiles,
                         const Corners &corners = Corners())
{
    return sampleMap(name, QString::number(xSegments), QString::number(ySegments), tiles, corners);
}

QString drawing(const QString &name, const QString &patternId);

// "Experiment.xml" with the given sample maps and drawings (no ImportedImages when maps is null).
QByteArray experimentXml(const QStringList &maps, const QStringList &drawings = QStringList(), bool withImages = true);

// The message of the Exception that call raises; "no exception", or "other: ..." for another kind.
template <typename Exception, typename Call> QString failureOf(Call call)
{
    try {
        call();
    } catch (const Exception &error) {
        return QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no exception");
}
