#include "preferences/plenarpreferences.h"

#include "shell/shellsettings.h"

QString PlenarPreferences::referenceMaterialPath()
{
    return Settings::ReferenceMaterialPath(Settings::instance());
}
