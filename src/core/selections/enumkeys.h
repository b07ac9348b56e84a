#pragma once

#include <QByteArray>
#include <QMetaEnum>
#include <QMetaType>
#include <QVariant>
#include <QVariantMap>

// Enumeration values in a map become their key texts, so a JSON form stores "sgSample" and not a number.
inline QVariant enumKeyOf(const QVariant &value)
{
    const int id = value.userType();
    if (!(QMetaType::typeFlags(id) & QMetaType::IsEnumeration))
        return value;
    const QMetaObject *owner = QMetaType::metaObjectForType(id);
    if (!owner)
        return value;
    QByteArray typeName(QMetaType::typeName(id));
    const int scope = typeName.lastIndexOf("::");
    if (scope >= 0)
        typeName = typeName.mid(scope + 2);
    const int index = owner->indexOfEnumerator(typeName.constData());
    if (index < 0)
        return value;
    const char *key = owner->enumerator(index).valueToKey(value.toInt());
    return key ? QVariant(QString::fromLatin1(key)) : value;
}

inline QVariantMap withEnumKeys(QVariantMap map)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value() = enumKeyOf(it.value());
    return map;
}

// The enumeration value of a stored value: the value itself, its key text or its number; 0 otherwise.
template <typename Enum> Enum enumValueOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<Enum>())
        return value.value<Enum>();
    if (value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray) {
        bool ok = false;
        const int v = QMetaEnum::fromType<Enum>().keyToValue(value.toString().toLatin1().constData(), &ok);
        return ok ? Enum(v) : Enum(0);
    }
    bool ok = false;
    const int v = value.toInt(&ok);
    return ok ? Enum(v) : Enum(0);
}
