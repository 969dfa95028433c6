// Drawing posed skeletons: every visible slot's region or mesh as textured triangles in the
// batch, with per-slot blend factors when skeleton blend modes are on, the tint-black uniform of
// the bound shader, and clipping; the draw entries of sprite drawing; and the bounds as lines.
#include "core/runtime/game_facts.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/shaders.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_instances.h"
#include "stdlib/containers/ds_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Poses skeletons and turns their slots into batched triangles, outline lines or point hits. The
// draw entries set the y flag, hold the record, pose either an instance's skeleton or a temporary
// one, check that nothing was orphaned meanwhile, and hand over to DrawSkeleton or DrawBounds.
// DrawSkeleton walks the draw order, so blend states, tint and clipping follow the slots in
// sequence. FindSlotsAtPoint poses in the same way but tests the world outlines against a point.
// The tint cache and vertex scratch are shared by all skeletons drawn here.
constexpr uint16_t QuadIndices[6] = {0, 1, 2, 2, 3, 0};

// The tint uniform of the last bound shader seen, and the value last written to it.
const Shader* LastShader = nullptr;
// Looked up again only when the bound shader's pointer changes. At -1 there is no uniform to write
// and the tint step is skipped.
int32_t TintUniform = -1;
float TintCache[4] = {-1, -1, -1, -1};

// World x, y pairs of the attachment being drawn. It is refilled for each region or mesh, so
// pointers into it last only until the next one.
std::vector<float> VertexScratch;

// Each channel clamped to 0..255 before packing: a draw alpha above 1 or below 0 must not wrap,
// and a NaN one (which clamping passes through) counts as 0.
uint32_t Channel(double value) { return value > 0 ? uint32_t(std::min(value, 255.0)) : 0u; }

// Only Normal and Additive depend on premultiplied: Additive gives 2 and 2 with it, 5 and 2
// without. An unknown mode gets the pair of Normal without premultiplication.
void BlendFactors(int32_t mode, bool premultiplied, int32_t& source, int32_t& destination)
{
    switch (mode) {
    case skel::BlendMode_Normal: source = premultiplied ? 2 : 5; destination = 6; return;
    case skel::BlendMode_Additive: source = premultiplied ? 2 : 5; destination = 2; return;
    case skel::BlendMode_Multiply: source = 9; destination = 6; return;
    case skel::BlendMode_Screen: source = 2; destination = 4; return;
    default: source = 5; destination = 6; return;
    }
}

// The page's texture coordinates into the texture it draws from: a data page lies at its
// entry's place on a texture page.
void PageToTexture(const skel::AtlasPage& page, const TextureEntry& texture, float& u, float& v)
{
    const auto* object = static_cast<const SkeletonPageTexture*>(page.rendererObject);
    if (object != nullptr && object->entry != nullptr) {
        // Page coordinates become texels, are moved by the entry's origin and scaled back to the
        // texture: u 0.5 on a 256 wide page at sourceX 100 is texel 228, or about 0.223 of a 1024
        // wide texture. A page without a size uses the entry's.
        const float width = page.width > 0 ? float(page.width) : float(object->entry->sourceWidth);
        const float height = page.height > 0 ? float(page.height) : float(object->entry->sourceHeight);
        u = (float(object->entry->sourceX) + u * width) * texture.texelWidth;
        v = (float(object->entry->sourceY) + v * height) * texture.texelHeight;
        return;
    }
    // A page with a texture of its own needs no origin; the coordinates change only where the
    // texel size is not one over the texture's size.
    u *= float(texture.width) * texture.texelWidth;
    v *= float(texture.height) * texture.texelHeight;
}

// One line in the draw colour, for the collision outlines.
void Skeleton_DrawLine(float x1, float y1, float x2, float y2)
{
    auto* target = static_cast<TexturedVertex*>(
        VertexBuilder_Alloc(PrimitiveKind_LineList, GR_D3D_WhiteStageTexture, VertexFormat_Textured, 2));
    // Without room in the batch the line is dropped and the caller carries on.
    if (target == nullptr) return;
    const uint32_t colour = GR_DrawColour;
    target[0] = {0, 0, colour, x1, y1, GR_DrawDepth};
    target[1] = {0, 0, colour, x2, y2, GR_DrawDepth};
}

}  // namespace

