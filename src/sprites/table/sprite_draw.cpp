// Drawing one frame of a sprite: the frame index from the subimage (or an instance's image_index),
// the view cull test, then by kind: bitmap frames through the textured-quad primitives (by entry,
// or by texture id when the frames are whole textures), nine-slice frames through CNineSliceData,
// vector frames through the vector renderer, skeleton sprites through their skeleton's pose. A
// primitive that finds no texture prints the operation's numbered console line. Main thread only.
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/runtime/profiler.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/quad_writing.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_instances.h"

#include <algorithm>
#include <cmath>

CInstance* SkeletonDrawInstance = nullptr;

namespace {

constexpr float DegreesToRadians = 3.1415927f / 180.0f;
constexpr uint32_t White = 0xFFFFFFFFu;
constexpr char NineSliceRefusal[] = "This function can't be used to draw sprites that have nine-slice drawing enabled";

// The frame of an integer index, or -1 when nothing is drawn.
int32_t FrameOf(const CSprite& sprite, int64_t index, bool negativeSubimage)
{
    if (sprite.frameCount < 1) return -1;
    if (negativeSubimage && sprite.sequence != nullptr) return -1;
    if (index >= 0 && index < sprite.frameCount) return int32_t(index);
    const int64_t wrapped = index % sprite.frameCount;
    return int32_t(wrapped < 0 ? wrapped + sprite.frameCount : wrapped);
}

// A real subimage taken to an integer: wrapped into the frame count in double first, so any
// finite or infinite value gives a frame. Inline, as the cull test and the frame's draw are: on
// the sprite path the calls cost more than the common case's work.
[[gnu::always_inline]] inline int64_t WholeIndex(double subimage, int32_t count, bool floorIt)
{
    // Inside the frame count, flooring and truncating agree with the conversion.
    if (subimage >= 0 && subimage < double(count)) return int64_t(subimage);
    const double whole = floorIt ? std::floor(subimage) : std::trunc(subimage);
    if (!std::isfinite(whole)) return 0;
    return int64_t(std::fmod(whole, double(count)));
}

bool NineSliceOn(const CSprite& sprite) { return sprite.nineSlice != nullptr && sprite.nineSlice->enabled; }

[[gnu::always_inline]] inline bool Culled(const CSprite& sprite, float x, float y, float radius)
{
    if (GR_CullingOff || sprite.kind == SpriteKind_Skeletal) return false;
    return !GR_SphereInFrustum(x, y, GR_DrawDepth, radius);
}

// The refusal of the parts, general, tiled and corner forms; true when refused.
bool RefuseNineSlice(const CSprite& sprite)
{
    if (!NineSliceOn(sprite)) return false;
    ScriptError("%s", NineSliceRefusal);
    return true;
}

void ReportMissing(const CSprite& sprite, int32_t number)
{
    const char* name = sprite.name != nullptr ? sprite.name : "";
    if (number == 0) {
        DebugConsolePrintf("Error attempting to draw sprite %s\n", name);
    } else {
        DebugConsolePrintf("Error attempting to draw sprite (%d) %s\n", number, name);
    }
}

// Reports a failed primitive with the entry form's or the texture form's number.
void Report(const CSprite& sprite, bool drawn, int32_t entryNumber, int32_t textureNumber)
{
    if (!drawn) ReportMissing(sprite, sprite.entries != nullptr ? entryNumber : textureNumber);
}

}  // namespace

// Inline in the forms that draw a frame: on the sprite path the call costs more than its work.
[[gnu::always_inline]] inline bool CSprite::DrawFrame(int32_t frame, float x, float y, float xScale, float yScale,
    float angle, uint32_t colour, float alpha)
{
    if (NineSliceOn(*this)) {
        return nineSlice->Draw(x, y, float(width) * xScale, float(height) * yScale, angle, colour, alpha, frame, this, false);
    }
    // The frame is already within the frame count: it needs no wrapping again.
    const float ox = float(originX), oy = float(originY), radians = angle * DegreesToRadians;
    if (entries == nullptr) {
        const int32_t id = frame < textureCount ? textureIds[frame] : -1;
        return GR_Texture_Draw(id, ox, oy, x, y, xScale, yScale, radians, colour, alpha);
    }
    // The frame count may have grown since the quads were sized.
    if (size_t(frame) >= pageQuads.size()) pageQuads.resize(size_t(frameCount));
    TexturePageEntry* entry = frame < entryCount ? entries[frame] : nullptr;
    return GR_TPE_DrawKept(entry, pageQuads[size_t(frame)], ox, oy, x, y, xScale, yScale, radians, colour, alpha);
}

