/*
 * Loads a file whole and cuts it into lines that point into the loaded bytes instead of copying
 * them. read or setBytes comes first, then splitLines, and line access and cutLine build on its
 * result. New bytes clear the lines, because the old views would point into released memory.
 */
#include "textbuffer.h"

#include <QFile>

#include <algorithm>
#include <cstring>

bool TextBuffer::read(const QString &fileName, QString *errorText)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    m_bytes = file.readAll();
    m_fileSize = m_bytes.size();
    m_lines.clear();
    file.close();
    return true;
}

void TextBuffer::setBytes(QByteArray bytes)
{
    m_bytes = std::move(bytes);
    m_fileSize = m_bytes.size();
    m_lines.clear();
}

void TextBuffer::splitLines(CarriageReturns rule)
{
    // The bytes are compacted in place before any view is made, since moving them later would
    // shift every line.
    if (rule != KeepCarriageReturns && m_bytes.contains('\r')) {
        char *begin = m_bytes.data();
        char *end = begin + m_bytes.size();
        char *out = begin;
        if (rule == RemoveCarriageReturns) {
            out = std::remove(begin, end, '\r');
        } else {
            // CR CR LF becomes CR LF; of three returns in a row the first two merge and two
            // remain.
            for (const char *in = begin; in != end; ++in) {
                if (*in == '\r' && in + 1 != end && in[1] == '\r')
                    ++in;
                *out++ = *in;
            }
        }
        m_bytes.truncate(int(out - begin));
    }

    m_lines.clear();
    const char *data = m_bytes.constData();
    const size_t size = size_t(m_bytes.size());
    m_lines.reserve(size / 64 + 2);
    size_t at = 0;
    // The rest after the last line feed is always added: "a\nb\n" gives "a", "b" and "", and empty
    // bytes give one empty line.
    while (true) {
        const void *hit = std::memchr(data + at, '\n', size - at);
        if (!hit) {
            m_lines.emplace_back(data + at, size - at);
            break;
        }
        const size_t stop = size_t(static_cast<const char *>(hit) - data);
        m_lines.emplace_back(data + at, stop - at);
        at = stop + 1;
    }
}

QString TextBuffer::lineText(int index) const
{
    return text(line(index));
}

int TextBuffer::cutLine() const
{
    if (m_lines.empty() || m_bytes.isEmpty() || m_bytes.endsWith('\n') || m_bytes.endsWith('\r'))
        return -1;
    const int last = lineCount() - 1;
    return isBlank(line(last)) ? -1 : last;
}

bool TextBuffer::isBlank(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}
