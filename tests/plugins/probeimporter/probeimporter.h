#pragma once

#include "plugins/abstractimporter.h"
#include "treeplugin.h"

#include <QFile>

// An importer of a format the system does not read itself: it only tells its files (of its ending,
// starting with its first line) from others.
class ProbeImporter : public AbstractImporter, public PluginInterface
{
public:
    ProbeImporter(const char *name, const char *suffix, const char *firstLine)
        : AbstractImporter(QString::fromLatin1(name)), PluginInterface(treeMetaData(MireloPlugin::Importer, name)),
          m_suffix(QString::fromLatin1(suffix)), m_firstLine(firstLine)
    {
        setProperty("task_title", QString::fromLatin1(name));
    }

    bool correctFormat() override
    {
        QFile file(fileName());
        return fileName().endsWith(m_suffix) && file.open(QIODevice::ReadOnly) &&
               file.readLine().trimmed() == m_firstLine;
    }
    QString fileExtensions() override { return m_suffix; }

    void importData(bool addToSession = true) override
    {
        Q_UNUSED(addToSession)
        emit progress(100);
        emit finished();
    }

private:
    QString m_suffix;
    QByteArray m_firstLine;
};
