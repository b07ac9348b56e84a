/*
 * Gives the plug-in tests their common ground: settings that lead to the fixture folders, the
 * plug-in folder beside the test program, and a count of the live objects inside a fixture
 * library. Call resetSettings before switchOff, since it clears the stored settings, switches
 * included.
 */
#pragma once

#include "messagecapture.h"
#include "testpaths.h"

#include "plugins/pluginmanager.h"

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
    return testPath(MIRELO_TEST_DATA_DIR);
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
    // Writes the key that discovery reads, for example Plugins/TreeCsvImporter/disabled, so it has
    // to run before findPlugins to have an effect there.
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

using MessageCapture = ::MessageCapture;

// The live objects of one tree library (its root object included).
inline int objectsAlive(const QString &libraryPath)
{
    QLibrary library(libraryPath);
    auto alive = reinterpret_cast<int (*)()>(library.resolve("treeObjectsAlive"));
    // Resolving the symbol loads the library if needed. The result is -1 when the function cannot
    // be found, which no real count can be.
    return alive ? alive() : -1;
}

} // namespace tree
