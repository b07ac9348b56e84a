#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

struct KR2Pattern;

// A controller command that got no usable answer in time.
class KR2NoAnswer : public std::runtime_error
{
public:
    explicit KR2NoAnswer(const QString &name);
};

// Waits (blocking, without an event loop) for the answer of a controller command sent with
// KR2Client::sendCommand without arguments; throws KR2NoAnswer when none comes in timeoutMs.
QVariant waitForCommand(const QString &name, int timeoutMs);

// Turns the pattern of a run into a laser-log sample placed against the session's last data file,
// four rows per laser array and the automatic selections, then announces the new data. Blocks for
// the controller's laser warm-up time and washout delay. Throws before it creates anything for a
// pattern without vertices or an imaging pattern without shot information.
void patternToSelections(const KR2Pattern &pattern);
