#pragma once

#include <QString>

#include <functional>

// Runs body and keeps what it throws from going further: the error's text goes to the core log
// with the caller's origin (MI_ORIGIN). False when body threw.
bool guardedCall(const QString &origin, const std::function<void()> &body);
