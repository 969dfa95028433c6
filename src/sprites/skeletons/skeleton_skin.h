// CSkeletonSkin: the script object of a skin made by skeleton_skin_create, combining skins of a
// skeleton's data. Skeleton instances that show it hold it; while any does, it is a collector
// root, so a skin in use lives without script references.
// Invariant: the kit skin is released on the main thread only: a skin freed by the collector's
// thread is queued and released when the main thread takes back the thread's frees, or by its
// next skeleton operation, whichever comes first.
#pragma once

#include "core/objects/kw_object_base.h"
#include "sprites/skeleton_kit/kit_data.h"

constexpr int32_t ObjectKind_SkeletonSkin = 23;

class CSkeletonSkin : public KWObjectBase {
public:
    explicit CSkeletonSkin(skel::Skin* kitSkin);
    ~CSkeletonSkin() override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    void Hold();
    void Drop();

    skel::Skin* skin = nullptr;
    // The data and record it was made from: its attachments point into that record's atlas, so
    // no skeleton of another record (or of a record made later at the same address) shows it.
    const skel::SkeletonData* data = nullptr;
    uint64_t recordSerial = 0;
    bool owned = true;
    int32_t useCount = 0;
};

// Releases the kit skins of skin objects the collector's thread freed. Main thread.
void SkeletonSkin_ReleaseRetired();
