/*
 * Maps each sample name to a similar known name, or makes it a new candidate. Because the
 * candidate list grows with each miss, results depend on the order in which names arrive.
 */
#include "import/destinationmatcher.h"

#include "helpers/textmatching.h"

#include <QRegularExpression>

DestinationMatcher::DestinationMatcher(const QStringList &materials, double cutoff, bool removeSuffixes)
    : m_candidates(materials), m_cutoff(cutoff), m_removeSuffixes(removeSuffixes)
{
}

QString DestinationMatcher::withoutSuffix(const QString &name)
{
    // Only one group at the end goes: "A_1_2" becomes "A_1", while "A12" has no separator and
    // stays whole.
    static const QRegularExpression suffix(QStringLiteral("[_-]r?\\d+$"));
    QString stripped = name;
    const QRegularExpressionMatch match = suffix.match(stripped);
    if (match.hasMatch())
        stripped.remove(match.capturedStart(), match.capturedLength());
    return stripped;
}

QString DestinationMatcher::destination(const QString &sampleName)
{
    const QString name = m_removeSuffixes ? withoutSuffix(sampleName) : sampleName;
    const QString match = MireloHelpers::bestMatch(name, m_candidates, m_cutoff);
    if (!match.isEmpty())
        return match;
    m_candidates << name;
    return name;
}
