// Skin objects: their collector registration, the root they become while held, and the release
// of their kit skins on the main thread.
#include "sprites/skeletons/skeleton_skin.h"

#include "core/gc/garbage_collector.h"

#include <mutex>
#include <vector>

namespace {

// Counts the holds on a skin object, which is a collector root from the first Hold to the last
// Drop, and parks kit skins freed on the collector's thread in Retired, under RetiredMutex, until
// SkeletonSkin_ReleaseRetired deletes them.
std::mutex RetiredMutex;
std::vector<skel::Skin*> Retired;

}  // namespace

CSkeletonSkin::CSkeletonSkin(skel::Skin* kitSkin) : skin(kitSkin)
{
    objectKind = ObjectKind_SkeletonSkin;
    GcRegisterObject(this);
    GcRegisterRetiredRelease(SkeletonSkin_ReleaseRetired);
}

CSkeletonSkin::~CSkeletonSkin()
{
    if (owned) delete skin;
}

void CSkeletonSkin::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CSkeletonSkin::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    if (owned && skin != nullptr) {
        const std::lock_guard<std::mutex> held(RetiredMutex);
        Retired.push_back(skin);
    }
    // Cleared so that the destructor run by the next line does not delete the parked kit skin on
    // this thread.
    skin = nullptr;
    delete this;
}

void CSkeletonSkin::Hold()
{
    if (useCount++ == 0) GcAddRoot(this);
}

void CSkeletonSkin::Drop()
{
    // A Drop without a matching Hold is ignored, so the count cannot go below zero.
    if (useCount > 0 && --useCount == 0) GcRemoveRoot(this);
}

void SkeletonSkin_ReleaseRetired()
{
    std::vector<skel::Skin*> skins;
    {
        // The swap empties the queue under the lock, and the deletes run after it is released.
        const std::lock_guard<std::mutex> held(RetiredMutex);
        skins.swap(Retired);
    }
    for (skel::Skin* skin : skins) delete skin;
}
