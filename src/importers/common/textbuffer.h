#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>
#include <vector>

// A whole file in memory and its lines, split at line feeds, as views into the bytes.
class TextBuffer
{
public:
    // What happens to carriage returns before the split.
    enum CarriageReturns {
        KeepCarriageReturns,   // lines keep them
        CollapseDoubleReturns, // every CR CR becomes one CR; lines keep a trailing CR
        RemoveCarriageReturns, // every CR is removed
    };

    // Reads the whole file; on failure gives false and the device's error text.
    bool read(const QString &fileName, QString *errorText = nullptr);
    // Uses bytes already in memory.
    void setBytes(QByteArray bytes);

    // Applies the CR rule and splits at line feeds; the empty line after a final line feed counts.
    void splitLines(CarriageReturns rule);

    const QByteArray &bytes() const { return m_bytes; }
    qint64 fileSize() const { return m_fileSize; }
    const std::vector<std::string_view> &lines() const { return m_lines; }
    int lineCount() const { return int(m_lines.size()); }
    std::string_view line(int index) const { return m_lines[size_t(index)]; }
    QString lineText(int index) const;
    // The last line when the file ends inside it (no line end after it, and it is not blank): the
    // file was cut short there. -1 otherwise; split first.
    int cutLine() const;

    // True for a line of nothing but blanks, tabs and carriage returns.
    static bool isBlank(std::string_view line);
    static bool startsWith(std::string_view line, std::string_view prefix)
    {
        return line.substr(0, prefix.size()) == prefix;
    }
    static QString text(std::string_view bytes) { return QString::fromUtf8(bytes.data(), int(bytes.size())); }

private:
    QByteArray m_bytes;
    qint64 m_fileSize = 0;
    std::vector<std::string_view> m_lines;
};
