#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>

// Qt values that JSON cannot hold, as Base64 text of their QDataStream form (default version,
// big-endian, doubles as 64 bits); bytes missing when reading read as zero.
namespace PackedValue {

template <typename T> QString pack(const T &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return QString::fromLatin1(bytes.toBase64());
}

template <typename T> T unpack(const QString &text, const T &empty = T())
{
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QDataStream in(bytes);
    T value = empty;
    in >> value;
    return value;
}

} // namespace PackedValue
