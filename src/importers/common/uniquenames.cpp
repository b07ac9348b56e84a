/*
 * Finds a free suffixed name for a duplicate, resuming where that name's last search ended.
 */
#include "uniquenames.h"

UniqueNames::UniqueNames(QString separator) : m_separator(std::move(separator)) {}

QString UniqueNames::candidate(const QString &name, int index) const
{
    if (index < 26)
        return name + m_separator + QLatin1Char(char('a' + index));
    // Index 25 is still "z", so index 26 gives "z1".
    return name + m_separator + QLatin1Char('z') + QString::number(index - 25);
}

QString UniqueNames::firstFree(const QString &name)
{
    int &index = m_next[name];
    for (;; ++index) {
        QString next = candidate(name, index);
        if (!m_taken.contains(next))
            return next;
    }
}
