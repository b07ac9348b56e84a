/*
 * Decides from a file's name and content whether an importer could be meant for it, without asking
 * the importer. fromMetaData() turns the JSON declaration into a probe; mayReadFile() then tests
 * the suffix, the first lines and the HDF5 signature, in that order. Doubt is answered with true:
 * a malformed declaration, an unreadable file or overlong first lines must not rule an importer
 * out, because false means that it may be left unloaded.
 */
#include "plugins/importerprobe.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

namespace {

constexpr qint64 kFirstChunk = 4 * 1024;
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kMostBytes = 16 * 1024 * 1024;

// The end of the first lines of text, or its size.
int endOfLines(const QByteArray &text, int lines)
{
    // Starting at -1 makes the first search begin at 0. For "a\nb\nc" and 2 lines, at becomes 1,
    // then 3, and the result 4 covers both line ends; with 3 lines the third search fails and the
    // size, 5, is returned.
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
    const QJsonObject declared =
        metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("probe")).toObject();
    ImporterProbe probe;
    const QJsonValue suffixes = declared.value(QStringLiteral("suffixes"));
    if (!suffixes.isUndefined()) {
        // A bad entry gives up the whole probe, so a half-read declaration can't narrow anything.
        if (!suffixes.isArray() || suffixes.toArray().isEmpty())
            return ImporterProbe();
        for (const QJsonValue &suffix : suffixes.toArray()) {
            if (!suffix.isString() || suffix.toString().isEmpty())
                return ImporterProbe();
            probe.m_suffixes << suffix.toString();
        }
    }
    const QJsonValue lines = declared.value(QStringLiteral("lines"));
    const QJsonValue texts = declared.value(QStringLiteral("contains"));
    if (!lines.isUndefined() || !texts.isUndefined()) {
        // The two keys need each other: one alone makes the probe invalid. toInt() gives 0 for a
        // missing or fractional number, which is refused here.
        if (lines.toInt() <= 0 || !texts.isArray() || texts.toArray().isEmpty())
            return ImporterProbe();
        for (const QJsonValue &text : texts.toArray()) {
            const QByteArray bytes = text.toString().toLatin1();
            if (!text.isString() || bytes.isEmpty())
                return ImporterProbe();
            probe.m_texts << bytes;
        }
        probe.m_lines = lines.toInt();
    }
    const QJsonValue hdf5 = declared.value(QStringLiteral("hdf5"));
    if (!hdf5.isUndefined()) {
        if (!hdf5.isBool())
            return ImporterProbe();
        probe.m_hdf5 = hdf5.toBool();
    }
    return probe;
}

bool ImporterProbe::mayRead(const QByteArray &text) const
{
    if (m_texts.isEmpty())
        return true;
    // Wraps the caller's bytes without a copy, so it must not outlive text.
    const QByteArray lines = QByteArray::fromRawData(text.constData(), endOfLines(text, m_lines));
    for (const QByteArray &wanted : m_texts)
        if (lines.contains(wanted))
            return true;
    return false;
}

bool ImporterProbe::mayReadFile(const QString &path, const Head &head) const
{
    if (!valid())
        return true;
    if (!m_suffixes.isEmpty() && std::none_of(m_suffixes.cbegin(), m_suffixes.cend(),
                                              [&path](const QString &suffix) { return path.endsWith(suffix); }))
        return false;
    if (m_texts.isEmpty() && !m_hdf5)
        return true;
    if (!QFileInfo(path).isFile())
        return true;
    if (!m_texts.isEmpty()) {
        bool complete = false;
        // The parameter hides the static head(), hence the qualified name.
        const QByteArray text = head ? head(m_lines, &complete) : ImporterProbe::head(path, m_lines, &complete);
        if (!complete || mayRead(text))
            return true;
    }
    // Reached when the texts were looked for and not found, or when none were declared.
    return m_hdf5 && hasHdf5Signature(path);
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
        // Gives up with complete still false, which mayReadFile() takes as a yes.
        if (text.size() >= kMostBytes && found < lines)
            return text;
        chunk = kChunk;
    }
    *complete = true;
    return text.left(endOfLines(text, lines));
}

bool ImporterProbe::hasHdf5Signature(const QString &path)
{
    static const QByteArray signature("\x89HDF\r\n\x1a\n", 8);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A 1000-byte file is checked at 0 and 512; 1024 is already past its end.
    for (qint64 offset = 0; offset + signature.size() <= size; offset = offset == 0 ? 512 : offset * 2) {
        if (!file.seek(offset))
            return false;
        if (file.read(signature.size()) == signature)
            return true;
    }
    return false;
}
