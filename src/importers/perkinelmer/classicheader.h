#pragma once

#include <QByteArray>
#include <QString>

// A check of the header of a classic netCDF file ("CDF" 1, 2 or 5) before the library reads it:
// every count, name, value list and dimension id must lie within the file, and every fixed-size
// variable's data too. The library follows damaged counts into crashes and endless loops.
class ClassicHeader
{
public:
    // True for bytes that begin like a classic netCDF file.
    static bool isClassic(const QByteArray &head);
    // What is wrong with the header of the file when it is a classic one; empty when it is sound,
    // not classic, or cannot be opened (the library then says why).
    static QString problem(const QString &fileName);
    // What is wrong with the header; empty when it is sound. bytes holds the file (at least its
    // header); fileSize is the size of the whole file.
    static QString problem(const QByteArray &bytes, qint64 fileSize);
};
