#pragma once

// Recomputes the data and time bounds of every input channel, spread over the global pool, then
// the session's total beam.
void refreshInputChannelsAndTotalBeam();
