#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// The program's settings store and the one form of its key-named accessors.
namespace Settings {

// The program-wide settings: one object for the GUI thread, one of its own for every other thread,
// all on the same store (so a worker sees what the GUI thread wrote).
QSettings *instance();

// The value stored under key, converted to T; the default when there is none.
template <typename T> T value(QSettings *settings, const QString &key, const T &defaultValue)
{
    return settings->value(key, QVariant::fromValue(defaultValue)).template value<T>();
}

template <typename T> void setValue(QSettings *settings, const QString &key, const T &value)
{
    settings->setValue(key, QVariant::fromValue(value));
}

} // namespace Settings

// MIRELO_SETTING(Name, "Group/Key", Type, default) declares, in the scope Settings, the getter
// Name(QSettings *) with its fixed default and the setter setName(QSettings *, const Type &).
// Each area keeps the keys it owns in a header of its own.
#define MIRELO_SETTING(Name, Key, Type, Default)                                                                       \
    namespace Settings {                                                                                               \
    inline Type Name(QSettings *settings)                                                                              \
    {                                                                                                                  \
        return value<Type>(settings, QStringLiteral(Key), Default);                                                    \
    }                                                                                                                  \
    inline void set##Name(QSettings *settings, const Type &v)                                                          \
    {                                                                                                                  \
        setValue<Type>(settings, QStringLiteral(Key), v);                                                              \
    }                                                                                                                  \
    }
