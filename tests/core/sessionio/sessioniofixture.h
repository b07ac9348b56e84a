/*
 * Gives the session load and save tests their common tools. A Recorder turns the session's signals
 * into one list of texts, while other helpers choose between calling thread and worker, wait for a
 * transfer to end and count the live objects of a plug-in's library. The rest builds reference
 * materials and JSON files and picks log entries by type. They act on the global session, plug-in
 * manager, log and settings, so what one case sets is seen by the next unless it is reset.
 */
#pragma once

#include "log/log.h"
#include "log/logentry.h"
#include "plugins/pluginmanager.h"
#include "refmat/referencematerial.h"
#include "session/sessionmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QSettings>
#include <QStringList>
#include <QThread>

#include <memory>
#include <mutex>

namespace sessionio {

// The session's signals in the order they came, with marks the test puts between them.
class Recorder : public QObject
{
public:
    // Direct connections run on the emitting thread at the moment of emission. That keeps the
    // signals in true order with the marks, and it is why the list is guarded: a worker and the
    // test may add at the same time.
    Recorder()
    {
        SessionManager &s = Session();
        const auto record = [this](const char *name) { return [this, name] { add(QLatin1String(name)); }; };
        connect(&s, &SessionManager::beginSessionReset, this, record("beginSessionReset"), Qt::DirectConnection);
        connect(&s, &SessionManager::endSessionReset, this, record("endSessionReset"), Qt::DirectConnection);
        connect(&s, &SessionManager::notesRestored, this, record("notesRestored"), Qt::DirectConnection);
        connect(&s, &SessionManager::beginSessionImport, this, record("beginSessionImport"), Qt::DirectConnection);
        connect(&s, &SessionManager::finishedSessionImport, this, record("finishedSessionImport"),
                Qt::DirectConnection);
        connect(&s, &SessionManager::finishedSessionExport, this, record("finishedSessionExport"),
                Qt::DirectConnection);
        connect(&s, &SessionManager::timeSeriesStateRestored, this, record("timeSeriesStateRestored"),
                Qt::DirectConnection);
        connect(&s, &SessionManager::qaqcStateRestored, this, record("qaqcStateRestored"), Qt::DirectConnection);
        connect(&s, &SessionManager::taskCleared, this, record("taskCleared"), Qt::DirectConnection);
        connect(
            &s, &SessionManager::sessionFileNameChanged, this,
            [this](const QString &name) { add(QStringLiteral("sessionFileNameChanged:") + name); },
            Qt::DirectConnection);
        connect(
            &s, &SessionManager::taskRegistered, this,
            [this](QObject *obj) { add(QStringLiteral("taskRegistered:") + obj->property("task_title").toString()); },
            Qt::DirectConnection);
        connect(
            &s, &SessionManager::differentRMDataImported, this,
            [this](const QVariantMap &m, const QStringList &names) {
                // add() locks m_mutex itself and std::mutex is not recursive, so the event is
                // added before the lock is taken here.
                add(QStringLiteral("differentRMDataImported:") + names.join(QLatin1Char(',')));
                std::lock_guard<std::mutex> lock(m_mutex);
                m_incoming = m;
            },
            Qt::DirectConnection);
    }

    void mark(const QString &text) { add(text); }
    QStringList events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    QVariantMap incoming() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_incoming;
    }
    // The whole text must match, appended names included; -1 if it did not come.
    int indexOf(const QString &event) const { return events().indexOf(event); }
    int count(const QString &event) const { return events().count(event); }
    // The events without the task registrations, which come from the plug-ins in their own order.
    QStringList withoutTasks() const
    {
        QStringList out;
        for (const QString &event : events())
            if (!event.startsWith(QLatin1String("taskRegistered:")) && event != QLatin1String("taskCleared"))
                out << event;
        return out;
    }

private:
    void add(const QString &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events << text;
    }

    mutable std::mutex m_mutex;
    QStringList m_events;
    QVariantMap m_incoming;
};

// Sets both directions at once; it must come before the load or save it is to affect.
inline void setThreaded(bool threaded)
{
    QSettings settings;
    settings.setValue(QStringLiteral("Multithreading/Importers"), threaded);
    settings.setValue(QStringLiteral("Multithreading/Exporters"), threaded);
}

inline void setFixture(const char *key, const QVariant &value)
{
    QSettings().setValue(QStringLiteral("SessionFixture/") + QLatin1String(key), value);
}

// Lets a running load or save end (its queued handler included) and runs the deferred deletes.
inline bool settle(int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    // Polls rather than blocks, since the end of a transfer may need this thread's events. After
    // the time limit the loop gives up and the result is false.
    while (Session().ioInProgress() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
    // processEvents() can leave deleteLater() requests pending, so they are sent by type; the
    // counts of alive() depend on it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !Session().ioInProgress();
}

// The live objects of the library that holds the named plug-in (its root object included).
inline int alive(const char *pluginName)
{
    QLibrary library(Plugins().metaData(QLatin1String(pluginName)).libraryPath);
    // The library is expected to export its counter under this plain name. Without the symbol the
    // result is -1, which a count cannot be.
    auto count = reinterpret_cast<int (*)()>(library.resolve("treeObjectsAlive"));
    return count ? count() : -1;
}

// Makes one object of each session plug-in, so their libraries stay loaded and the counts of
// live objects hold from here on.
inline bool loadSessionPlugins()
{
    for (const char *name : {"HDFSessionImporter", "HDFSessionExporter", "Mirelo 3 Importer"}) {
        std::unique_ptr<QObject> object(Plugins().createInstance(QLatin1String(name)));
        if (!object)
            return false;
    }
    return true;
}

inline bool writeJson(const QString &path, const QJsonObject &object)
{
    // The file is closed when the function returns, so a load started afterwards reads the full
    // text.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// A file that cannot be opened and one without a JSON object both give an empty object.
inline QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A material with one result; the session's copy of it is its JSON form as a variant map.
inline std::unique_ptr<ReferenceMaterial> material(const QString &name, double copper,
                                                   const QString &path = QStringLiteral("/rm/local.json"))
{
    auto rm = std::make_unique<ReferenceMaterial>();
    rm->setProperties({{QStringLiteral("Name"), name},
                       {QStringLiteral("Matrix"), QStringLiteral("Glass")},
                       {QStringLiteral("File Path"), path}});
    // The third value is a tenth of the second: 20 gives 2.
    rm->addResult(QStringLiteral("Cu"), copper, copper / 10.0);
    return rm;
}

// The default path differs from that of material(), so a pair made from the same name and value
// differs in the path and in nothing else.
inline QVariantMap materialMap(const QString &name, double copper,
                               const QString &path = QStringLiteral("/session/incoming.json"))
{
    QJsonObject json;
    material(name, copper, path)->write(json);
    return json.toVariantMap();
}

// The log entries of one type added since a count.
inline QStringList entriesSince(unsigned long count, LogEntry::LogEntryType type)
{
    QStringList out;
    // count is messageCount() taken before the action, so the loop starts at the first newer
    // entry.
    for (unsigned long i = count; i < MiLog().messageCount(); ++i)
        if (MiLog().entryAt(i)->type() == type)
            out << MiLog().entryAt(i)->message();
    return out;
}

} // namespace sessionio
