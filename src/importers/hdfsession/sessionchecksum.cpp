#include "sessionchecksum.h"

#include <QCryptographicHash>
#include <QFile>

#include <stdexcept>

namespace {

// The mark, then the SHA-256 in 64 hexadecimal digits and a line end; zeros fill the rest.
const QByteArray s_mark("mirelo session sha256 ");
constexpr int s_hexDigits = 64;

// Hex digest of everything after the user block, or empty when the file cannot be read.
QByteArray digestAfterBlock(QFile &file)
{
    if (!file.seek(SessionChecksum::userBlockSize))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

} // namespace

SessionChecksum::State SessionChecksum::verify(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unmarked;
    const QByteArray block = file.read(userBlockSize);
    if (!block.startsWith(s_mark))
        return Unmarked;
    const QByteArray stored = block.mid(s_mark.size(), s_hexDigits);
    if (block.size() < userBlockSize || stored.size() != s_hexDigits)
        return Differs;
    const QByteArray digest = digestAfterBlock(file);
    return !digest.isEmpty() && digest == stored ? Matches : Differs;
}

void SessionChecksum::write(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error(file.errorString().toStdString());
    const QByteArray digest = digestAfterBlock(file);
    if (digest.isEmpty())
        throw std::runtime_error("the session file could not be read back for its checksum");
    QByteArray block = s_mark + digest + '\n';
    block.append(QByteArray(userBlockSize - block.size(), '\0'));
    if (!file.seek(0) || file.write(block) != block.size() || !file.flush())
        throw std::runtime_error(file.errorString().toStdString());
}
