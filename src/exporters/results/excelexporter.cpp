/*
 * Writes the tables of an ExportBundle to a single workbook under the exporter's file name, with
 * one further stacked sheet when there are time series; a failed write returns false and leaves
 * the writer's message in error.
 */
#include "excelexporter.h"

#include "exportbundle.h"
#include "workbookwriter.h"

ExcelExporter::ExcelExporter()
    : ResultTableExporter(QStringLiteral("Excel Exporter")),
      PluginInterface(pluginMetaData(QStringLiteral("ExcelExporter"),
                                     QStringLiteral("Exports the result tables as an Excel workbook")))
{
}

QObject *ExcelExporter::newInstance()
{
    return new ExcelExporter;
}

bool ExcelExporter::write(const ExportBundle &bundle, QString &error)
{
    QList<ExportTable> tables = bundle.tables();
    if (!bundle.timeSeries().isEmpty())
        tables << bundle.stackedTimeSeries();
    WorkbookWriter writer(fileName());
    if (writer.write(tables))
        return true;
    error = writer.error();
    return false;
}
