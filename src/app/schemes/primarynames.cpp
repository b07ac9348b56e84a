/*
 * Gives each built-in scheme's reference material name without blocking on a scheme in use. Each
 * public method keeps its own last name and hands it to one helper, which refreshes it when the
 * setting can be read.
 */
#include "primarynames.h"

#include "dataprocessor.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

#include <QMutex>

namespace {

QString nameOf(DataReductionScheme *scheme, const QString &key, QString &last)
{
    // One mutex serves both remembered names. It is taken after the scheme is asked, so it is not
    // held during that call; a failed read before the first success gives an empty name.
    static QMutex guard;
    if (!scheme)
        return QString();
    QVariant value;
    const bool read = scheme->settingIfFree(key, value);
    const QMutexLocker locker(&guard);
    if (read)
        last = value.toString();
    return last;
}

} // namespace

QString PrimaryNames::traceElements()
{
    static QString last;
    return nameOf(DataProcessor::instance()->traceElements(), QStringLiteral("DefaultRefMat"), last);
}

QString PrimaryNames::uPb()
{
    static QString last;
    return nameOf(DataProcessor::instance()->uPbGeochronology(), QStringLiteral("ReferenceMaterial"), last);
}
