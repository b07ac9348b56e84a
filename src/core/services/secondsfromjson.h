#pragma once

#include "mirelocore.h"

#include <QJsonValue>

// A JSON time as seconds since the Unix epoch: a "yyyy-MM-dd hh:mm:ss" text (local time), a number of
// milliseconds between 1990 and 2050, or else a number of seconds.
MIRELO_CORE_EXPORT double secondsFromJson(const QJsonValue &value);
