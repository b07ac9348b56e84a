#pragma once

#include "plugins/abstractexporter.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

class ResultsManager;
class Selection;
class SelectionDescription;
class SelectionGroup;
class TimeSeriesData;

// The table of a result export: a header row, then one row per selection in the configured order, with
// the selection columns and, per channel, the result columns the options ask for. After the last row of a
// group come, as asked, its summary line and, for a reference material, the accepted values.
class ResultsTable
{
public:
    ResultsTable(AbstractExporter &exporter, ResultsManager *results, const SelectionDescription &description);

    const QVector<QVector<QVariant>> &rows() const { return m_rows; }
    // The selections of the rows, in row order (the summary lines not counted).
    const QList<QSharedPointer<Selection>> &selections() const { return m_selections; }
    const QList<QSharedPointer<TimeSeriesData>> &channels() const { return m_channels; }
    // Why some cells hold no figure, for the log of the export.
    const QStringList &notes() const { return m_notes; }

    // The sort keys of a "sorting" text, primary key last; none for an unknown text.
    static QList<AbstractExporter::SortOption> sortKeys(const QString &sorting);
    // The text of a propagated 2SE that could not be computed.
    static QString notPropagatedText();

private:
    bool option(const char *key) const;
    QVector<QVariant> selectionCells(const QSharedPointer<Selection> &selection,
                                     const SelectionDescription &description) const;
    void appendGroupLines(const QSharedPointer<SelectionGroup> &group, ResultsManager *results, int selectionColumns);
    void explainMissingPropagation(const QHash<QString, int> &missing, int rows);

    QVariantMap m_options;
    QList<QSharedPointer<Selection>> m_selections;
    QList<QSharedPointer<TimeSeriesData>> m_channels;
    QVector<QVector<QVariant>> m_rows;
    // Per channel, the kind of each of its columns, in column order.
    QVector<QVector<int>> m_kinds;
    QStringList m_notes;
};
