// Where the calling thread's native stack lies, as the C library reports it.
#pragma once

#include <cstddef>
#include <cstdint>

struct NativeStackBounds {
    uintptr_t top = 0;  // one past the highest address; the stack grows down from here
    size_t size = 0;
};

// Zero bounds when the system cannot tell.
NativeStackBounds NativeStack_OfThisThread();
