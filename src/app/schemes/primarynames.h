#pragma once

#include <QString>

// The primary reference materials the built-in schemes name, read without waiting: while a run holds
// a scheme's settings (they stay as they are until it ends), the name last read is given.
class PrimaryNames
{
public:
    static QString traceElements();
    static QString uPb();
};
