#pragma once

#include <cstddef>

// The C heap of a short batch run. A fresh process faults in each 4 KiB page of its heap the first
// time it touches it, and on small inputs those faults cost more than the reduction itself. Here the
// heap is one arena (worker threads included), grown at once by a reserve that the kernel may back
// with 2 MiB pages, and never trimmed. Only address space is reserved: a page costs memory once it is
// touched. Called first in main, before any thread exists; a no-op where the system refuses, and in a
// sanitizer build, whose own allocator serves every block in place of the C library's heap.
class BatchHeap
{
public:
    static constexpr std::size_t reserveBytes = std::size_t(256) << 20;

    // True when the reserve was made and advised for huge pages; false in a sanitizer build.
    static bool prepare();
};