// The skeleton must be posed already, since bone matrices are read as they stand. Colour and alpha
// are the caller's and multiply into every slot's own.
void CSkeletonSprite::DrawSkeleton(const skel::Skeleton& skeleton, uint32_t colour, float alpha)
{
    int32_t saved[4] = {};
    const int32_t states[4] = {RenderState_SrcBlend, RenderState_DestBlend, RenderState_SrcBlendAlpha, RenderState_DestBlendAlpha};
    if (GR_SkeletonBlendModes) {
        // Saved before the first slot changes them and put back after the last. A return added in
        // between would leave a slot's blend factors on for whatever is drawn next.
        for (int i = 0; i < 4; ++i) saved[i] = RenderStates.GetRenderState(states[i]);
    }
    // Red is the lowest byte: 0xFF8000 gives r 0, g about 0.5 and b 1.
    const float r = float(colour & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f, b = float((colour >> 16) & 0xFF) / 255.0f;
    bool shaderChanged = false;
    if (BoundShader != LastShader) {
        LastShader = BoundShader;
        // Forces the first tint write after a shader change even if the value matches the cache,
        // because the cached value went to the previous shader.
        shaderChanged = true;
        TintUniform = LastShader != nullptr ? Shader_GetUniformIndex(LastShader, "vl_SkeletonTintBlackColour") : -1;
    }
    std::vector<TexturedVertex> out;
    for (const skel::Slot* slot : skeleton.drawOrder) {
        const skel::Attachment* attachment = slot->attachment;
        if (attachment == nullptr) {
            // An empty slot is still reported, since a clip may be set to end at a slot that shows
            // nothing.
            if (clipper != nullptr) clipper->ClipEnd(*slot);
            continue;
        }
        if (GR_SkeletonBlendModes) {
            int32_t source = 0, destination = 0;
            BlendFactors(slot->data->blendMode, premultiplied, source, destination);
            RenderStates.SetRenderState(RenderState_SrcBlend, source);
            RenderStates.SetRenderState(RenderState_SrcBlendAlpha, source);
            RenderStates.SetRenderState(RenderState_DestBlend, destination);
            RenderStates.SetRenderState(RenderState_DestBlendAlpha, destination);
        }
        skel::Color tint{1, 1, 1, 1};
        if (attachment->type == skel::AttachmentType::Region) tint = static_cast<const skel::RegionAttachment*>(attachment)->color;
        if (attachment->type == skel::AttachmentType::Mesh) tint = static_cast<const skel::MeshAttachment*>(attachment)->color;
        const skel::Color& sc = skeleton.color;
        const skel::Color& lc = slot->color;
        // Skeleton, slot, attachment and caller colours multiply per channel, and the fraction is
        // cut off: a slot red of 0.5 with all others at 1 gives 127.5, stored as 127. Red is
        // packed lowest and alpha highest.
        const uint32_t vertexColour = Channel(double(sc.r) * lc.r * tint.r * r * 255) | Channel(double(sc.g) * lc.g * tint.g * g * 255) << 8 |
                                      Channel(double(sc.b) * lc.b * tint.b * b * 255) << 16 |
                                      Channel(double(sc.a) * lc.a * tint.a * alpha * 255) << 24;
        if (LastShader != nullptr && TintUniform != -1) {
            // A slot without a dark colour sends black, so it does not inherit the tint of the
            // slot before it.
            const skel::Color dark = slot->hasDarkColor ? slot->darkColor : skel::Color{0, 0, 0, 0};
            const float value[4] = {r * dark.r, g * dark.g, b * dark.b, alpha};
            if (shaderChanged || std::memcmp(value, TintCache, sizeof value) != 0) {
                // Triangles already batched belong to the old tint and must go out before the
                // uniform changes. Writing only on a change keeps slots with equal tints in one
                // batch.
                VertexBuilder_Flush();
                std::memcpy(TintCache, value, sizeof value);
                Shader_SetUniformFArray(TintUniform, 4, value);
                shaderChanged = false;
            }
        }
        const float* uvs = nullptr;
        const uint16_t* triangles = nullptr;
        // Stays 0 for types that draw nothing, such as a bounding box; they pass through to the
        // ClipEnd below without allocating.
        size_t indexCount = 0;
        const skel::AtlasRegion* region = nullptr;
        if (attachment->type == skel::AttachmentType::Region) {
            const auto& regionAttachment = *static_cast<const skel::RegionAttachment*>(attachment);
            VertexScratch.resize(8);
            skel::RegionAttachment_ComputeWorldVertices(regionAttachment, *slot->bone, VertexScratch.data(), 0, 2);
            uvs = regionAttachment.uvs;
            triangles = QuadIndices;
            indexCount = 6;
            region = regionAttachment.region;
        } else if (attachment->type == skel::AttachmentType::Mesh) {
            const auto& mesh = *static_cast<const skel::MeshAttachment*>(attachment);
            // The length counts floats, not points, so it is the scratch size as it stands: 10
            // points need 20.
            VertexScratch.resize(size_t(mesh.worldVerticesLength));
            skel::VertexAttachment_ComputeWorldVertices(mesh, *slot, 0, mesh.worldVerticesLength, VertexScratch.data(), 0, 2);
            uvs = mesh.uvs.data();
            triangles = mesh.triangles.data();
            indexCount = mesh.triangles.size();
            region = mesh.region;
        } else if (attachment->type == skel::AttachmentType::Clipping) {
            // Made at the first clipping attachment met and kept in the member for later draws, so
            // skeletons without clipping never need one.
            if (clipper == nullptr) clipper = new skel::SkeletonClipping;
            clipper->ClipStart(*slot, *static_cast<const skel::ClippingAttachment*>(attachment));
            // Goes past the ClipEnd below, so a clip is not offered its own slot as an end just
            // after it starts.
            continue;
        }
        const float* vertices = VertexScratch.data();
        if (indexCount > 0 && clipper != nullptr && clipper->IsClipping()) {
            // Clipping can add and remove points, so vertices, coordinates, indices and count must
            // all be replaced together. A shape wholly cut away leaves a count of 0 and draws
            // nothing.
            clipper->ClipTriangles(vertices, triangles, indexCount / 3, uvs);
            vertices = clipper->clippedVertices.data();
            uvs = clipper->clippedUVs.data();
            triangles = clipper->clippedTriangles.data();
            indexCount = clipper->clippedTriangles.size();
        }
        const skel::AtlasPage* page = region != nullptr ? region->page : nullptr;
        TextureEntry* texture = page != nullptr ? GR_Texture_Get(SkeletonPage_TextureId(page), false, false, false, false) : nullptr;
        // The batch takes a signed 32 bit count, so a larger one is refused before the cast.
        if (indexCount > 0 && texture != nullptr && indexCount <= size_t(INT32_MAX)) {
            auto* target = static_cast<TexturedVertex*>(
                VertexBuilder_Alloc(PrimitiveKind_TriangleList, texture->native, VertexFormat_Textured, int32_t(indexCount)));
            if (target != nullptr) {
                // The batch has no indices, so each index becomes a full vertex: a region's 4
                // corners are written as 6 vertices.
                for (size_t i = 0; i < indexCount; ++i) {
                    const size_t at = triangles[i];
                    // Copies, because PageToTexture rewrites them in place; the attachment's own
                    // coordinates must stay in page space for the next draw.
                    float u = uvs[2 * at], v = uvs[2 * at + 1];
                    PageToTexture(*page, *texture, u, v);
                    target[i] = {u, v, vertexColour, vertices[2 * at], vertices[2 * at + 1], GR_DrawDepth};
                }
            }
        }
        // Comes after the triangles are written, so the slot that ends a clip is itself still
        // clipped.
        if (clipper != nullptr) clipper->ClipEnd(*slot);
    }
    // Ends a clip whose end slot was not met in the draw order; the clipper outlives this call and
    // would carry the clip into the next skeleton.
    if (clipper != nullptr) clipper->ClipEnd();
    if (GR_SkeletonBlendModes) {
        for (int i = 0; i < 4; ++i) RenderStates.SetRenderState(states[i], saved[i]);
    }
}

// The length in frames, left fractional: a rate of 30 and a duration of 1.5 seconds give 45.
// Without data or animations it is 0.
float CSkeletonSprite::FirstAnimationFrames(const CSprite* sprite) const
{
    if (data == nullptr || data->animations.empty()) return 0;
    const float rate = sprite != nullptr && sprite->playbackSpeedType == 1 ? float(GameFacts_Get().targetFps)
                       : sprite != nullptr                                ? sprite->playbackSpeed
                                                                          : CSkeletonInstance::FrameRate(nullptr);
    return rate * data->animations[0].duration;
}

int32_t CSkeletonSprite::FirstAnimationFrameCount(const CSprite* sprite) const
{
    if (data == nullptr || data->animations.empty()) return 0;
    const float frames = CSkeletonInstance::AnimationRate(sprite) * data->animations[0].duration;
    // Cuts off the fraction, so 44.9 gives 44. NaN fails both comparisons and joins negative and
    // too large values at 0, before a cast that would be undefined for them.
    return frames >= 0 && frames < 2147483647.0f ? int32_t(frames) : 0;
}

// The instance's own skeleton is posed in place, so the pose stays on it after the draw; in the
// other case DrawAnimation works on a temporary with no animation or skin named.
void CSkeletonSprite::Draw(float frame, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    skel::Bone_SetYDown(true);
    const SkeletonRecordHold hold(this);
    CInstance* instance = SkeletonDrawInstance;
    CSkeletonInstance* own = instance != nullptr ? Sprite_InstanceSkeleton(instance) : nullptr;
    // Only a skeleton made from this record poses for it: another sprite drawn inside the
    // instance's draw event gets a temporary skeleton of its own.
    if (own != nullptr && own->record == this && own->skeleton != nullptr) {
        own->Hold();
        own->UpdatePose(frame, x, y, xScale, yScale, angle, instance, nullptr);
        // Posing can leave the instance or the record orphaned, so both flags are read after it.
        // The holds taken above keep the two readable until then.
        if (!own->orphaned && !orphaned) {
            DrawSkeleton(*own->skeleton, colour, alpha);
            if (own->drawCollision && own->bounds != nullptr) DrawBounds(*own->bounds);
        }
        CSkeletonInstance::Release(own);
        return;
    }
    DrawAnimation(nullptr, nullptr, frame, x, y, xScale, yScale, angle, colour, alpha, nullptr);
}

// A given instance is really changed: the animation and skin set here stay on it after the draw.
// With a null instance a temporary on the stack takes its place.
void CSkeletonSprite::DrawAnimation(const char* animation, const char* skin, float frame, float x, float y, float xScale,
    float yScale, float angle, uint32_t colour, float alpha, CSkeletonInstance* instance)
{
    skel::Bone_SetYDown(true);
    const SkeletonRecordHold hold(this);
    CSkeletonInstance temporary(instance == nullptr ? this : nullptr);
    CSkeletonInstance* target = instance != nullptr ? instance : &temporary;
    if (target->skeleton == nullptr) return;
    target->Hold();
    const skel::Animation* before = target->currentAnimation;
    // A name that track 0 already has is not set again, so repeated draws leave the running
    // animation alone. A null name is passed on each time; the skin follows the same rule.
    if (animation == nullptr || target->GetTrackAnimationName(0) != animation) target->SetAnimation(animation, true, nullptr);
    if (skin == nullptr || target->GetSkinName() != skin) target->SetSkinByName(skin);
    if (target->currentAnimation != before) target->dirty = true;
    target->UpdatePose(frame, x, y, xScale, yScale, angle, nullptr, nullptr);
    if (!target->orphaned && !orphaned) DrawSkeleton(*target->skeleton, colour, alpha);
    if (target == &temporary) {
        // The temporary lives on the stack, so its hold is taken back by hand and it does not go
        // through Release as a given instance does.
        --temporary.holds;
        return;
    }
    CSkeletonInstance::Release(target);
}

void CSkeletonSprite::DrawBounds(const skel::SkeletonBounds& bounds) const
{
    Skeleton_DrawLine(bounds.minX, bounds.minY, bounds.minX, bounds.maxY);
    Skeleton_DrawLine(bounds.minX, bounds.maxY, bounds.maxX, bounds.maxY);
    Skeleton_DrawLine(bounds.maxX, bounds.maxY, bounds.maxX, bounds.minY);
    Skeleton_DrawLine(bounds.maxX, bounds.minY, bounds.minX, bounds.minY);
    for (const std::vector<float>& polygon : bounds.polygons) {
        const size_t n = polygon.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // Wraps round to close the outline: with 4 points, the last line runs from point 3 to
            // point 0. An empty polygon never reaches the division by n.
            const size_t j = (i + 1) % n;
            Skeleton_DrawLine(polygon[2 * i], polygon[2 * i + 1], polygon[2 * j], polygon[2 * j + 1]);
        }
    }
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float seconds, float x, float y, float xScale,
    float yScale, float angle, uint32_t colour, float alpha)
{
    skel::Bone_SetYDown(true);
    const SkeletonRecordHold hold(this);
    CSkeletonInstance temporary(this);
    if (temporary.skeleton == nullptr) return;
    temporary.SetAnimation(animation, true, nullptr);
    if (skin == nullptr || temporary.GetSkinName() != skin) temporary.SetSkinByName(skin);
    const float rate = CSkeletonInstance::FrameRate(nullptr);
    // Seconds become the nearest whole frame: at a rate of 30, 0.25 seconds is 7.5 and gives frame
    // 8. A time that is not finite, or a missing animation, gives frame 0.
    const double frame = temporary.currentAnimation != nullptr && std::isfinite(seconds) ? std::floor(double(seconds) * rate + 0.5) : 0.0;
    temporary.UpdatePose(float(frame), x, y, xScale, yScale, angle, nullptr, nullptr);
    if (!orphaned) DrawSkeleton(*temporary.skeleton, colour, alpha);
}

