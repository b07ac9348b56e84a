#pragma once

#include <memory>

class MPApplication;

// The program's start-up up to the shown start window: fatal-signal handlers, logger, identity,
// built-in reference materials, application object, style, log window, core log forwarding, icon font.
std::unique_ptr<MPApplication> startUp(int &argc, char **argv);

// When the laser-controller link is connected: asks it to disconnect and waits 1000 ms.
void endLaserLink();

// endLaserLink, the link's folder of fetched files removed, then the application object is destroyed.
void shutDown(std::unique_ptr<MPApplication> app);
