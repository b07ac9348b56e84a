#pragma once

#include "services/systeminformation.h"

// The screens of the running GUI application, for the core's system summary.
class ScreenDisplays
{
public:
    static QVector<SystemInformation::Display> probe();
    // Makes probe the core's display probe.
    static void install();
};
