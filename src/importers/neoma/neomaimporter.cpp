/*
 * Makes NeomaReader available as a plugin for .xml files. The object supplies file name, store and
 * signals, while all parsing is left to a reader that lives for one call.
 */
#include "neomaimporter.h"

#include "importerframe.h"
#include "log/log.h"
#include "neomareader.h"
#include "session/sessionmanager.h"

NeomaImporter::NeomaImporter()
    : AbstractImporter(QStringLiteral("Neoma")),
      PluginInterface(ImporterFrame::metaData(QStringLiteral("Neoma Importer"), QStringLiteral("Neoma Importer")))
{
    m_dataManager = Session().data();
    setProperty("task_title", QStringLiteral("Neoma Importer"));
}

bool NeomaImporter::correctFormat()
{
    // Without a file name there is nothing to probe, so the answer is no.
    if (fileName().isEmpty())
        return false;
    return NeomaReader::correctFormat(fileName(), MI_ORIGIN);
}

QString NeomaImporter::fileExtensions()
{
    return QStringLiteral(".xml");
}

QObject *NeomaImporter::newInstance()
{
    return new NeomaImporter;
}

void NeomaImporter::importData(bool addToSession)
{
    NeomaReader(this, m_dataManager).importData(addToSession, ImporterFrame::signatureText(Q_FUNC_INFO));
}
