#pragma once

#include <QString>

#include <string_view>
#include <vector>

// What the data rows of a text file held that the import read as 0 or left out: fields that were
// not numbers (read as 0), rows with fewer fields than the header (cut or damaged: left out, not
// filled with zeros), rows with more (left out: their values cannot be placed in their channels),
// the last line when the file ends inside it (a number in it may be cut short: left out), and
// data lines after the line that ended the reading. Lines are counted from 0 here and shown from 1.
class RowDamage
{
public:
    RowDamage() = default;
    // cutLine: the line the file ends inside (TextBuffer::cutLine), or -1.
    explicit RowDamage(int cutLine) : m_cutLine(cutLine) {}

    // The field as a number, 0 when it is none (and then counted at the line).
    double number(std::string_view field, int line);
    void notANumber(int line);
    // Whether a data row of `fields` fields, where reading it takes `needed`, is read: a shorter
    // row and the line the file ends inside are left out and counted.
    bool keeps(int line, size_t fields, size_t needed);
    // A row with fewer fields than the header; the caller leaves it out.
    void shortRow(int line);
    // A row with more fields than the header; the caller leaves it out.
    void longRow(int line);
    // The line the file ends inside, as a data row; the caller leaves it out.
    void cutRow(int line);
    bool isCut(int line) const { return line >= 0 && line == m_cutLine; }
    // Data lines that follow the line at which the reading stopped.
    void unreadAfter(int stopLine, int lines);

    bool any() const { return m_fields > 0 || droppedRows() > 0 || m_unread > 0; }
    int fields() const { return m_fields; }
    int shortRows() const { return int(m_shortRows.size()); }
    int longRows() const { return int(m_longRows.size()); }
    bool cutRowLeftOut() const { return m_cutRowLeftOut; }
    // Every row left out: short, long and cut.
    int droppedRows() const { return shortRows() + longRows() + (m_cutRowLeftOut ? 1 : 0); }
    int unread() const { return m_unread; }

    // One text for the whole file; empty when nothing was found.
    QString text(const QString &fileName) const;
    // Logs the text as one warning with the origin; true when there was something to log.
    bool report(const QString &fileName, const QString &origin) const;

    // "12, 40-47": line numbers from 1, consecutive ones as a range; the first ten items, then "...".
    static QString lineList(const std::vector<int> &lines);

private:
    int m_fields = 0;
    int m_firstField = -1;
    std::vector<int> m_shortRows;
    std::vector<int> m_longRows;
    int m_cutLine = -1;
    bool m_cutRowLeftOut = false;
    int m_unread = 0;
    int m_stopLine = -1;
};
