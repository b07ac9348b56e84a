/*
 * Ties the X Series II reader to the plugin interface. The constructor fetches the session's data
 * store, which each import passes to a temporary XSeriesReader that lasts for that one call.
 * Format checks need no reader object and answer false without a file name.
 */
#include "xseriesimporter.h"

#include "importerframe.h"
#include "log/log.h"
#include "session/sessionmanager.h"
#include "xseriesreader.h"

XSeriesImporter::XSeriesImporter()
    : AbstractImporter(QStringLiteral("X Series II")),
      PluginInterface(
          ImporterFrame::metaData(QStringLiteral("XSeriesImporter"), QStringLiteral("Thermo X Series II importer")))
{
    m_dataManager = Session().data();
    setProperty("task_title", QStringLiteral("X Series Importer"));
}

bool XSeriesImporter::correctFormat()
{
    if (fileName().isEmpty())
        return false;
    return XSeriesReader::correctFormat(fileName(), MI_ORIGIN);
}

QString XSeriesImporter::fileExtensions()
{
    return QStringLiteral(".csv");
}

QObject *XSeriesImporter::newInstance()
{
    return new XSeriesImporter;
}

void XSeriesImporter::importData(bool addToSession)
{
    XSeriesReader(this, m_dataManager).importData(addToSession, ImporterFrame::signatureText(Q_FUNC_INFO));
}
