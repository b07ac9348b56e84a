#pragma once

#include "mirelocore.h"

#include <QJsonObject>
#include <QVariantMap>

// The members of a JSON object as variants, every number as a double (as JSON has only one
// number type), nested arrays and objects as variant lists and maps.
MIRELO_CORE_EXPORT QVariantMap jsonToVariantMap(const QJsonObject &json);
