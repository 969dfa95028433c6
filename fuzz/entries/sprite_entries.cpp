#include "fuzz/entries/reader_entries.h"
#include "fuzz/entries/recording_device.h"

#include "gfx/state/draw_state.h"
#include "gfx/state/transforms.h"
#include "sprites/skeleton_kit/kit_animation.h"
#include "sprites/skeleton_kit/kit_bounds.h"
#include "sprites/skeleton_kit/kit_json.h"
#include "sprites/table/sprite.h"

#include "datafile/skeleton_fixture.h"

// The bytes as a ".kws" file's payload; a payload that loads has its box computed, one mask test
// made and frame 0 drawn with fringes. The recording device is made only for a payload that
// loads: making it costs far more than reading a refused payload.
void FuzzRead_VectorSprite(std::span<const uint8_t> bytes)
{
    CSprite sprite;
    if (!sprite.LoadVectorFile(bytes.data(), bytes.size(), 3, 4)) return;
    sprite.ComputeBoundingBox();
    sprite.CollidePoint(0, 10, 12, 1, 1, 0, 11, 13);
    const RecordingDevice device;
    GR_SetView2D(0, 0, 64, 64, 0);
    const bool fringes = GR_SwfAAEnabled;
    GR_SwfAAEnabled = true;
    sprite.DrawVector(0, 3, 4, 10, 12, 1.5f, -0.5f, 30, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    GR_SwfAAEnabled = fringes;
}

// The bytes as atlas text: no page table and no files; the atlas is disposed at once.
void FuzzRead_SkeletonAtlas(std::span<const uint8_t> bytes)
{
    std::string error;
    skel::Atlas_Dispose(skel::Atlas_Create(reinterpret_cast<const char*>(bytes.data()), bytes.size(), "", nullptr, &error));
}

// The bytes as skeleton JSON over the fixture's atlas. Data that reads is posed: a skeleton in
// each skin, every animation applied at a few times with a mix from the one before, world
// transforms with y down, bounds updated and tested, and every slot's triangles clipped by the
// clipping attachments the skeleton shows.
void FuzzRead_SkeletonJson(std::span<const uint8_t> bytes)
{
    static const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
    std::string error;
    skel::Atlas* atlas = skel::Atlas_Create(fixture.atlas.data(), fixture.atlas.size(), "", nullptr, &error);
    skel::SkeletonJson* reader = skel::SkeletonJson_Create(atlas);
    skel::SkeletonData* data = skel::SkeletonJson_ReadSkeletonData(reader, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (data != nullptr) {
        skel::Bone_SetYDown(true);
        for (size_t s = 0; s <= data->skins.size(); ++s) {
            skel::Skeleton skeleton(data);
            skeleton.x = 10;
            skeleton.scaleX = -1.5f;
            skeleton.SetSkin(s < data->skins.size() ? data->skins[s].get() : nullptr);
            skeleton.SetSlotsToSetupPose();
            skel::AnimationStateData stateData(data);
            skel::AnimationState state(&stateData);
            state.listener = [](skel::AnimationState*, int32_t, skel::TrackEntry*, const skel::Event*) {};
            const skel::Animation* previous = nullptr;
            for (const skel::Animation& animation : data->animations) {
                if (previous != nullptr) stateData.SetMixByName(previous->name, animation.name, 0.2f);
                state.SetAnimation(0, &animation, true);
                state.SetAnimation(1, &animation, false);
                for (float step : {0.0f, 0.1f, 0.35f, -0.2f, 1.5f}) {
                    state.Update(step);
                    state.Apply(skeleton);
                    skeleton.UpdateWorldTransform();
                }
                previous = &animation;
            }
            state.SetEmptyAnimation(1, 0.1f);
            state.Update(0.05f);
            state.Apply(skeleton);
            skeleton.UpdateWorldTransform();
            skel::SkeletonBounds bounds;
            bounds.Update(skeleton, true);
            bounds.ContainsPoint(5, 5);
            bounds.IntersectsSegment(-50, -50, 50, 50);
            skel::SkeletonClipping clipper;
            std::vector<float> world;
            for (const skel::Slot* slot : skeleton.drawOrder) {
                const skel::Attachment* attachment = slot->attachment;
                if (attachment == nullptr) continue;
                if (attachment->type == skel::AttachmentType::Clipping) {
                    clipper.ClipStart(*slot, *static_cast<const skel::ClippingAttachment*>(attachment));
                } else if (attachment->type == skel::AttachmentType::Mesh) {
                    const auto& mesh = *static_cast<const skel::MeshAttachment*>(attachment);
                    world.resize(size_t(mesh.worldVerticesLength));
                    skel::VertexAttachment_ComputeWorldVertices(mesh, *slot, 0, mesh.worldVerticesLength, world.data(), 0, 2);
                    if (clipper.IsClipping()) clipper.ClipTriangles(world.data(), mesh.triangles.data(), mesh.triangles.size() / 3, mesh.uvs.data());
                } else if (attachment->type == skel::AttachmentType::Region) {
                    float corners[8];
                    skel::RegionAttachment_ComputeWorldVertices(*static_cast<const skel::RegionAttachment*>(attachment), *slot->bone, corners, 0, 2);
                }
                clipper.ClipEnd(*slot);
            }
            clipper.ClipEnd();
            skeleton.SetSkin(nullptr);
        }
        skel::Bone_SetYDown(false);
    }
    skel::SkeletonData_Dispose(data);
    skel::SkeletonJson_Dispose(reader);
    skel::Atlas_Dispose(atlas);
}
