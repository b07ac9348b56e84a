#pragma once

#include <QString>
#include <QStringList>

// Proposes a destination group per sample name: the most similar reference material, else a
// group founded by the first of a family of similar names.
class DestinationMatcher
{
public:
    DestinationMatcher(const QStringList &materials, double cutoff, bool removeSuffixes);

    // The next sample's destination; names seen without a match become candidates.
    QString destination(const QString &sampleName);
    // The name with a trailing replicate suffix ("_1", "-r2") removed.
    static QString withoutSuffix(const QString &name);

private:
    QStringList m_candidates;
    double m_cutoff;
    bool m_removeSuffixes;
};
