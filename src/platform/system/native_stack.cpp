#include "platform/system/native_stack.h"

#include <pthread.h>

namespace {

NativeStackBounds AskTheCLibrary()
{
    NativeStackBounds bounds;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
        bounds.top = reinterpret_cast<uintptr_t>(low) + size;
        bounds.size = size;
    }
    pthread_attr_destroy(&attributes);
    return bounds;
}

}  // namespace

// A thread's stack never moves, so it is asked once per thread: for the main thread the C library
// reads the whole of /proc/self/maps to answer, which costs a millisecond once the GL driver's
// libraries are mapped, and every game of the process asked again.
NativeStackBounds NativeStack_OfThisThread()
{
    thread_local const NativeStackBounds bounds = AskTheCLibrary();
    return bounds;
}
