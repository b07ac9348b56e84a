// What a call throws, as text; empty when it throws nothing.
#pragma once

#include <QString>

#include <exception>
#include <functional>

inline QString thrownMessage(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}
