// Holds the current context's lock for an entry point's whole duration. Tests as false when no
// context is current, in which case the entry point does nothing.
#pragma once

#include "audio/layer/al.h"
#include "platform/system/critical_section.h"

namespace zorove_al {

class ContextLock {
public:
    ContextLock() : context_(alcGetCurrentContext())
    {
        if (context_) {
            CriticalSectionEnter(context_->lock);
        }
    }
    ~ContextLock()
    {
        if (context_) {
            CriticalSectionLeave(context_->lock);
        }
    }
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;

    explicit operator bool() const { return context_ != nullptr; }
    ALCcontext_struct* operator->() const { return context_; }
    ALCcontext_struct* get() const { return context_; }

private:
    ALCcontext_struct* context_;
};

}  // namespace zorove_al
