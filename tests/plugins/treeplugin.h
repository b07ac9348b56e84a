/*
 * Gives the test plug-ins their shared metadata and an optional count of live objects. A plug-in
 * passes its type and name to treeMetaData in its constructor; one that wants counting expands
 * TREE_ALIVE_COUNTER before its class and holds an AliveToken member, so the count follows
 * construction and destruction. The macro defines an exported C function, so it may stand once per
 * library; the unmangled name is what lets a test look it up in each library.
 */
#pragma once

#include "plugins/mireloplugin.h"

#include <QVariant>

using MireloPlugin::PluginInterface;

// The description every plug-in of the test tree gives itself.
inline MireloPlugin::PluginMetaData treeMetaData(int type, const char *name)
{
    // The type arrives as an int and is cast to the enum here, so the compiler accepts a number
    // outside the enum too. Type and name are the caller's; the remaining fields are the same for
    // every plug-in.
    return MireloPlugin::PluginMetaData(static_cast<MireloPlugin::Type>(type), QString::fromUtf8(name),
                                        QStringLiteral("Plug-in of the test tree"), QStringLiteral("1.0"),
                                        QStringLiteral("mirelo-software"), QStringLiteral("tests@mirelo.invalid"),
                                        QStringLiteral("None"), QString(), QString(), true, false, true);
}

#include <atomic>

// Counts the live objects of one tree library; the tests read it through the exported
// function treeObjectsAlive() of that library.
#define TREE_ALIVE_COUNTER                                                                                             \
    namespace {                                                                                                        \
    std::atomic<int> s_alive{0};                                                                                       \
    struct AliveToken                                                                                                  \
    {                                                                                                                  \
        AliveToken() { ++s_alive; }                                                                                    \
        ~AliveToken() { --s_alive; }                                                                                   \
    };                                                                                                                 \
    }                                                                                                                  \
    extern "C" Q_DECL_EXPORT int treeObjectsAlive()                                                                    \
    {                                                                                                                  \
        return s_alive.load();                                                                                         \
    }