// Works on a copy, so the source keeps its own animation, skin and pose while its slot changes
// still show in the drawing.
void CSkeletonSprite::DrawFromInstance(const CSkeletonInstance& source, const char* animation, const char* skin, float frame,
    float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    skel::Bone_SetYDown(true);
    const SkeletonRecordHold hold(this);
    CSkeletonInstance copy;
    copy.CopyFrom(source);
    if (copy.skeleton == nullptr || source.skeleton == nullptr) return;
    copy.SetAnimation(animation, true, nullptr);
    copy.SetSkinByName(skin);
    copy.UpdatePose(frame, x, y, xScale, yScale, angle, nullptr, nullptr);
    // Runs after posing so that the source's choices override what the animation and skin put into
    // the slots. Slots empty in the source are emptied in the copy too.
    for (const skel::Slot& slot : source.skeleton->slots) {
        if (slot.attachment == nullptr) {
            copy.SetSlotAttachment(slot.data->name.c_str(), nullptr, true);
            continue;
        }
        for (const SkeletonCustomAttachment& custom : copy.customAttachments) {
            // Only custom attachments are carried over, matched by name; for an ordinary one the
            // slot keeps what the requested animation and skin gave it.
            if (custom.attachment->name == slot.attachment->name) copy.SetSlotAttachment(slot.data->name.c_str(), custom.attachment->name.c_str(), true);
        }
    }
    if (!orphaned) DrawSkeleton(*copy.skeleton, colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xScale, float yScale,
    float angle, const CSprite* sprite)
{
    skel::Bone_SetYDown(true);
    const SkeletonRecordHold hold(this);
    CSkeletonInstance temporary(this);
    if (temporary.skeleton == nullptr) return;
    temporary.SetAnimation(animation, true, nullptr);
    // Unlike the other draw entries, this one hands its sprite to UpdatePose. If posing yields no
    // bounds, nothing is drawn.
    temporary.UpdatePose(frame, x, y, xScale, yScale, angle, nullptr, sprite);
    if (temporary.bounds != nullptr && !orphaned) DrawBounds(*temporary.bounds);
}

namespace {

// The cross product of the edge (x0, y0)-(x1, y1) with the point.
float EdgeSide(float x0, float y0, float x1, float y1, float px, float py) { return (y1 - y0) * (px - x0) - (x1 - x0) * (py - y0); }

// Whether every edge of the outline (closed, x, y pairs in `order`) puts the point on one side:
// either side, so a skeleton mirrored by a negative scale still finds its slots.
bool InsideOutline(const float* points, const int32_t* order, size_t count, float px, float py)
{
    // Both start true and each edge can rule one out. In a square from (0, 0) to (10, 10), the
    // point (5, 5) gives -50 for every edge and is inside, while (15, 5) gives -50 and 50 and is
    // not. A point on an edge gives 0 and counts as outside. No edges at all would return true, so
    // callers must pass a real outline.
    bool negative = true, positive = true;
    for (size_t i = 0; i < count; ++i) {
        const int32_t a = order[i], b = order[(i + 1) % count];
        const float e = EdgeSide(points[2 * a], points[2 * a + 1], points[2 * b], points[2 * b + 1], px, py);
        negative = negative && e < 0;
        positive = positive && e > 0;
    }
    return negative || positive;
}

// The slot must show an attachment, as it is read without a test, and the skeleton must be posed
// first.
bool SlotHolds(const skel::Slot& slot, float px, float py)
{
    const skel::Attachment* attachment = slot.attachment;
    switch (attachment->type) {
    case skel::AttachmentType::Region: {
        float corners[8];
        skel::RegionAttachment_ComputeWorldVertices(static_cast<const skel::RegionAttachment&>(*attachment), *slot.bone, corners, 0, 2);
        const int32_t order[4] = {0, 1, 2, 3};
        return InsideOutline(corners, order, 4, px, py);
    }
    case skel::AttachmentType::BoundingBox: {
        const auto& box = static_cast<const skel::BoundingBoxAttachment&>(*attachment);
        std::vector<float> points(size_t(box.worldVerticesLength));
        skel::VertexAttachment_ComputeWorldVertices(box, slot, 0, box.worldVerticesLength, points.data(), 0, 2);
        std::vector<int32_t> order(points.size() / 2);
        for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
        // Fewer than 3 points enclose nothing, and an empty outline would pass InsideOutline.
        return order.size() >= 3 && InsideOutline(points.data(), order.data(), order.size(), px, py);
    }
    case skel::AttachmentType::Mesh: {
        const auto& mesh = static_cast<const skel::MeshAttachment&>(*attachment);
        std::vector<float> points(size_t(mesh.worldVerticesLength));
        skel::VertexAttachment_ComputeWorldVertices(mesh, slot, 0, mesh.worldVerticesLength, points.data(), 0, 2);
        // A mesh need not be convex, so each triangle is tested alone and one hit is enough.
        for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
            const int32_t order[3] = {mesh.triangles[t], mesh.triangles[t + 1], mesh.triangles[t + 2]};
            if (InsideOutline(points.data(), order, 3, px, py)) return true;
        }
        return false;
    }
    default: return false;
    }
}

}  // namespace

