// The bound on the freed large column blocks that ColumnMemory keeps for reuse.
#pragma once

#include "mirelocore.h"

#include <cstddef>

class MIRELO_CORE_EXPORT ColumnMemoryLimit
{
public:
    // A sixteenth of the installed memory, at most 1 GiB.
    static std::size_t defaultBytes();
    static std::size_t bytes();
    // A smaller bound than the blocks kept now gives them all back; 0 keeps none from now on.
    static void setBytes(std::size_t bytes);
};
