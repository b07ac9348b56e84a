/*
 * Connects the plugin framework to ICAPReader, which does the parsing and reports through this
 * object's signals. A reader is built for one import and dropped after it, so no parsing state
 * passes from one import to the next.
 */
#include "icapimporter.h"

#include "icapreader.h"
#include "importerframe.h"
#include "log/log.h"
#include "session/sessionmanager.h"

ICAPImporter::ICAPImporter()
    : AbstractImporter(QStringLiteral("iCAP")),
      PluginInterface(ImporterFrame::metaData(QStringLiteral("iCAP Importer"), QStringLiteral("Thermo iCAP importer")))
{
    m_dataManager = Session().data();
    setProperty("task_title", QStringLiteral("iCAP Importer"));
}

bool ICAPImporter::correctFormat()
{
    if (fileName().isEmpty())
        return false;
    return ICAPReader::correctFormat(fileName(), MI_ORIGIN);
}

QString ICAPImporter::fileExtensions()
{
    return QStringLiteral(".csv");
}

QObject *ICAPImporter::newInstance()
{
    // Created without a parent, so the caller has to see to its deletion.
    return new ICAPImporter;
}

void ICAPImporter::importData(bool addToSession)
{
    ICAPReader(this, m_dataManager).importData(addToSession, MI_ORIGIN, ImporterFrame::signatureText(Q_FUNC_INFO));
}
