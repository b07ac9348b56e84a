#pragma once

#include "pluginmanager.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <mutex>

namespace tree {

inline QString dataDir()
{
    return QStringLiteral(MIRELO_TEST_DATA_DIR);
}

inline QString pythonDir(const char *kind)
{
    return dataDir() + QStringLiteral("/python/") + QLatin1String(kind);
}

// Settings that point every python host at its fixture folder; everything else back to defaults.
inline void resetSettings()
{
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("Paths/ImportersPath"), pythonDir("importer"));
    settings.setValue(QStringLiteral("Paths/PythonExportersPath"), pythonDir("exporter"));
    settings.setValue(QStringLiteral("Paths/DataReductionSchemesPath"), pythonDir("drs"));
    settings.setValue(QStringLiteral("Paths/QAQCModulesPath"), pythonDir("qaqc"));
    settings.setValue(QStringLiteral("Paths/UIPluginsPath"), pythonDir("ui"));
}

inline void switchOff(const QString &name, bool off = true)
{
    QSettings().setValue(QStringLiteral("Plugins/") + name + QStringLiteral("/disabled"), off);
}

inline QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

inline QString pluginFolder()
{
    return PluginManager::pluginFolder(QCoreApplication::applicationDirPath());
}

// Collects the debug output for the life of the object.
class MessageCapture
{
public:
    MessageCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        std::lock_guard<std::mutex> lock(mutex());
        current() = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return m_lines;
    }
    bool contains(const QString &line) const { return lines().contains(line); }
    int count(const QString &line) const { return lines().count(line); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (current())
            current()->m_lines << text;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static MessageCapture *&current()
    {
        static MessageCapture *capture = nullptr;
        return capture;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// The live objects of one tree library (its root object included).
inline int objectsAlive(const QString &libraryPath)
{
    QLibrary library(libraryPath);
    auto alive = reinterpret_cast<int (*)()>(library.resolve("treeObjectsAlive"));
    return alive ? alive() : -1;
}

} // namespace tree