bool CSprite::DrawFrameSimple(int32_t frame, float x, float y)
{
    if (NineSliceOn(*this)) return nineSlice->Draw(x, y, float(width), float(height), 0, White, 1, frame, this, false);
    const SpriteFrameTexture texture = GetFrameTexture(frame);
    const float left = x - float(originX), top = y - float(originY);
    return entries != nullptr ? GR_TPE_DrawSimple(texture.entry, left, top) : GR_Texture_DrawSimple(texture.textureId, left, top);
}

namespace {

float Wrapped(float frame, float length) { return length > 0 ? std::fmod(std::fmod(frame, length) + length, length) : frame; }

// The frame of a skeletal sprite drawn for an instance: its image_index wrapped into the length
// of its skeleton's animation.
float InstanceSkeletonFrame(const CSprite& sprite, CInstance* instance, float imageIndex)
{
    const CSkeletonInstance* skeleton = Sprite_InstanceSkeleton(instance);
    return Wrapped(imageIndex, skeleton != nullptr ? skeleton->GetAnimationFrames(&sprite, 0) : 0);
}

}  // namespace

// Nothing in it calls out, so its arguments stay in registers; the checks it shares with the
// general part are made again there only when it declines.
[[gnu::always_inline]] inline bool CSprite::DrawCommon(double subimage, float x, float y, float xScale, float yScale,
    float angle, uint32_t colour, float alpha)
{
    if (ProfilerActive || kind != SpriteKind_Bitmap || !(subimage >= 0 && subimage < double(frameCount))) return false;
    const int32_t frame = int32_t(subimage);
    if (NineSliceOn(*this) || entries == nullptr || frame >= entryCount || size_t(frame) >= pageQuads.size()) return false;
    if (!GR_CullingOff) {
        if (!GR_SphereInFrustumInline(x, y, GR_DrawDepth)) return false;
        const float cullRadius = float(radius) * std::max(std::fabs(xScale), std::fabs(yScale));
        if (!GR_SphereInFrustumAlongAxes(x, y, GR_DrawDepth, cullRadius)) return true;
    }
    TexturePageEntry* entry = entries[frame];
    PageQuad& kept = pageQuads[size_t(frame)];
    const float radians = angle * DegreesToRadians;
    if (!GR_TPE_DrawsKeptInline(entry, kept, radians)) return false;
    Report(*this, GR_TPE_DrawKept(entry, kept, float(originX), float(originY), x, y, xScale, yScale, radians, colour, alpha), 0, 0);
    return true;
}

void CSprite::Draw(double subimage, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    if (!DrawCommon(subimage, x, y, xScale, yScale, angle, colour, alpha)) DrawAny(subimage, x, y, xScale, yScale, angle, colour, alpha);
}

[[gnu::noinline]] void CSprite::DrawAny(double subimage, float x, float y, float xScale, float yScale, float angle,
    uint32_t colour, float alpha)
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_SpriteDraw);
    if (kind == SpriteKind_Skeletal) {
        if (skeleton == nullptr || !skeleton->IsValid()) return;
        // Without a drawing instance the wrapped subimage already counts frames of the first
        // animation: it is not multiplied by the game speed again.
        const CSkeletonInstance* own = SkeletonDrawInstance != nullptr ? Sprite_InstanceSkeleton(SkeletonDrawInstance) : nullptr;
        const float frame = own != nullptr ? Wrapped(float(subimage), own->GetAnimationFrames(this, 0))
                                           : Wrapped(float(subimage), skeleton->FirstAnimationFrames(this));
        skeleton->Draw(frame, x, y, xScale, yScale, angle, colour, alpha);
        return;
    }
    const int32_t frame = FrameOf(*this, frameCount < 1 ? 0 : WholeIndex(subimage, frameCount, true), subimage < 0);
    if (frame < 0) return;
    if (Culled(*this, x, y, float(radius) * std::max(std::fabs(xScale), std::fabs(yScale)))) return;
    if (kind == SpriteKind_Vector) DrawVector(frame, float(originX), float(originY), x, y, xScale, yScale, angle, colour, alpha);
    if (kind != SpriteKind_Bitmap) return;
    Report(*this, DrawFrame(frame, x, y, xScale, yScale, angle, colour, alpha), 0, 0);
}

