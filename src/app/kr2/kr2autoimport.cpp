/*
 * Imports a data file when the KR2 server announces one, then makes selections from its pattern.
 * handleKR2Event() filters the events and queues a run, which requests the file, stores it in the
 * given folder, imports it and asks for the pattern. Each step starts from the completion of the
 * one before, and a failure ends that run with a debug message at most. The queue token travels
 * through the closures unread, so it lives until the last step has finished.
 */
#include "kr2/kr2autoimport.h"
#include "kr2/kr2importwaits.h"

#include "async/continuation.h"
#include "async/guardedrun.h"
#include "async/timedwait.h"
#include "base/logger.h"
#include "import/importhelper.h"
#include "kr2/kr2client.h"
#include "kr2/kr2datafile.h"
#include "kr2/kr2importqueue.h"
#include "kr2/kr2pattern.h"
#include "kr2/kr2patterntoselections.h"
#include "kr2/kr2settings.h"
#include "log/log.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace {
const int kCommandWaitMs = 5000;

void experimentFileImported(int countBefore, const QString &patternId)
{
    // The import reports no result here, so success is seen from the count: 3 files before and 3
    // after mean that nothing was added.
    if (massSpecFileCount() <= countBefore) {
        qDebug() << "File didn't import?";
        return;
    }
    bool numeric = false;
    const int id = patternId.toInt(&numeric);
    // The data file stays imported; only the selections are left out.
    if (!numeric) {
        qDebug() << "KR2 event without a pattern id; no selections made";
        return;
    }
    bool answered = false;
    const QVariant answer = async::resultWithin(
        KR2Client::instance()->sendCommand(QStringLiteral("GetPattern"), {id}).future(), kCommandWaitMs, &answered);
    const QString text = answer.toString();
    // The exception is caught by endChain(), which writes it to the debug output.
    if (!answered || text.isEmpty())
        throw KR2NoAnswer(QStringLiteral("GetPattern"));
    qDebug().noquote() << QStringLiteral("Pattern: ") + text;
    patternToSelections(readKR2Pattern(nlohmann::json::parse(text.toStdString())));
}

// Ends the chain quietly: the Part's chains report their failures nowhere but the debug output.
void endChain(const QString &origin, const std::function<void()> &step)
{
    try {
        step();
    } catch (const KR2NoAnswer &error) {
        qDebug().noquote() << error.what();
    } catch (const std::exception &error) {
        MiLog().debugWithOrigin(QString::fromUtf8(error.what()), origin);
    }
}

void experimentFileReceived(const QString &folder, const QString &patternId, const QVariant &content,
                            const KR2ImportQueue::Token &token)
{
    QString path;
    try {
        path = storeKR2DataFile(folder, patternId, content.toByteArray());
    } catch (const std::exception &error) {
        qDebug().noquote() << error.what();
        return;
    }
    // Taken before the import starts, as the later comparison needs the count without the new
    // file.
    const int countBefore = massSpecFileCount();
    async::runThen([path] { ImportHelper::importFile(path); }, QCoreApplication::instance(),
                   [countBefore, patternId, token](std::exception_ptr error) {
                       if (error)
                           return; // no importer took the file
                       endChain(MI_ORIGIN, [&] { experimentFileImported(countBefore, patternId); });
                   });
}

void importRun(const QString &folder, const QString &dataPath, const QString &patternId,
               const KR2ImportQueue::Token &token)
{
    const async::DeferredVariant file = KR2Client::instance()->invoke(QStringLiteral("GetExperimentFile"), {dataPath});
    // Cancelling after kFileWaitMs finishes the future, so a silent server still brings the run to
    // the handler below, which treats it as no answer.
    QTimer::singleShot(kFileWaitMs, QCoreApplication::instance(), [file] { file.cancel(); });
    const QFuture<QVariant> future = file.future();
    async::onFinished(future, QCoreApplication::instance(), [folder, patternId, future, token] {
        // The order matters: result() may be read only once the future is known to hold a result.
        const bool answered = !future.isCanceled() && future.resultCount() > 0 && future.result().isValid();
        if (!answered) {
            qDebug().noquote() << KR2NoAnswer(QStringLiteral("GetExperimentFile")).what();
            return;
        }
        endChain(MI_ORIGIN, [&] { experimentFileReceived(folder, patternId, future.result(), token); });
    });
}
} // namespace

void handleKR2Event(const QString &folder, const QString &eventName, const QVariantMap &payload)
{
    const QByteArray payloadText = QJsonDocument::fromVariant(QVariant(payload)).toJson();
    // Logged ahead of the checks, so events that are ignored below show up in the debug log too.
    Logger()->debug("KR2Client received event: {} {}", eventName.toStdString(), payloadText.toStdString());
    if (eventName != QLatin1String("ICPDataRecievedEvent"))
        return;
    if (!Settings::AutoImportFromKR2(Settings::instance()))
        return;
    if (folder.isEmpty()) {
        qDebug() << "KR2 data event without a temp dir; nothing stored or requested";
        return;
    }
    // Read now and captured by value, since the queued run may start after the payload is gone. A
    // missing key gives an empty text; without a pattern id the file is still requested, but no
    // selections follow.
    const QString dataPath = payload.value(QStringLiteral("FilePathICP")).toString();
    const QString patternId = payload.value(QStringLiteral("PatternId")).toString();
    KR2ImportQueue::instance()->enqueue([folder, dataPath, patternId](const KR2ImportQueue::Token &token) {
        importRun(folder, dataPath, patternId, token);
    });
}