// An instance with a skeleton keeps the animation and skin set here, and a null name leaves its
// current one; without such a skeleton a temporary is posed. The names of the slots hit go into
// the list.
void CSkeletonSprite::FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, float frame, float x,
    float y, float xScale, float yScale, float angle, float px, float py, int32_t list)
{
    CDS_List* target = DsList_FromIndex(list);
    if (target == nullptr) return;
    // Cleared before anything can fail, so a miss or a missing skeleton leaves an empty list and
    // not old names.
    target->Clear();
    skel::Bone_SetYDown(true);
    const SkeletonRecordHold hold(this);
    CSkeletonInstance* own = instance != nullptr ? Sprite_InstanceSkeleton(instance) : nullptr;
    std::unique_ptr<CSkeletonInstance> temporary;
    if (own != nullptr) {
        if (animation != nullptr) own->SetAnimation(animation, true, instance);
        if (skin != nullptr) own->SetSkinByName(skin);
    } else {
        temporary = std::make_unique<CSkeletonInstance>(this);
        temporary->SetAnimation(animation, true, nullptr);
        temporary->SetSkinByName(skin);
        own = temporary.get();
    }
    if (own->skeleton == nullptr) return;
    own->Hold();
    own->UpdatePose(frame, x, y, xScale, yScale, angle, instance, nullptr);
    if (!own->orphaned) {
        const std::vector<skel::Slot*>& order = own->skeleton->drawOrder;
        // Goes backwards through the draw order so that the slot drawn last, on top, is listed
        // first: with body drawn before arm and both hit, the list reads arm, body.
        for (auto slot = order.rbegin(); slot != order.rend(); ++slot) {
            if ((*slot)->attachment == nullptr || !SlotHolds(**slot, px, py)) continue;
            RValue name{};
            RValueSetString(&name, (*slot)->data->name.c_str());
            target->Add(&name);
            RValueFree(&name);
        }
    }
    CSkeletonInstance::Release(own);
}
