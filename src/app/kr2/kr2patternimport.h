#pragma once

#include "kr2/kr2importqueue.h"
#include "kr2/kr2pattern.h"

#include <QObject>
#include <QSet>
#include <QString>

class QTableView;

// Imports the runs of the chosen rows, one after the other, as one job of the link's import queue
// and one task "Importing patterns": fetch each data file, store and import it on a worker, then
// turn the pattern into selections (or, with "KR2PatternImportUseLog", import the rows' laser logs
// once at the end). Cancelled, it stops before the next row.
class KR2PatternImport : public QObject
{
    Q_OBJECT

public:
    KR2PatternImport(const KR2PatternList &rows, const QString &folder);

    void start(const KR2ImportQueue::Token &token);

public Q_SLOTS:
    void cancel();

private:
    void nextRow();
    void fileReceived(const KR2Pattern &pattern, const QVariant &content);
    void fileImported(const KR2Pattern &pattern, int countBefore);
    void finishRows();
    void end();
    // Stops the chain at a failure, as an uncaught exception of the action.
    void fail(const std::exception &error);

    const KR2PatternList m_rows;
    const QString m_folder;
    int m_next = 0;
    bool m_cancelled = false;
    QSet<QString> m_logPaths;
    KR2ImportQueue::Token m_token;
};

// The patterns window's "Import": throws "Failed to create temp dir" when no folder can be made.
void importChosenPatterns(QTableView *view, const KR2PatternList &rows);
