#include "platform/system/native_stack.h"

#include <pthread.h>

NativeStackBounds NativeStack_OfThisThread()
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
