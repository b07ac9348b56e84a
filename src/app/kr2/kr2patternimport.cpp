/*
 * Imports patterns as a chain of asynchronous steps: nextRow requests a row's file, fileReceived
 * stores it and starts the import, and fileImported makes the selections and calls nextRow again.
 * The chain leaves through end, which finishRows reaches after the last row, nextRow on
 * cancellation and fail on an error. m_next and m_cancelled carry the state from step to step, and
 * the queue token is held from start until end.
 */
#include "kr2/kr2patternimport.h"
#include "kr2/kr2importwaits.h"

#include "async/continuation.h"
#include "async/guardedrun.h"
#include "base/logger.h"
#include "import/importhelper.h"
#include "kr2/kr2client.h"
#include "kr2/kr2datafile.h"
#include "kr2/kr2patterntoselections.h"
#include "kr2/kr2settings.h"
#include "kr2/kr2uncaught.h"
#include "log/log.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

KR2PatternImport::KR2PatternImport(const KR2PatternList &rows, const QString &folder) : m_rows(rows), m_folder(folder)
{
    setProperty("task_title", QStringLiteral("Importing patterns"));
}

void KR2PatternImport::start(const KR2ImportQueue::Token &token)
{
    m_token = token;
    Session().registerTask(this);
    nextRow();
}

void KR2PatternImport::cancel()
{
    // Sets only a flag: a step in progress runs on, and nextRow reads the flag before it takes
    // another row.
    m_cancelled = true;
}

void KR2PatternImport::fail(const std::exception &error)
{
    // Thrown again here just to reuse the reporting of runReportingUncaught; the text survives,
    // the exception's type does not.
    runReportingUncaught(MI_ORIGIN, [&] { throw std::runtime_error(error.what()); });
    end();
}

void KR2PatternImport::nextRow()
{
    // Rows without a data file are passed over without a request. With paths "", "a", "" the loop
    // stops at index 1, the row is taken and m_next becomes 2; the next call walks past index 2 to
    // the end.
    while (!m_cancelled && m_next < m_rows.size() && m_rows.at(m_next).dataFilePath.isEmpty())
        ++m_next;
    if (m_cancelled || m_next >= m_rows.size()) {
        if (m_cancelled)
            end();
        else
            finishRows();
        return;
    }
    const KR2Pattern pattern = m_rows.at(m_next++);
    qDebug() << "Importing data for" << pattern.Name << "from" << pattern.dataFilePath;
    Session().updateTaskMessage(pattern.Name, this);
    try {
        const auto file = KR2Client::instance()->invoke(QStringLiteral("GetExperimentFile"), {pattern.dataFilePath});
        // Bounds the wait: cancelling the future lets the continuation below see isCanceled and
        // move on to the next row.
        QTimer::singleShot(kFileWaitMs, this, [file] { file.cancel(); });
        const QFuture<QVariant> future = file.future();
        async::onFinished(future, this, [this, pattern, future] {
            // The order of the tests matters: result() is read only once a result is known to
            // exist. A missing answer costs this row alone, while an exception ends the chain
            // through fail.
            if (future.isCanceled() || future.resultCount() == 0 || !future.result().isValid()) {
                qDebug().noquote() << KR2NoAnswer(QStringLiteral("GetExperimentFile")).what();
                Session().updateTaskProgress(double(m_next) / m_rows.size(), this);
                nextRow();
                return;
            }
            fileReceived(pattern, future.result());
        });
    } catch (const std::exception &error) {
        fail(error);
    }
}

void KR2PatternImport::fileReceived(const KR2Pattern &pattern, const QVariant &content)
{
    // Being a set, it keeps a log shared by several rows once.
    m_logPaths.insert(pattern.logFilePath);
    QString path;
    try {
        path = storeKR2DataFile(m_folder, pattern.Name, content.toString().toUtf8());
    } catch (const std::exception &error) {
        fail(error);
        return;
    }
    // Counted before the worker starts, so that fileImported can tell whether the import added a
    // file.
    const int countBefore = massSpecFileCount();
    async::runThen([path] { ImportHelper::importFile(path); }, this,
                   [this, pattern, countBefore](std::exception_ptr error) {
                       if (error) {
                           try {
                               std::rethrow_exception(error);
                           } catch (const std::exception &caught) {
                               fail(caught);
                           } catch (...) {
                               fail(std::runtime_error("unknown error"));
                           }
                           return;
                       }
                       fileImported(pattern, countBefore);
                   });
}

void KR2PatternImport::fileImported(const KR2Pattern &pattern, int countBefore)
{
    // patternToSelections uses the session's last file, so without a new one it would place the
    // pattern against an earlier run: 3 files before and 3 after skips it, 3 and 4 runs it.
    if (!Settings::KR2PatternImportUseLog(Settings::instance()) && massSpecFileCount() > countBefore) {
        try {
            patternToSelections(pattern);
        } catch (const KR2NoAnswer &error) {
            qDebug().noquote() << error.what();
        } catch (const std::exception &error) {
            fail(error);
            return;
        }
    }
    Session().updateTaskProgress(double(m_next) / m_rows.size(), this);
    nextRow();
}

void KR2PatternImport::finishRows()
{
    qDebug().nospace() << "Logs for these files: " << m_logPaths;
    if (!Settings::KR2PatternImportUseLog(Settings::instance())) {
        end();
        return;
    }
    const QStringList paths(m_logPaths.cbegin(), m_logPaths.cend());
    async::runThen([paths] { ImportHelper::instance()->importLaserLogData(paths); }, this,
                   [this](std::exception_ptr error) {
                       if (error)
                           Logger()->critical("Uncaught exception: {}", async::describe(error).toStdString());
                       end();
                   });
}

void KR2PatternImport::end()
{
    // The deletion is deferred because callers such as nextRow are still running on this object.
    Session().clearTask(this);
    m_token.reset();
    deleteLater();
}

void importChosenPatterns(QTableView *view, const KR2PatternList &rows)
{
    KR2PatternList chosen;
    for (const QModelIndex &index : view->selectionModel()->selectedRows(0))
        if (index.row() >= 0 && index.row() < rows.size())
            chosen.append(rows.at(index.row()));
    QTemporaryDir folder;
    // The folder object dies when this function returns, but the queued import still has to write
    // into the directory.
    folder.setAutoRemove(false);
    if (!folder.isValid())
        throw std::runtime_error("Failed to create temp dir");
    qDebug().noquote() << QStringLiteral("Using temp dir: ") + folder.path();

    auto *import = new KR2PatternImport(chosen, folder.path());
    import->moveToThread(QCoreApplication::instance()->thread());
    QObject::connect(view, &QObject::destroyed, import, &KR2PatternImport::cancel);
    KR2ImportQueue::instance()->enqueue([import](const KR2ImportQueue::Token &token) { import->start(token); });
}
