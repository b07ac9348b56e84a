#include "plugins/importerprobe.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>

namespace {

constexpr qint64 kFirstChunk = 4 * 1024;
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kMostBytes = 16 * 1024 * 1024;

// The end of the first lines of text, or its size.
int endOfLines(const QByteArray &text, int lines)
{
    int at = -1;
    for (int i = 0; i < lines; ++i) {
        at = text.indexOf('\n', at + 1);
        if (at < 0)
            return text.size();
    }
    return at + 1;
}

} // namespace

ImporterProbe ImporterProbe::fromMetaData(const QJsonObject &metaData)
{
    ImporterProbe probe;
    const QJsonObject declared =
        metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("probe")).toObject();
    const int lines = declared.value(QStringLiteral("lines")).toInt();
    const QJsonArray texts = declared.value(QStringLiteral("contains")).toArray();
    if (lines <= 0 || texts.isEmpty())
        return probe;
    for (const QJsonValue &text : texts) {
        const QByteArray bytes = text.toString().toLatin1();
        if (!text.isString() || bytes.isEmpty())
            return ImporterProbe();
        probe.m_texts << bytes;
    }
    probe.m_lines = lines;
    return probe;
}

bool ImporterProbe::mayRead(const QByteArray &text) const
{
    if (!valid())
        return true;
    const QByteArray lines = QByteArray::fromRawData(text.constData(), endOfLines(text, m_lines));
    for (const QByteArray &wanted : m_texts)
        if (lines.contains(wanted))
            return true;
    return false;
}

bool ImporterProbe::mayReadFile(const QString &path) const
{
    if (!valid())
        return true;
    bool complete = false;
    const QByteArray text = head(path, m_lines, &complete);
    return !complete || mayRead(text);
}

QByteArray ImporterProbe::head(const QString &path, int lines, bool *complete)
{
    *complete = false;
    // A pipe or a device would lose what is read here.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text;
    int found = 0;
    // Small reads first: the first lines of a data file are short.
    qint64 chunk = kFirstChunk;
    while (found < lines) {
        const QByteArray more = file.read(chunk);
        if (more.isEmpty()) {
            *complete = file.error() == QFileDevice::NoError;
            return text;
        }
        found += int(more.count('\n'));
        text += more;
        if (text.size() >= kMostBytes && found < lines)
            return text;
        chunk = kChunk;
    }
    *complete = true;
    return text.left(endOfLines(text, lines));
}
