#pragma once

#include <QLocale>
#include <QString>

class AbstractImporter;

// The preferences one Agilent import uses, read together from one QSettings.
struct AgilentImportSettings
{
    QString timeLineOption; // "agilentTimeLineOption"
    QString dateFormat;     // "agilentDateFormat"
    QString xmlLabelField;  // "agilentXMLLabelField"
    QString machineName;    // "importMachineName" as stored
    QLocale locale;         // "ImportLocale"

    // The stored preferences; a date format given to the importer for one read wins over the stored one.
    static AgilentImportSettings read(const AbstractImporter &importer);
};
