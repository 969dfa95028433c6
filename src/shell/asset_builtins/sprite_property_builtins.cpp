// The sprite builtins that read a sprite's properties and change its origin, bounding box,
// collision masks and playback speed. A missing sprite gives -1 from the queries and leaves the
// setters without effect; changes of origin and box reach the current room's instances.
#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "sequences/playback/sequence_manager.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "sprites/table/sprite_instances.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>

namespace {

// Gives null for a missing sprite and prints nothing, unlike SpeedSprite; callers must test it.
CSprite* ArgSprite(const RValue* args, int32_t i) { return Sprite_GetByIndex(ArgInt32(args, i)); }

// The query's value of a present sprite, -1 for a missing one.
template <typename Read>
void Query(RValue& result, const RValue* args, Read read)
{
    const CSprite* sprite = ArgSprite(args, 0);
    // The null test guards the call, so the lambdas may use the sprite freely. Every value goes
    // out as a double. An origin of -1 reads the same as a missing sprite; sprite_exists tells the
    // two apart.
    result = RValue_Real(sprite != nullptr ? double(read(*sprite)) : -1.0);
}

void F_SpriteExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Answers 1 or 0 from the index check alone, without going through Query and its -1.
    result = RValue_Real(Sprite_IndexValid(ArgInt32(args, 0)) ? 1 : 0);
}

void F_SpriteGetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // There is no check for a missing sprite here; the text given for one is up to Sprite_GetName.
    RValueSetString(&result, Sprite_GetName(ArgInt32(args, 0)));
}

void F_SpriteGetNumber(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A skeletal sprite reports the fixed SpriteSkeletonFrameCount, whatever its frameCount field
    // holds.
    Query(result, args, [](const CSprite& s) { return s.kind == SpriteKind_Skeletal ? SpriteSkeletonFrameCount : s.frameCount; });
}

void F_SpriteGetWidth(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Query(result, args, [](const CSprite& s) { return s.width; });
}

void F_SpriteGetHeight(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Query(result, args, [](const CSprite& s) { return s.height; });
}

void F_SpriteGetXOffset(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Query(result, args, [](const CSprite& s) { return s.originX; });
}

void F_SpriteGetYOffset(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Query(result, args, [](const CSprite& s) { return s.originY; });
}

void F_SpriteGetBBoxMode(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Query(result, args, [](const CSprite& s) { return s.bboxMode; });
}

void F_SpriteGetBBoxLeft(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Query(result, args, [](const CSprite& s) { return s.bbox.left; });
}

void F_SpriteGetBBoxRight(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Query(result, args, [](const CSprite& s) { return s.bbox.right; });
}

void F_SpriteGetBBoxTop(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Query(result, args, [](const CSprite& s) { return s.bbox.top; });
}

void F_SpriteGetBBoxBottom(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Query(result, args, [](const CSprite& s) { return s.bbox.bottom; });
}

// The tolerance is held to a byte before it moves to the top byte, so that no shift overflows.
void F_SpriteCollisionMask(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The pointer is tested only after all nine arguments have been converted, so those
    // conversions run for a missing sprite too.
    CSprite* sprite = ArgSprite(args, 0);
    const bool separate = ArgReal(args, 1) > 0;
    const int32_t mode = ArgInt32(args, 2);
    const float left = ArgFloat(args, 3);
    const float top = ArgFloat(args, 4);
    const float right = ArgFloat(args, 5);
    const float bottom = ArgFloat(args, 6);
    const int32_t kind = ArgInt32(args, 7);
    // For example 16 becomes 0x10000000, 300 is held to 255 and becomes 0xFF000000, and -5 becomes
    // 0. The cast to unsigned comes before the shift because 255 << 24 does not fit a signed
    // 32-bit integer.
    const uint32_t tolerance = uint32_t(std::clamp(ArgInt32(args, 8), 0, 255)) << 24;
    // This comes before the kind test, so a sprite without frames returns silently whatever its
    // kind.
    if (sprite == nullptr || sprite->frameCount <= 0) return;
    // Every kind other than bitmap stops here, skeletal sprites included, before anything on the
    // sprite has changed.
    if (sprite->kind != SpriteKind_Bitmap) return ScriptError("sprite_collision_mask: not supported for vector sprites");
    // Only kind 1 clears the flag; 0, 2 or any other value sets it. The same kind is also handed
    // on to SetCollisionMask.
    sprite->precise = kind != 1;
    sprite->SetCollisionMask(separate, mode, left, top, right, bottom, kind, tolerance);
}

