// What the laser-controller imports wait for: a file's arrival, and the count of imported files.
#pragma once

#include "session/sessionmanager.h"
#include "store/datamanager.h"

inline constexpr int kFileWaitMs = 60000;

inline int massSpecFileCount()
{
    return Session().data()->importedMassSpecFiles().size();
}
