#include "textexporter.h"

#include "tabular/delimiteddatawriter.h"

TextExporter::TextExporter()
    : ResultTableExporter(QStringLiteral("Text Exporter")),
      PluginInterface(pluginMetaData(QStringLiteral("TextExporter"),
                                     QStringLiteral("Exports the result table as comma-separated text")))
{
}

QObject *TextExporter::newInstance()
{
    return new TextExporter;
}

std::unique_ptr<DataWriter> TextExporter::newWriter(const QString &fileName) const
{
    return std::make_unique<DelimitedDataWriter>(QLatin1Char(','), fileName);
}