void CSprite::DrawSimple(double subimage, float x, float y)
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_SpriteDrawSimple);
    if (kind == SpriteKind_Skeletal) {
        if (skeleton != nullptr && skeleton->IsValid()) skeleton->Draw(float(subimage), x, y, 1, 1, 0, White, 1);
        return;
    }
    const int32_t frame = FrameOf(*this, frameCount < 1 ? 0 : WholeIndex(subimage, frameCount, false), subimage < 0);
    if (frame < 0) return;
    if (Culled(*this, x, y, float(radius))) return;
    if (kind == SpriteKind_Vector) DrawVector(frame, float(originX), float(originY), x, y, 1, 1, 0, White, 1);
    if (kind != SpriteKind_Bitmap) return;
    Report(*this, DrawFrameSimple(frame, x, y), 7, 6);
}

// The instance forms draw whatever the sign of image_index: a sequence does not refuse them.
void CSprite::DrawInstance(CInstance* instance)
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_SpriteDraw);
    const SpriteInstancePose pose = Sprite_GetInstancePose(instance);
    if (kind == SpriteKind_Skeletal) {
        if (skeleton == nullptr || !skeleton->IsValid()) return;
        skeleton->Draw(InstanceSkeletonFrame(*this, instance, pose.imageIndex), pose.x, pose.y, pose.xScale, pose.yScale, pose.angle,
            pose.colour, pose.alpha);
        return;
    }
    const int32_t frame = FrameOf(*this, frameCount < 1 ? 0 : WholeIndex(pose.imageIndex, frameCount, false), false);
    if (frame < 0) return;
    const float cullRadius = float(radius) * std::max(std::fabs(pose.xScale), std::fabs(pose.yScale));
    if (Culled(*this, pose.x, pose.y, cullRadius)) return;
    if (kind == SpriteKind_Vector) {
        DrawVector(frame, float(originX), float(originY), pose.x, pose.y, pose.xScale, pose.yScale, pose.angle, pose.colour, pose.alpha);
    }
    if (kind != SpriteKind_Bitmap) return;
    const bool drawn =
        DrawFrame(frame, pose.x, pose.y, pose.xScale, pose.yScale, pose.angle, pose.colour, pose.alpha);
    Report(*this, drawn, 3, 4);
}

void CSprite::DrawInstanceSimple(CInstance* instance)
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_SpriteDrawSimple);
    const SpriteInstancePose pose = Sprite_GetInstancePose(instance);
    if (kind == SpriteKind_Skeletal) {
        if (skeleton != nullptr && skeleton->IsValid()) {
            skeleton->Draw(InstanceSkeletonFrame(*this, instance, pose.imageIndex), pose.x, pose.y, 1, 1, 0, White, 1);
        }
        return;
    }
    const int32_t frame = FrameOf(*this, frameCount < 1 ? 0 : WholeIndex(pose.imageIndex, frameCount, false), false);
    if (frame < 0) return;
    if (Culled(*this, pose.x, pose.y, float(radius))) return;
    if (kind == SpriteKind_Vector) DrawVector(frame, float(originX), float(originY), pose.x, pose.y, 1, 1, 0, White, 1);
    if (kind != SpriteKind_Bitmap) return;
    Report(*this, DrawFrameSimple(frame, pose.x, pose.y), 9, 8);
}

