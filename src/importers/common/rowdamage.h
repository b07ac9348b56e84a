#pragma once

#include <QString>

#include <string_view>
#include <vector>

// What the data rows of a text file held that the import read as 0 or did not read: fields that
// were not numbers, rows with fewer fields than the header, rows with more (left out: their values
// cannot be placed in their channels), and data lines after the line that ended the reading.
// Lines are counted from 0 here and shown from 1.
class RowDamage
{
public:
    // The field as a number, 0 when it is none (and then counted at the line).
    double number(std::string_view field, int line);
    void notANumber(int line);
    void shortRow(int line);
    // A row with more fields than the header; the caller leaves it out.
    void longRow(int line);
    // Data lines that follow the line at which the reading stopped.
    void unreadAfter(int stopLine, int lines);

    bool any() const { return m_fields > 0 || m_shortRows > 0 || longRows() > 0 || m_unread > 0; }
    int fields() const { return m_fields; }
    int shortRows() const { return m_shortRows; }
    int longRows() const { return int(m_longRows.size()); }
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
    int m_shortRows = 0;
    int m_firstShortRow = -1;
    std::vector<int> m_longRows;
    int m_unread = 0;
    int m_stopLine = -1;
};
