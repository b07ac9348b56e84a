#pragma once

#include <QString>

// What the probe tells its caller on standard output, one line each, written at once so that the
// last step survives a crash: "step <what it is about to do>", "error <text>", "done".
class ProbeSteps
{
public:
    void step(const QString &what);
    void error(const QString &text);
    void done();

private:
    static void line(const char *kind, const QString &text);
};
