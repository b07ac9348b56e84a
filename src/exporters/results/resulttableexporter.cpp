/*
 * Runs an export for the table formats: exportData() gathers the session's results into an
 * ExportBundle, hands it to the subclass's write() and signals progress around both steps.
 */
#include "resulttableexporter.h"

#include "exportbundle.h"

#include "session/sessionmanager.h"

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
    // All tables are built before write() is called, so an exception while building them comes
    // before any target is opened for writing.
    const ExportBundle bundle(*this, Session().results());
    emit progress(50);
    QString error;
    // The exception skips the 100 % progress and finished() below, so a failed write is never
    // announced as complete.
    if (!write(bundle, error))
        throw std::runtime_error(tr("Could not write %1: %2").arg(fileName(), error).toStdString());
    emit progress(100);
    emit message(tr("Results exported to %1").arg(fileName()));
    emit finished();
}
