#pragma once

#include <QLocale>
#include <QString>

// The preferences one Agilent import uses, read together from one QSettings.
struct AgilentImportSettings
{
    QString timeLineOption; // "agilentTimeLineOption"
    QString dateFormat;     // "agilentDateFormat"
    QString xmlLabelField;  // "agilentXMLLabelField"
    QString machineName;    // "importMachineName" as stored
    QLocale locale;         // "ImportLocale"

    static AgilentImportSettings read();
};
