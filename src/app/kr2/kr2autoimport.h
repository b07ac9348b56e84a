#pragma once

#include <QString>
#include <QVariantMap>

// The link client's handler of every server event: logs it and, for a finished run while automatic
// import is on, queues the run's import (data file, then pattern and selections).
void handleKR2Event(const QString &folder, const QString &eventName, const QVariantMap &payload);
