#include "agilentimportsettings.h"

#include "importerframe.h"
#include "plugins/abstractimporter.h"

#include <QSettings>

AgilentImportSettings AgilentImportSettings::read()
{
    const QSettings settings;
    AgilentImportSettings out;
    out.timeLineOption =
        settings.value(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time")).toString();
    out.dateFormat =
        settings.value(QStringLiteral("agilentDateFormat"), QStringLiteral("dd MM yyyy hh mm ss")).toString();
    out.xmlLabelField =
        settings.value(QStringLiteral("agilentXMLLabelField"), QStringLiteral("Use Sample Name Field")).toString();
    out.machineName = ImporterFrame::storedMachineName(settings);
    out.locale = AbstractImporter::timeStampLocale(settings);
    return out;
}
