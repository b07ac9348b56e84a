#include "resulttableexporter.h"

#include "resultstable.h"

#include "session/sessionmanager.h"
#include "tabular/datawriter.h"

#include <stdexcept>

ResultTableExporter::ResultTableExporter(const QString &title) : m_title(title)
{
    setProperty("task_title", title);
}

MireloPlugin::PluginMetaData ResultTableExporter::pluginMetaData(const QString &name, const QString &description)
{
    return MireloPlugin::PluginMetaData(MireloPlugin::Exporter, name, description, QStringLiteral("1.0"),
                                        QStringLiteral("mirelo-software"),
                                        QStringLiteral("support@mirelo-software.invalid"), QStringLiteral("None"),
                                        QString(), QString(), true, false, true);
}

void ResultTableExporter::exportData()
{
    emit task(m_title);
    emit progress(0);
    emit message(tr("Exporting results to %1").arg(fileName()));
    const ResultsTable table(*this, Session().results());
    emit progress(50);
    std::unique_ptr<DataWriter> writer = newWriter(fileName());
    writer->setData(table.rows(), 0, 0);
    if (!writer->write())
        throw std::runtime_error(tr("Could not write %1").arg(fileName()).toStdString());
    emit progress(100);
    emit message(tr("Results exported to %1").arg(fileName()));
    emit finished();
}
