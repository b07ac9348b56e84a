#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

// The run's progress on standard error: one line per step with the seconds since the start, and on a terminal a bar for
// the fraction of a long step.
class ReduceProgress
{
public:
    explicit ReduceProgress(std::FILE *stream = stderr);

    void step(const QString &text);
    // 0 … 100 of the current step.
    void fraction(double percent);
    void line(const QString &text);

private:
    void endBar();

    std::FILE *m_stream;
    bool m_terminal = false;
    bool m_barShown = false;
    int m_lastPercent = -1;
    QElapsedTimer m_clock;
};
