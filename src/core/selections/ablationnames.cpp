/*
 * Turns file names into names for ablations and groups by text patterns alone.
 */
#include "selections/ablationnames.h"

#include <QRegularExpression>

QString AblationNames::ablationName(const QString &fileName, int index, int count)
{
    if (count <= 1)
        return fileName;
    return QStringLiteral("%1 #%2").arg(fileName).arg(index + 1);
}

QString AblationNames::groupStem(const QString &fileName)
{
    // Digits go together with the separators before them, and just once: "NIST610-2" gives
    // "NIST610", while "NIST610" gives "NIST".
    static const QRegularExpression runNumber(QStringLiteral("[\\s_.-]*\\d+$"));
    static const QRegularExpression separators(QStringLiteral("[\\s_.-]+$"));
    QString stem = fileName.trimmed();
    const QString withoutNumber = QString(stem).remove(runNumber).remove(separators);
    // A name that is only a number ("91500") keeps it.
    return withoutNumber.isEmpty() ? stem : withoutNumber;
}

bool AblationNames::looksLikeStandard(const QString &stem)
{
    // Anchored at the front only, so "Reference 2" matches and "my std" does not.
    static const QRegularExpression standard(QStringLiteral("^(std|standard|nist|srm|ref)"),
                                             QRegularExpression::CaseInsensitiveOption);
    return standard.match(stem.trimmed()).hasMatch();
}
