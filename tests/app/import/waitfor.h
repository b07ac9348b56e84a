// Waits, with the event loop running, until a spy has caught a number of signals.
#pragma once

#include <QSignalSpy>
#include <QTest>

inline bool waitFor(QSignalSpy &spy, int count = 1)
{
    return QTest::qWaitFor([&] { return spy.count() >= count; }, 10000);
}
