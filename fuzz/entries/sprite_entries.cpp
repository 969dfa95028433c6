#include "fuzz/entries/reader_entries.h"
#include "fuzz/entries/recording_device.h"

#include "gfx/state/draw_state.h"
#include "gfx/state/transforms.h"
#include "sprites/skeleton_kit/kit_json.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/skeletons/skeleton_sprite.h"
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

// The bytes as skeleton JSON over the fixture's atlas. Data that reads becomes a skeleton record:
// an instance of it in each skin is posed at a few frames of every animation, mixed from the one
// before and layered on track 1, drawn on the recording device with blend modes on, and tested
// against points, lines, rectangles and ellipses.
void FuzzRead_SkeletonJson(std::span<const uint8_t> bytes)
{
    static const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
    CSkeletonSprite record;
    std::string error;
    record.atlas = skel::Atlas_Create(fixture.atlas.data(), fixture.atlas.size(), "", nullptr, &error);
    record.reader = skel::SkeletonJson_Create(record.atlas);
    record.data = skel::SkeletonJson_ReadSkeletonData(record.reader, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (record.data == nullptr) return;
    const RecordingDevice device;
    GR_SetView2D(0, 0, 64, 64, 0);
    const bool blendModes = GR_SkeletonBlendModes;
    GR_SkeletonBlendModes = true;
    for (size_t s = 0; s <= record.data->skins.size(); ++s) {
        CSkeletonInstance instance(&record);
        if (s < record.data->skins.size()) instance.SetSkinByName(record.data->skins[s]->name.c_str());
        const skel::Animation* previous = nullptr;
        for (const skel::Animation& animation : record.data->animations) {
            if (previous != nullptr) instance.SetMix(previous->name.c_str(), animation.name.c_str(), 0.2f);
            instance.SetAnimation(animation.name.c_str(), true, nullptr);
            instance.SetAnimationOnTrack(animation.name.c_str(), 1, false, nullptr);
            for (float frame : {0.0f, 3.0f, 1.5f, -7.0f, 45.0f}) {
                instance.UpdatePose(frame, 10, 12, -1.5f, 0.5f, 30, nullptr, nullptr);
                record.DrawSkeleton(*instance.skeleton, 0xFFFFFF, 1.5f);
            }
            previous = &animation;
        }
        instance.CollidePoint(45, 10, 12, 1, 1, 0, 5, 5);
        instance.CollideLine(45, 10, 12, 1, 1, 0, -50, -50, 50, 50);
        instance.CollideRectangle(45, 10, 12, 1, 1, 0, {0, 0, 20, 20});
        instance.CollideEllipse(45, 10, 12, 1, 1, 0, {0, 0, 20, 20});
        record.DrawBounds(*instance.bounds);
    }
    VertexBuilder_Flush();
    GR_SkeletonBlendModes = blendModes;
}
