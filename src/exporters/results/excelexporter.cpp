#include "excelexporter.h"

#include "tabular/exceldatawriter.h"

ExcelExporter::ExcelExporter()
    : ResultTableExporter(QStringLiteral("Excel Exporter")),
      PluginInterface(pluginMetaData(QStringLiteral("ExcelExporter"),
                                     QStringLiteral("Exports the result table as an Excel workbook")))
{
}

QObject *ExcelExporter::newInstance()
{
    return new ExcelExporter;
}

std::unique_ptr<DataWriter> ExcelExporter::newWriter(const QString &fileName) const
{
    return std::make_unique<ExcelDataWriter>(fileName, QStringLiteral("Results"));
}