void F_SpriteSetOffset(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The index is kept beside the pointer because Sprite_RefreshInstances finds instances by
    // comparing their spriteIndex with it.
    const int32_t index = ArgInt32(args, 0);
    const int32_t x = ArgInt32(args, 1);
    const int32_t y = ArgInt32(args, 2);
    CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) return;
    sprite->originX = x;
    sprite->originY = y;
    // Runs after both origin fields are stored, so that it sees the new pair and not one old
    // coordinate, and before the refresh, so that instances are queued once the sprite is
    // complete.
    sprite->ComputeRadius();
    Sprite_RefreshInstances(index);
}

void F_SpriteSetBBoxMode(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    const int32_t mode = ArgInt32(args, 1);
    CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) return;
    // The mode is passed on unchecked. The refresh has to follow the change, since it marks boxes
    // that were worked out from the old one.
    sprite->SetBBoxMode(mode);
    Sprite_RefreshInstances(index);
}

void F_SpriteSetBBox(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    // Scripts pass the edges as left, top, right, bottom, which is also the order SetManualBBox
    // takes; the edges stay floats on the way.
    const float left = ArgFloat(args, 1);
    const float top = ArgFloat(args, 2);
    const float right = ArgFloat(args, 3);
    const float bottom = ArgFloat(args, 4);
    CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) return;
    sprite->SetManualBBox(left, top, right, bottom);
    Sprite_RefreshInstances(index);
}

// The sprite, or null with the console line the speed builtins print for a missing one.
CSprite* SpeedSprite(int32_t index)
{
    CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) DebugConsolePrintf("Sprite id %d not found\n", index);
    return sprite;
}

// An attached sequence plays the sprite, so it takes the same speed.
void F_SpriteSetSpeed(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    const float speed = ArgFloat(args, 1);
    const int32_t type = ArgInt32(args, 2);
    CSprite* sprite = SpeedSprite(index);
    if (sprite == nullptr) return;
    // The sprite's own fields are written even when a sequence is attached, so both hold the same
    // speed and type after this call.
    sprite->playbackSpeed = speed;
    sprite->playbackSpeedType = type;
    if (sprite->sequence == nullptr) return;
    sprite->sequence->playbackSpeed = speed;
    sprite->sequence->playbackSpeedType = type;
}

void F_SpriteGetSpeedType(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CSprite* sprite = SpeedSprite(ArgInt32(args, 0));
    // The cast to void lets the assignment and the return share one statement in a function that
    // returns nothing.
    if (sprite == nullptr) return void(result = RValue_Real(-1));
    // The sequence's value wins when one is attached, matching the choice in F_SpriteGetSpeed, so
    // a script reads speed and type from the same source.
    result = RValue_Real(sprite->sequence != nullptr ? sprite->sequence->playbackSpeedType : sprite->playbackSpeedType);
}

void F_SpriteGetSpeed(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CSprite* sprite = SpeedSprite(ArgInt32(args, 0));
    if (sprite == nullptr) return void(result = RValue_Real(-1));
    // If the sequence's speed is 30 while the sprite's field holds 15, the answer is 30.
    result = RValue_Real(sprite->sequence != nullptr ? sprite->sequence->playbackSpeed : sprite->playbackSpeed);
}

// The number in each row matches the arguments its handler reads: sprite_collision_mask reads
// indices 0 to 8, hence 9. Keep the two in step, as these handlers ignore their argument count.
constexpr ResourceBuiltin SpritePropertyQueryRows[] = {
    {"sprite_exists", F_SpriteExists, 1, false},
    {"sprite_get_name", F_SpriteGetName, 1, false},
    {"sprite_get_number", F_SpriteGetNumber, 1, false},
    {"sprite_get_width", F_SpriteGetWidth, 1, false},
    {"sprite_get_height", F_SpriteGetHeight, 1, false},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1, false},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1, false},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1, false},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1, false},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1, false},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1, false},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1, false},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9, false},
};

// Each handler here ends by refreshing the room's instances; a new setter that moves the origin or
// box needs the same call.
constexpr ResourceBuiltin SettingRows[] = {
    {"sprite_set_offset", F_SpriteSetOffset, 3, false},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, false},
    {"sprite_set_bbox", F_SpriteSetBBox, 5, false},
};

// These are the only rows in this file whose last field is true.
constexpr ResourceBuiltin SpeedRows[] = {
    {"sprite_set_speed", F_SpriteSetSpeed, 3, true},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1, true},
    {"sprite_get_speed", F_SpriteGetSpeed, 1, true},
};

}  // namespace

// The row arrays and handlers are local to this file, so other code reaches them through these
// three constants.
const ResourceRows SpriteQueryBuiltins = SpritePropertyQueryRows;
const ResourceRows SpriteSettingBuiltins = SettingRows;
const ResourceRows SpriteSpeedBuiltins = SpeedRows;
