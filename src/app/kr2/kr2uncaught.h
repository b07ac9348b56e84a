#pragma once

#include <QString>

#include <functional>

// Runs body in a handler that no exception may leave: what it throws is logged at critical level as
// "Uncaught exception: <text>", and with origin to the core log. False when body threw.
bool runReportingUncaught(const QString &origin, const std::function<void()> &body);