void CSprite::DrawStretched(int32_t subimage, float x, float y, float w, float h, uint32_t colour, float alpha)
{
    const int32_t frame = FrameOf(*this, subimage, subimage < 0);
    if (frame < 0 || !(w > 0) || !(h > 0) || width < 1 || height < 1) return;
    if (kind == SpriteKind_Vector) DrawVector(frame, 0, 0, x, y, w / float(width), h / float(height), 0, colour, alpha);
    if (kind != SpriteKind_Bitmap) return;
    bool drawn;
    if (NineSliceOn(*this)) {
        drawn = nineSlice->Draw(x, y, w, h, 0, colour, alpha, frame, this, true);
    } else {
        const SpriteFrameTexture texture = GetFrameTexture(frame);
        const float xs = w / float(width), ys = h / float(height);
        drawn = entries != nullptr ? GR_TPE_Draw(texture.entry, 0, 0, x, y, xs, ys, 0, colour, alpha)
                                   : GR_Texture_Draw(texture.textureId, 0, 0, x, y, xs, ys, 0, colour, alpha);
    }
    Report(*this, drawn, 10, 11);
}

void CSprite::DrawPart(int32_t subimage, float left, float top, float w, float h, float x, float y, float xScale, float yScale,
    uint32_t colour, float alpha)
{
    const int32_t frame = FrameOf(*this, subimage, subimage < 0);
    if (frame < 0 || kind != SpriteKind_Bitmap || RefuseNineSlice(*this)) return;
    const SpriteFrameTexture texture = GetFrameTexture(frame);
    const bool drawn = entries != nullptr
        ? GR_TPE_DrawPart(texture.entry, left, top, w, h, x, y, xScale, yScale, 0, colour, alpha)
        : GR_Texture_DrawPart(texture.textureId, left, top, w, h, x, y, xScale, yScale, 0, colour, alpha);
    Report(*this, drawn, 12, 13);
}

void CSprite::DrawGeneral(int32_t subimage, float left, float top, float w, float h, float x, float y, float xScale,
    float yScale, float angle, const uint32_t colours[4], float alpha)
{
    const int32_t frame = FrameOf(*this, subimage, subimage < 0);
    if (frame < 0) return;
    const float W = float(width) * xScale, H = float(height) * yScale, t = angle * DegreesToRadians;
    const float cx = x + (W * std::cos(t) + H * std::sin(t)) / 2, cy = y + (H * std::cos(t) - W * std::sin(t)) / 2;
    if (Culled(*this, cx, cy, std::sqrt(W * W + H * H) / 2)) return;
    if (kind != SpriteKind_Bitmap || RefuseNineSlice(*this)) return;
    const SpriteFrameTexture texture = GetFrameTexture(frame);
    const bool drawn = entries != nullptr
        ? GR_TPE_DrawGeneral(texture.entry, left, top, w, h, x, y, xScale, yScale, t, colours, alpha)
        : GR_Texture_DrawGeneral(texture.textureId, left, top, w, h, x, y, xScale, yScale, t, colours, alpha);
    Report(*this, drawn, 14, 15);
}

void CSprite::DrawTiled(int32_t subimage, float x, float y, float xScale, float yScale, bool tileX, bool tileY, float left,
    float top, float w, float h, uint32_t colour, float alpha)
{
    const int32_t frame = FrameOf(*this, subimage, subimage < 0);
    if (frame >= 0 && kind == SpriteKind_Vector) DrawVectorTiled(frame, x, y, xScale, yScale, tileX, tileY, left, top, w, h, colour, alpha);
    if (frame < 0 || kind != SpriteKind_Bitmap || RefuseNineSlice(*this)) return;
    const SpriteFrameTexture texture = GetFrameTexture(frame);
    const float ox = float(originX), oy = float(originY);
    const bool drawn = entries != nullptr
        ? GR_TPE_DrawTiled(texture.entry, ox, oy, x, y, xScale, yScale, tileX, tileY, colour, alpha)
        : GR_Texture_DrawTiled(texture.textureId, ox, oy, x, y, xScale, yScale, tileX, tileY, left, top, w, h, colour, alpha);
    Report(*this, drawn, 16, 17);
}

void CSprite::DrawPos(int32_t subimage, const float corners[8], uint32_t colour, float alpha)
{
    const int32_t frame = FrameOf(*this, subimage, subimage < 0);
    if (frame < 0 || kind != SpriteKind_Bitmap || RefuseNineSlice(*this) || entries == nullptr) return;
    if (!GR_TPE_DrawPos(GetFrameTexture(frame).entry, corners, colour, alpha)) ReportMissing(*this, 5);
}
