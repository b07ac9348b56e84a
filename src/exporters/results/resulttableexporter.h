#pragma once

#include "plugins/abstractexporter.h"
#include "plugins/mireloplugin.h"

#include <QString>

#include <memory>

class DataWriter;

// An exporter of the session's result table: builds the table and hands it to the writer of its
// format, which replaces the target only when the whole table reached it.
class ResultTableExporter : public AbstractExporter
{
    Q_OBJECT

public:
    explicit ResultTableExporter(const QString &title);

public Q_SLOTS:
    // Throws when the file could not be written; the base then reports the failure and finishes.
    void exportData() override;

protected:
    // The description a result-table plug-in gives of itself.
    static MireloPlugin::PluginMetaData pluginMetaData(const QString &name, const QString &description);

    virtual std::unique_ptr<DataWriter> newWriter(const QString &fileName) const = 0;

private:
    QString m_title;
};
