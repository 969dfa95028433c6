// The skeleton JSON reader: the skeleton text of docs/skeleton_format.md into SkeletonData, with
// region and mesh attachments bound to the regions of one atlas. The text is outside input:
// every value's JSON type, every number's finiteness and range and every index are checked, and
// a fault gives no data and the reader's error text.
#pragma once

#include "sprites/skeleton_kit/kit_atlas.h"
#include "sprites/skeleton_kit/kit_data.h"

#include <string>

namespace skel {

// The most vertices one mesh or polygon may declare: it bounds the draw scratch.
constexpr int32_t MaxAttachmentVertices = 16384;
// A clipping polygon is cut into convex parts at every draw, in time growing with the square of
// its points, so it is kept small.
constexpr int32_t MaxClippingVertices = 128;

struct SkeletonJson {
    const Atlas* atlas = nullptr;
    std::string error;
};

SkeletonJson* SkeletonJson_Create(const Atlas* atlas);
void SkeletonJson_Dispose(SkeletonJson* reader);
// The data read from `length` bytes of text, or null with the reader's error set.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* reader, const char* text, size_t length);
void SkeletonData_Dispose(SkeletonData* data);

}  // namespace skel
