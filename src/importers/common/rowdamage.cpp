/*
 * Tallies what a reader could not use and turns the tally into one warning text. For each row the
 * reader asks keeps, then takes the fields of a kept row through number; unreadAfter follows the
 * last row, and text or report closes the work. Line indexes stay zero-based until text and
 * lineList add 1.
 */
#include "rowdamage.h"

#include "csvfields.h"
#include "log/log.h"

#include <QStringList>

double RowDamage::number(std::string_view field, int line)
{
    double value = 0.0;
    if (CsvFields::parse(field, &value))
        return value;
    notANumber(line);
    return 0.0;
}

void RowDamage::notANumber(int line)
{
    // The count is 0 only before the first bad field, so later ones leave m_firstField alone.
    if (m_fields++ == 0)
        m_firstField = line;
}

bool RowDamage::keeps(int line, size_t fields, size_t needed)
{
    // The cut test comes first, so a cut row that also lacks fields is counted once, as cut.
    if (isCut(line)) {
        cutRow(line);
        return false;
    }
    if (fields < needed) {
        shortRow(line);
        return false;
    }
    return true;
}

void RowDamage::shortRow(int line)
{
    m_shortRows.push_back(line);
}

void RowDamage::cutRow(int line)
{
    m_cutLine = line;
    m_cutRowLeftOut = true;
}

void RowDamage::longRow(int line)
{
    m_longRows.push_back(line);
}

QString RowDamage::lineList(const std::vector<int> &lines)
{
    constexpr int shown = 10;
    QStringList parts;
    // Runs are found between neighbours, so the lines must be in ascending order: 11, 39, 40, 41
    // gives "12, 40-42".
    for (size_t i = 0; i < lines.size();) {
        size_t j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1)
            ++j;
        // Tested before an item is added, so "..." appears only when an eleventh item exists;
        // exactly ten are listed in full.
        if (int(parts.size()) == shown) {
            parts << QStringLiteral("...");
            break;
        }
        parts << (j == i ? QString::number(lines[i] + 1) : QStringLiteral("%1-%2").arg(lines[i] + 1).arg(lines[j] + 1));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

void RowDamage::unreadAfter(int stopLine, int lines)
{
    // A count of zero leaves the stop line unset, and text then says nothing of unread lines.
    if (lines <= 0)
        return;
    m_unread = lines;
    m_stopLine = stopLine;
}

QString RowDamage::text(const QString &fileName) const
{
    QStringList parts;
    if (m_fields > 0)
        parts << QStringLiteral("%1 fields of %2 were not numbers and were read as 0 (first at line %3).")
                     .arg(m_fields)
                     .arg(fileName)
                     .arg(m_firstField + 1);
    if (!m_shortRows.empty())
        parts << QStringLiteral("%1 rows of %2 had fewer fields than the header and were left out (lines %3).")
                     .arg(m_shortRows.size())
                     .arg(fileName, lineList(m_shortRows));
    if (!m_longRows.empty())
        parts << QStringLiteral("%1 rows of %2 had more fields than the header and were left out (lines %3).")
                     .arg(m_longRows.size())
                     .arg(fileName, lineList(m_longRows));
    if (m_cutRowLeftOut)
        parts << QStringLiteral("The last row of %1 (line %2) was left out: the file ends inside it, so it is cut "
                                "short.")
                     .arg(fileName)
                     .arg(m_cutLine + 1);
    if (m_unread > 0)
        parts << QStringLiteral("%1 data lines after line %2 of %3 were not read.")
                     .arg(m_unread)
                     .arg(m_stopLine + 1)
                     .arg(fileName);
    return parts.join(QLatin1Char(' '));
}

bool RowDamage::report(const QString &fileName, const QString &origin) const
{
    if (!any())
        return false;
    MiLog().warningWithOrigin(text(fileName), origin);
    return true;
}
