// The nested-destroy rule of lists and maps: a value marked as a nested map or list handle names a
// container that the clear of its holder destroys, once. One pass holds "DsMutex", stamps the
// container being cleared before its values are walked, and takes each named container out of its
// table as it is found; marks leading back to a container already in the pass (the one being
// cleared included) are skipped, so self-marks and mutual marks end. The found containers wait on
// a work list instead of being destroyed recursively, so a long chain of nested lists needs no
// deep stack.
#pragma once

#include "stdlib/containers/ds_handles.h"

#include <cstdint>
#include <vector>

class DsNestedDestroy {
public:
    DsNestedDestroy();
    DsNestedDestroy(const DsNestedDestroy&) = delete;
    DsNestedDestroy& operator=(const DsNestedDestroy&) = delete;

    void Stamp(uint32_t* containerStamp) const { *containerStamp = pass_; }

    // Queues the live container a marked value names, unless it is already in this pass.
    void Collect(const RValue* value);

    // Destroys every queued container, queueing in turn what their values name.
    void Finish();

private:
    struct Work {
        int32_t kind;
        void* container;
    };

    DsMutexLock lock_;
    uint32_t pass_;
    std::vector<Work> work_;
};
