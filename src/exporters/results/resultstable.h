#pragma once

#include "plugins/abstractexporter.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

class ResultsManager;

// The table of a result export: a header row, then one row per selection in the configured order,
// with the selection columns and, per channel, the result columns the options ask for.
class ResultsTable
{
public:
    ResultsTable(AbstractExporter &exporter, ResultsManager *results);

    const QVector<QVector<QVariant>> &rows() const { return m_rows; }

    // The sort keys of a "sorting" text, primary key last; none for an unknown text.
    static QList<AbstractExporter::SortOption> sortKeys(const QString &sorting);

private:
    bool option(const char *key) const;

    QVariantMap m_options;
    QVector<QVector<QVariant>> m_rows;
};
