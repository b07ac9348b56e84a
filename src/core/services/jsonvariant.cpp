/*
 * Turns a JSON object into a variant map by mutual recursion: each member passes through
 * toVariant, which calls jsonToVariantMap again for nested objects.
 */
#include "services/jsonvariant.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

QVariant toVariant(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        // Read explicitly, since Qt's own conversion can return whole numbers as integers.
        return value.toDouble();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list << toVariant(item);
        return list;
    }
    case QJsonValue::Object:
        return jsonToVariantMap(value.toObject());
    default:
        return value.toVariant();
    }
}

} // namespace

QVariantMap jsonToVariantMap(const QJsonObject &json)
{
    QVariantMap map;
    for (auto it = json.begin(); it != json.end(); ++it)
        map.insert(it.key(), toVariant(it.value()));
    return map;
}
