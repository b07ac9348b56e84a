/*
 * Writes the probe's messages to standard output as UTF-8 lines, flushing each one.
 */
#include "probesteps.h"

#include <cstdio>

void ProbeSteps::step(const QString &what)
{
    line("step", what);
}

void ProbeSteps::error(const QString &text)
{
    line("error", text);
}

void ProbeSteps::done()
{
    std::fputs("done\n", stdout);
    std::fflush(stdout);
}

void ProbeSteps::line(const char *kind, const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // A newline inside the text would split one message into two lines.
    bytes.replace('\n', ' ');
    std::fprintf(stdout, "%s %s\n", kind, bytes.constData());
    std::fflush(stdout);
}
