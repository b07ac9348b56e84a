#pragma once

#include "plugins/abstractexporter.h"
#include "plugins/mireloplugin.h"

#include <QString>

class ExportBundle;

// An exporter of the session's results: builds the tables the configuration asks for and hands them to
// the writer of its format, which replaces each target only when its whole table reached it.
class ResultTableExporter : public AbstractExporter
{
    Q_OBJECT

public:
    explicit ResultTableExporter(const QString &title);

public Q_SLOTS:
    // Throws when a file could not be written; the base then reports the failure and finishes.
    void exportData() override;

protected:
    // The description a result-table plug-in gives of itself.
    static MireloPlugin::PluginMetaData pluginMetaData(const QString &name, const QString &description);

    // Writes the tables; false with the reason in `error` when a file could not be written.
    virtual bool write(const ExportBundle &bundle, QString &error) = 0;

private:
    QString m_title;
};
