/*
 * Prints step lines and a percentage bar that is redrawn in place on one stream. Text lines close
 * an open bar first, so they start on a fresh line; the calls share the bar's state and its last
 * percent.
 */
#include "reduce/reduceprogress.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <unistd.h>

ReduceProgress::ReduceProgress(std::FILE *stream) : m_stream(stream), m_terminal(isatty(fileno(stream)) == 1)
{
    m_clock.start();
}

void ReduceProgress::step(const QString &text)
{
    endBar();
    // A new step may begin at the percent the last one ended on, and must still draw it.
    m_lastPercent = -1;
    std::fprintf(m_stream, "mirelo-reduce: [%6.2f s] %s\n", m_clock.nsecsElapsed() * 1e-9,
                 text.toLocal8Bit().constData());
    std::fflush(m_stream);
}

void ReduceProgress::line(const QString &text)
{
    endBar();
    std::fprintf(m_stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(m_stream);
}

void ReduceProgress::fraction(double percent)
{
    if (!m_terminal || !std::isfinite(percent))
        return;
    const int whole = std::clamp(int(std::lround(percent)), 0, 100);
    if (whole == m_lastPercent)
        return;
    m_lastPercent = whole;
    const int width = 40;
    // The division rounds down: 62.5 becomes 63 percent, and 63 * 40 / 100 gives 25 filled places.
    const int filled = whole * width / 100;
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(width - filled, '.');
    std::fprintf(m_stream, "\r  [%s] %3d%%", bar.constData(), whole);
    std::fflush(m_stream);
    m_barShown = true;
}

void ReduceProgress::endBar()
{
    if (!m_barShown)
        return;
    std::fprintf(m_stream, "\n");
    m_barShown = false;
}
