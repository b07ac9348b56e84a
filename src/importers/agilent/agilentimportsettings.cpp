/*
 * Gathers the preferences of one import from a single QSettings object and returns them by value.
 * The three option texts fall back to a default when their key was never stored; machine name and
 * locale come from shared helpers given the same object.
 */
#include "agilentimportsettings.h"

#include "importerframe.h"
#include "plugins/abstractimporter.h"

#include <QSettings>

AgilentImportSettings AgilentImportSettings::read(const AbstractImporter &importer)
{
    const QSettings settings;
    AgilentImportSettings out;
    out.timeLineOption =
        settings.value(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time")).toString();
    // A format given to the importer for one read (a guessed one) wins; the stored preference stays.
    const QVariant given = importer.property("agilentDateFormat");
    // Validity tells whether the property was set at all, so an empty format given this way still
    // wins.
    out.dateFormat =
        given.isValid()
            ? given.toString()
            : settings.value(QStringLiteral("agilentDateFormat"), QStringLiteral("dd MM yyyy hh mm ss")).toString();
    out.xmlLabelField =
        settings.value(QStringLiteral("agilentXMLLabelField"), QStringLiteral("Use Sample Name Field")).toString();
    out.machineName = ImporterFrame::storedMachineName(settings);
    out.locale = AbstractImporter::timeStampLocale(settings);
    return out;
}
