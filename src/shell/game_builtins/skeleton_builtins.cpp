// The skeleton builtins: most act on the calling instance's skeleton instance (made on first use
// for a skeletal sprite) and do nothing, answering their default, when self is not an instance or
// shows no skeleton; the list builtins and three draw builtins act on a sprite's skeleton record.
// Only the arguments a call passed are read: registered counts are not checked by calls.
#include "shell/game_builtins/skeleton_builtins.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "gfx/state/builtin_values.h"
#include "script/instances/instance_table.h"
#include "shell/game_builtins/game_builtin_support.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/skeletons/skeleton_skin.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_kinds.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_storage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Args = RValue*;

// The calling instance's skeleton instance, or null.
CSkeletonInstance* SkeletonOf(KWObjectBase* self)
{
    // A non-null answer also proves that self is an instance. Callers that fetch both therefore
    // test only the skeleton and then use the instance pointer freely.
    CInstance* instance = AsInstance(self);
    return instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
}

// Releases what the result held before storing the string. The text goes over as a C string, so it
// ends at its first zero byte.
void SetText(RValue& result, const std::string& text)
{
    RValueRelease(&result);
    RValueSetString(&result, text.c_str());
}

// The argument as text when it is one, else null.
const char* TextArg(int argc, const RValue* args, int index)
{
    // The index is tested before the kind, so an argument the call did not pass is not read. A
    // number is not converted to text here: it gives null, just as a missing argument does.
    if (index >= argc || RValueKind(&args[index]) != ValueKind_String) return nullptr;
    return ArgString(args, index);
}

// A missing argument reads as 0, which makes an omitted track mean track 0 and an omitted sprite
// mean sprite index 0.
int32_t IntArg(int argc, const RValue* args, int index) { return index < argc ? ArgInt32(args, index) : 0; }
// The same rule for fractions: a missing argument reads as 0.0.
float FloatArg(int argc, const RValue* args, int index) { return index < argc ? ArgFloat(args, index) : 0.0f; }

// The list a handle argument names; "Data structure with index does not exist." when none.
bool ListArg(int argc, const RValue* args, int index)
{
    // True also proves that index is below argc, so after a true answer the caller can read this
    // argument and the ones before it without testing the count again.
    if (index < argc && DsTable_Find(DsKind_List, ArgInt32(args, index)) != nullptr) return true;
    Ds_ReportInvalidHandle();
    return false;
}

// The skeleton record of a sprite argument; null for a sprite that is not skeletal.
const CSkeletonSprite* RecordOf(int argc, const RValue* args, int index)
{
    // A missing argument looks up sprite 0. The kind and the record pointer are tested separately,
    // so a sprite marked skeletal but holding no record also gives null. The pointer belongs to
    // the sprite and is not to be freed by callers.
    const CSprite* sprite = Sprite_GetByIndex(IntArg(argc, args, index));
    if (sprite == nullptr || sprite->kind != SpriteKind_Skeletal || sprite->skeleton == nullptr) return nullptr;
    return sprite->skeleton;
}

// The list builtins over a sprite's record: each reports a sprite that is not a skeleton and a
// list that does not exist.
template <void (CSkeletonSprite::*List)(int32_t) const>
void ListNames(const char* builtin, RValue& result, int argc, Args args)
{
    // Set first so that both early returns below leave -1 behind; only a listing that was carried
    // out replaces it with 1.
    BuiltinResult_Real(result, -1);
    const CSkeletonSprite* record = RecordOf(argc, args, 0);
    // The sprite is judged before the list, so a call that is wrong on both counts reports only
    // the sprite.
    if (record == nullptr) return ScriptError("%s: Sprite is not a Skeleton", builtin);
    if (!ListArg(argc, args, 1)) return;
    (record->*List)(IntArg(argc, args, 1));
    BuiltinResult_Real(result, 1);
}

// Starts an animation by name, looping unless a second argument says otherwise. The answer is 0
// without a skeleton and 1 with one; it does not pass on what SetAnimation returned.
void F_SkeletonAnimationSet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, 0);
    CInstance* instance = AsInstance(self);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) return;
    const bool loop = argc > 1 ? ArgBool(args, 1) : true;
    // A call without arguments passes a null name, unlike the track variant below, which passes an
    // empty one. The instance goes along with the call, so SetAnimation has access to it as well
    // as to the skeleton.
    if (!skeleton->SetAnimation(argc > 0 ? ArgString(args, 0) : nullptr, loop, instance)) {
        // When SetAnimation answers false, the image index and the frame of track 0 go back to 0
        // together, so neither keeps a position from before the call.
        instance->imageIndex = 0;
        skeleton->SetTrackFrame(0, 0);
    }
    BuiltinResult_Real(result, 1);
}

// The variant for a chosen track: name, track, loop. Here the answer without a skeleton is -1
// rather than the 0 of the plain form, so scripts cannot test both the same way.
void F_SkeletonAnimationSetExt(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CInstance* instance = AsInstance(self);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) return;
    const int32_t track = IntArg(argc, args, 1);
    const bool loop = argc > 2 ? ArgBool(args, 2) : true;
    // The animation call is the left operand, so it runs for each track; only the reset is limited
    // to track 0. A false answer for track 2, say, leaves the image index and track 0 where they
    // were.
    if (!skeleton->SetAnimationOnTrack(argc > 0 ? ArgString(args, 0) : "", track, loop, instance) && track == 0) {
        instance->imageIndex = 0;
        skeleton->SetTrackFrame(0, 0);
    }
    BuiltinResult_Real(result, 1);
}

// Shared by both name getters. The answer is text in each case: without a skeleton it is an empty
// string, not a number such as -1.
void AnimationName(RValue& result, KWObjectBase* self, int32_t track)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    SetText(result, skeleton != nullptr ? skeleton->GetTrackAnimationName(track) : "");
}

void F_SkeletonAnimationGet(RValue& result, KWObjectBase* self, KWObjectBase*, int, Args) { AnimationName(result, self, 0); }

// Without an argument this asks for track 0 and so answers the same as the plain getter.
void F_SkeletonAnimationGetExt(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    AnimationName(result, self, IntArg(argc, args, 0));
}

// Needs all three arguments: two animation names and a number, handed to SetMix in that order.
// With fewer, nothing is set and -1 stays; 1 says that SetMix was called, not that it knew both
// names.
void F_SkeletonAnimationMix(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < 3) return;
    skeleton->SetMix(ArgString(args, 0), ArgString(args, 1), ArgFloat(args, 2));
    BuiltinResult_Real(result, 1);
}

// Clears track 0 when no track is passed. Success is 0 here and failure -1, so a script must not
// treat the answer as a truth value.
void F_SkeletonAnimationClear(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) return;
    skeleton->ClearTrack(IntArg(argc, args, 0));
    BuiltinResult_Real(result, 0);
}

// Answers 0 without a skeleton or without a name, so 0 alone does not tell a missing skeleton from
// an animation of no length.
void F_SkeletonAnimationGetDuration(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    BuiltinResult_Real(result, skeleton != nullptr && argc > 0 ? skeleton->GetAnimationDuration(ArgString(args, 0)) : 0.0);
}

void F_SkeletonAnimationGetFrames(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    BuiltinResult_Real(result, skeleton != nullptr && argc > 0 ? skeleton->GetAnimationFrameCount(ArgString(args, 0)) : 0);
}

// The default is -1 because 0 is an ordinary frame number.
void F_SkeletonAnimationGetFrame(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    BuiltinResult_Real(result, skeleton != nullptr ? skeleton->GetTrackFrame(IntArg(argc, args, 0)) : -1.0);
}

// An omitted frame reads as 0 and so rewinds the track. As with clearing a track, 0 means done and
// -1 means there was no skeleton.
void F_SkeletonAnimationSetFrame(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) return;
    skeleton->SetTrackFrame(IntArg(argc, args, 0), FloatArg(argc, args, 1));
    BuiltinResult_Real(result, 0);
}

// Gives the track's place as a fraction of its length: frame 15 of 30 answers 0.5. A frame beyond
// the end is held at 1 and a negative one at 0, so any answer from 0 to 1 is a position and -1
// means there is none.
void F_SkeletonAnimationGetPosition(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CInstance* instance = AsInstance(self);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) return;
    const int32_t track = IntArg(argc, args, 0);
    const float length = skeleton->GetAnimationFrames(Sprite_GetByIndex(instance->spriteIndex), track);
    // Guards the division below. Written as a negated comparison so that a length that is not a
    // number is turned away along with zero and negative lengths.
    if (!(length > 0)) return;
    BuiltinResult_Real(result, std::clamp(double(skeleton->GetTrackFrame(track)) / length, 0.0, 1.0));
}

// Moves a track to a fraction of its length, landing on a whole frame. The fraction wraps instead
// of being clamped: 1.25 acts as 0.25, -0.25 as 0.75, and exactly 1 as 0, the start. With 30
// frames, 0.75 gives 22.5, cut to frame 22.
void F_SkeletonAnimationSetPosition(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CInstance* instance = AsInstance(self);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) return;
    // From here on the answer is 0, even when a position that is not finite or an animation
    // without frames makes the function return without moving the track.
    BuiltinResult_Real(result, 0);
    const int32_t track = IntArg(argc, args, 0);
    double p = argc > 1 ? ArgReal(args, 1) : 0.0;
    // Infinity minus its own whole part is not a number, and turning such a value into an integer
    // below would be undefined, so these values leave here.
    if (!std::isfinite(p)) return;
    // Truncation goes towards zero, so the remainder keeps the sign of p: -1.25 leaves -0.25.
    // Adding 1 to a negative remainder brings it into the range from 0 to 1.
    p -= std::trunc(p);
    if (p < 0) p += 1;
    const double length = skeleton->GetAnimationFrames(Sprite_GetByIndex(instance->spriteIndex), track);
    // The length is cut to whole frames and capped at the 32-bit maximum before conversion, so a
    // huge or infinite length cannot overflow. Zero, negative and not-a-number lengths become 0,
    // as does a length below one frame, such as 0.5.
    const int64_t n = length >= 2147483647.0 ? INT32_MAX : length > 0 ? int64_t(length) : 0;
    if (n == 0) return;
    // The upper clamp is needed because a tiny negative remainder, such as -1e-20, becomes exactly
    // 1 when 1 is added. With 30 frames that would give frame 30, one past the last; the clamp
    // makes it 29. The lower bound n - 1 relies on n being at least 1, which the test above
    // ensures.
    const int64_t frame = std::clamp(int64_t(std::trunc(double(n) * p)), int64_t(0), n - 1);
    skeleton->SetTrackFrame(track, float(frame));
}

// Answers 0 both for a track that does not loop and for a missing skeleton.
void F_SkeletonAnimationIsLooping(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    BuiltinResult_Real(result, skeleton != nullptr && skeleton->IsTrackLooping(IntArg(argc, args, 0)) ? 1 : 0);
}

// Answers 0 without a skeleton, so a script that waits for this to turn true keeps waiting on an
// instance that has none.
void F_SkeletonAnimationIsFinished(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    BuiltinResult_Real(result, skeleton != nullptr && skeleton->IsTrackFinished(IntArg(argc, args, 0)) ? 1 : 0);
}

// Takes an animation name and an event name, and answers with an array in each case.
void F_SkeletonAnimationGetEventFrames(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    std::vector<float> frames;
    if (skeleton != nullptr && argc > 1) frames = skeleton->GetEventFrames(ArgString(args, 0), ArgString(args, 1));
    // The array is never empty: no skeleton, too few arguments and no matching event all give the
    // single element -1. Scripts have to look at the first element, not at the length.
    if (frames.empty()) frames.push_back(-1);
    BuiltinResult_RealArray(result, frames.data(), int32_t(frames.size()));
}

// Accepts either a skin object, as skeleton_skin_create returns, or a skin's name.
void F_SkeletonSkinSet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < 1) return;
    // The order of these tests matters: the kind shows that the object member is the one in use,
    // the null test allows the dereference, and objectKind justifies the cast below, which does no
    // checking of its own.
    if (RValueKind(&args[0]) == ValueKind_Object && args[0].object != nullptr && args[0].object->objectKind == ObjectKind_SkeletonSkin) {
        skeleton->SetSkin(static_cast<CSkeletonSkin*>(args[0].object));
        return;
    }
    // Whatever is not a skin object is read as a name, so this is also the path for arguments that
    // are not strings.
    skeleton->SetSkinByName(ArgString(args, 0));
    BuiltinResult_Real(result, 1);
}

void F_SkeletonSkinGet(RValue& result, KWObjectBase* self, KWObjectBase*, int, Args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    SetText(result, skeleton != nullptr ? skeleton->GetSkinName() : "");
}

// Builds a skin from a name and an array of names and answers with the skin object, or undefined
// without a skeleton.
void F_SkeletonSkinCreate(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    // The old value is released first because the plain assignment after it would overwrite the
    // reference without giving it up. The undefined value holds nothing, so the final assignment
    // can replace it without another release.
    RValueRelease(&result);
    result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) return;
    std::vector<std::string> names;
    if (argc < 2 || RValueKind(&args[1]) != ValueKind_Array || args[1].array == nullptr) {
        // A wrong second argument is reported, but if ScriptError returns, the skin is still
        // created, with an empty list of names.
        ScriptError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", argc > 1 ? RValueKindName(&args[1]) : "undefined");
    } else {
        const RefDynamicArrayOfRValue& array = *args[1].array;
        for (int32_t i = 0; i < array.length; ++i) {
            const RValue& element = array.elements[i];
            if (RValueKind(&element) != ValueKind_String) {
                // A wrong element is reported with its index and skipped, so the list can be
                // shorter than the array: "a", 5, "b" reports element 1 and passes on "a" and "b".
                ScriptError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i, RValueKindName(&element));
                continue;
            }
            const char* text = RValueStringText(&element);
            // Building a std::string from a null pointer is undefined, so a string value without
            // text goes in as an empty name.
            names.emplace_back(text != nullptr ? text : "");
        }
    }
    CSkeletonSkin* skin = skeleton->CreateSkin(argc > 0 ? ArgString(args, 0) : "", names);
    result = RValue{.object = skin, .flags = 0, .kind = ValueKind_Object};
}

// Keeps null out of the places that use the name, which build a std::string from it or print it
// with %s.
const char* SpriteName(const CSprite* sprite) { return sprite->name != nullptr ? sprite->name : ""; }

// Puts an attachment on a slot. The second argument is an attachment name, or a sprite index, in
// which case the sprite's own name becomes the attachment name and the attachment is made when it
// is not there yet.
void F_SkeletonAttachmentSet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < 2) return;
    // Copied before the next argument is read, so the slot name does not depend on how long the
    // pointer from ArgString stays good.
    const std::string slot = ArgString(args, 0);
    std::string name;
    bool named = true;
    if (RValueKind(&args[1]) == ValueKind_String) {
        name = ArgString(args, 1);
    } else if (const CSprite* sprite = Sprite_GetByIndex(ArgInt32(args, 1))) {
        name = SpriteName(sprite);
        // Only the first use of a sprite adds its attachment; later calls find it by name and
        // reuse it. An attachment that already has the sprite's name is therefore used as it is.
        if (!skeleton->FindAttachment(nullptr, name.c_str(), false)) {
            // Frame 0 placed by the sprite's own origin, with white and full alpha, the same
            // colour defaults that CreateAttachment uses for its uncoloured forms.
            skeleton->AddSpriteAttachment(name.c_str(), sprite, 0, float(sprite->originX), float(sprite->originY), 1, 1, 0,
                0xFFFFFF, 1, false);
        }
    } else {
        // No sprite has this index, so the slot is given a null name instead of an empty one. The
        // flag exists because the string alone could not tell the two apart.
        named = false;
    }
    skeleton->SetSlotAttachment(slot.c_str(), named ? name.c_str() : nullptr, false);
    BuiltinResult_Real(result, 1);
}

// Answers an empty string without a skeleton or a slot name.
void F_SkeletonAttachmentGet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    SetText(result, skeleton != nullptr && argc > 0 ? skeleton->GetSlotAttachment(ArgString(args, 0)) : "");
}

// The create and replace builtins: a bitmap sprite's frame as a custom attachment.
void CreateAttachment(RValue& result, KWObjectBase* self, int argc, Args args, bool coloured, bool replace)
{
    // Arguments run: name, sprite, frame, five placement numbers, then colour and alpha for the
    // coloured forms. That makes 8 or 10, and the count test below is what allows the unchecked
    // reads that follow.
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < (coloured ? 10 : 8)) return;
    const CSprite* sprite = Sprite_GetByIndex(ArgInt32(args, 1));
    const int32_t frame = ArgInt32(args, 2);
    // A sprite that does not exist and a negative frame fail quietly with -1; only a sprite of the
    // wrong kind prints a message.
    if (sprite == nullptr || frame < 0) return;
    if (sprite->kind != SpriteKind_Bitmap) {
        DebugConsolePrintf("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n", SpriteName(sprite));
        return;
    }
    const std::string name = ArgString(args, 0);
    // Arguments 8 and 9 are read only for the coloured forms, since the others may not have been
    // passed them. Those use white and alpha 1 instead.
    skeleton->AddSpriteAttachment(name.c_str(), sprite, frame, ArgFloat(args, 3), ArgFloat(args, 4), ArgFloat(args, 5),
        ArgFloat(args, 6), ArgFloat(args, 7), coloured ? ArgUInt32(args, 8) : 0xFFFFFF, coloured ? ArgFloat(args, 9) : 1.0f, replace);
    BuiltinResult_Real(result, 1);
}

void F_SkeletonAttachmentCreate(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CreateAttachment(result, self, argc, args, false, false);
}

void F_SkeletonAttachmentCreateColour(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CreateAttachment(result, self, argc, args, true, false);
}

void F_SkeletonAttachmentReplace(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CreateAttachment(result, self, argc, args, false, true);
}

void F_SkeletonAttachmentReplaceColour(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CreateAttachment(result, self, argc, args, true, true);
}

// Writes no answer at all: the result parameter is unnamed. A name that RemoveAttachment does not
// accept shows only as a console message.
void F_SkeletonAttachmentDestroy(RValue&, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < 1) return;
    const std::string name = ArgString(args, 0);
    if (!skeleton->RemoveAttachment(name.c_str())) {
        DebugConsolePrintf("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n", name.c_str());
    }
}

void F_SkeletonAttachmentExists(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < 1) return;
    // The lookup uses the same arguments as the one in F_SkeletonAttachmentSet, so both agree on
    // whether an attachment exists.
    BuiltinResult_Real(result, skeleton->FindAttachment(nullptr, ArgString(args, 0), false) ? 1 : 0);
}

void F_SkeletonCollisionDrawSet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr) return;
    // Calling without an argument turns the flag off. It is kept on the skeleton instance, so it
    // affects this instance and not others that show the same sprite.
    skeleton->drawCollision = argc > 0 && ArgBool(args, 0);
    BuiltinResult_Real(result, 1);
}

// The bone exchanges: bone name and ds_map index; 1 or 0.
template <bool (CSkeletonInstance::*Exchange)(const char*, int32_t)>
void BoneExchange(RValue& result, KWObjectBase* self, int argc, Args args)
{
    // Three outcomes: -1 when the exchange was not tried, for lack of a skeleton or of arguments,
    // 0 when it was tried and answered false, and 1 when it answered true.
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < 2) return;
    const std::string bone = ArgString(args, 0);
    BuiltinResult_Real(result, (skeleton->*Exchange)(bone.c_str(), ArgInt32(args, 1)) ? 1 : 0);
}

// The reading twin of BoneExchange. A pointer to a const member function is a different type from
// one to a non-const member, so the getters need a template of their own; a change to one body
// usually belongs in the other too.
template <bool (CSkeletonInstance::*Exchange)(const char*, int32_t) const>
void BoneReport(RValue& result, KWObjectBase* self, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < 2) return;
    const std::string bone = ArgString(args, 0);
    BuiltinResult_Real(result, (skeleton->*Exchange)(bone.c_str(), ArgInt32(args, 1)) ? 1 : 0);
}

void F_SkeletonBoneDataGet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BoneReport<&CSkeletonInstance::GetBoneData>(result, self, argc, args);
}

void F_SkeletonBoneDataSet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BoneExchange<&CSkeletonInstance::SetBoneData>(result, self, argc, args);
}

void F_SkeletonBoneStateGet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BoneReport<&CSkeletonInstance::GetBoneState>(result, self, argc, args);
}

void F_SkeletonBoneStateSet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BoneExchange<&CSkeletonInstance::SetBoneState>(result, self, argc, args);
}

// Needs slot, colour and alpha together; with fewer arguments neither is changed. Colour and alpha
// are set by two separate calls on the same slot name, and 1 does not say whether the slot was
// found.
void F_SkeletonSlotColourSet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < 3) return;
    const std::string slot = ArgString(args, 0);
    skeleton->SetSlotColour(slot.c_str(), ArgUInt32(args, 1));
    skeleton->SetSlotAlpha(slot.c_str(), ArgFloat(args, 2));
    BuiltinResult_Real(result, 1);
}

void F_SkeletonSlotColourGet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    if (skeleton == nullptr || argc < 1) return BuiltinResult_Real(result, -1);
    // Kept in 64 bits so that a negative value can mark failure while a full 32-bit colour stays
    // positive. Only the low 24 bits are answered: 0x80FF0000 gives 0xFF0000, which is 16711680.
    const int64_t colour = skeleton->GetSlotColour(ArgString(args, 0));
    BuiltinResult_Real(result, colour < 0 ? -1.0 : double(colour & 0xFFFFFF));
}

void F_SkeletonSlotAlphaGet(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    // The default is -1, which cannot be mistaken for a fully transparent slot's 0.
    BuiltinResult_Real(result, skeleton != nullptr && argc > 0 ? skeleton->GetSlotAlpha(ArgString(args, 0)) : -1.0);
}

void F_SkeletonSlotDataInstance(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    // The skeleton is tested first, so without one a bad list handle goes unreported. Once ListArg
    // answers true, the handle argument is known to be present for the read below.
    if (skeleton == nullptr || !ListArg(argc, args, 0)) return;
    skeleton->ListSlotStates(ArgInt32(args, 0));
    BuiltinResult_Real(result, 1);
}

void F_SkeletonGetMinmax(RValue& result, KWObjectBase* self, KWObjectBase*, int, Args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    float box[4] = {0, 0, 0, 0};
    // GetMinMax may have written some of the box before answering false, so all four values are
    // cleared again. Without a skeleton they still hold their initial zeros.
    if (skeleton != nullptr && !skeleton->GetMinMax(box[0], box[1], box[2], box[3])) std::fill(box, box + 4, 0.0f);
    BuiltinResult_RealArray(result, box, 4);
}

void F_SkeletonGetNumBounds(RValue& result, KWObjectBase* self, KWObjectBase*, int, Args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    BuiltinResult_Real(result, skeleton != nullptr ? skeleton->GetBoundsCount() : 0);
}

// Answers one flat array: the number of points, the name, then the coordinates. A box with four
// corners has 8 coordinates, so it gives the count 4 and an array of 10 elements.
void F_SkeletonGetBounds(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    std::string name;
    std::vector<float> points;
    if (skeleton == nullptr || !skeleton->GetBounds(IntArg(argc, args, 0), name, points)) {
        // A failed lookup may leave partial output behind. Clearing both makes the answer a count
        // of 0 and an empty name, so scripts can read the first two elements in each case.
        name.clear();
        points.clear();
    }
    RValueRelease(&result);
    CreateArray(&result, 0);
    const RValue count = RValue_Real(double(points.size() / 2));
    // The order of the pushes is the layout that scripts index by, so nothing may be inserted
    // between the count, the name and the points.
    Array_PushValue(result.array, &count);
    RValue text{};
    RValueSetString(&text, name.c_str());
    Array_PushValue(result.array, &text);
    // The string value is this function's own and has to be freed after the push; the numbers hold
    // no reference and need no such step.
    RValueFree(&text);
    for (const float point : points) {
        const RValue value = RValue_Real(point);
        Array_PushValue(result.array, &value);
    }
}

// The slots found go into the list passed as the third argument; the array answered here stays
// empty on each path.
void F_SkeletonFindSlot(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    RValueRelease(&result);
    CreateArray(&result, 0);
    CInstance* instance = AsInstance(self);
    // The list is tested before the instance, so a bad handle is reported even when self is not an
    // instance. Passing the test also means at least three arguments, which covers the unchecked
    // reads in the search call.
    if (!ListArg(argc, args, 2) || instance == nullptr) return;
    const CSprite* sprite = Sprite_GetByIndex(instance->spriteIndex);
    if (sprite == nullptr || sprite->kind != SpriteKind_Skeletal || sprite->skeleton == nullptr) return;
    // The frame is the image index wrapped into the length of track 0's animation.
    float frame = instance->GetImageIndex();
    // For a length of 30, image index 32.5 becomes frame 2.5. Without a skeleton instance or a
    // positive length, the image index is used unwrapped, which also avoids a division by zero.
    if (CSkeletonInstance* skeleton = instance->GetSkeletonInstance()) {
        const float length = skeleton->GetAnimationFrames(sprite, 0);
        if (length > 0) frame = FmodPositive(frame, length);
    }
    // The search runs on the sprite's record, with the instance's position, scale and angle
    // supplying the placement, and arguments 0 and 1 the point to test.
    sprite->skeleton->FindSlotsAtPoint(instance, nullptr, nullptr, frame, instance->x, instance->y, instance->imageXScale,
        instance->imageYScale, instance->imageAngle, ArgFloat(args, 0), ArgFloat(args, 1), ArgInt32(args, 2));
}

// This and the other list builtins ignore self, so they can be called from code that has no
// skeleton of its own.
void F_SkeletonAnimationList(RValue& result, KWObjectBase*, KWObjectBase*, int argc, Args args)
{
    ListNames<&CSkeletonSprite::ListAnimations>("skeleton_animation_list", result, argc, args);
}

void F_SkeletonSkinList(RValue& result, KWObjectBase*, KWObjectBase*, int argc, Args args)
{
    ListNames<&CSkeletonSprite::ListSkins>("skeleton_skin_list", result, argc, args);
}

void F_SkeletonBoneList(RValue& result, KWObjectBase*, KWObjectBase*, int argc, Args args)
{
    ListNames<&CSkeletonSprite::ListBones>("skeleton_bone_list", result, argc, args);
}

void F_SkeletonSlotList(RValue& result, KWObjectBase*, KWObjectBase*, int argc, Args args)
{
    ListNames<&CSkeletonSprite::ListSlots>("skeleton_slot_list", result, argc, args);
}

void F_SkeletonSlotData(RValue& result, KWObjectBase*, KWObjectBase*, int argc, Args args)
{
    ListNames<&CSkeletonSprite::ListSlotData>("skeleton_slot_map", result, argc, args);
}

// The placement arguments of the draw builtins from `first` on: x, y, x scale, y scale, angle.
struct Placement {
    float x, y, xScale, yScale, angle;
};
// Reads five arguments in a row without testing the count, so the caller must first make sure that
// argc is at least first + 5: 9 when starting at 4, and 8 when starting at 3.
Placement PlacementAt(const RValue* args, int first)
{
    return {ArgFloat(args, first), ArgFloat(args, first + 1), ArgFloat(args, first + 2), ArgFloat(args, first + 3), ArgFloat(args, first + 4)};
}

// Draws a sprite's skeleton at a given frame and placement. The answer is -1 whether or not
// anything was drawn.
void F_DrawSkeleton(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    const CSprite* sprite = Sprite_GetByIndex(IntArg(argc, args, 0));
    // Eleven arguments are required, because index 10, the alpha, is read without a further test.
    if (sprite == nullptr || sprite->kind != SpriteKind_Skeletal || sprite->skeleton == nullptr || argc < 11) return;
    CInstance* instance = AsInstance(self);
    // The instance's own skeleton only when it was made from this sprite's record.
    CSkeletonInstance* own = instance != nullptr && instance->spriteIndex == sprite->index ? instance->GetSkeletonInstance() : nullptr;
    // The index can match while the skeleton was made from a different record. Such a skeleton is
    // dropped, and the draw goes on with null.
    if (own != nullptr && own->record != sprite->skeleton) own = nullptr;
    const Placement at = PlacementAt(args, 4);
    // The two text arguments may be null here: TextArg gives null for anything that is not a
    // string.
    sprite->skeleton->DrawAnimation(TextArg(argc, args, 1), TextArg(argc, args, 2), ArgFloat(args, 3), at.x, at.y, at.xScale,
        at.yScale, at.angle, ArgUInt32(args, 9), ArgFloat(args, 10), own);
}

// Takes the same arguments as draw_skeleton, but ignores self and hands no instance skeleton to
// the draw.
void F_DrawSkeletonTime(RValue& result, KWObjectBase*, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    const CSprite* sprite = Sprite_GetByIndex(IntArg(argc, args, 0));
    if (sprite == nullptr || sprite->kind != SpriteKind_Skeletal || sprite->skeleton == nullptr || argc < 11) return;
    const Placement at = PlacementAt(args, 4);
    sprite->skeleton->DrawTime(TextArg(argc, args, 1), TextArg(argc, args, 2), ArgFloat(args, 3), at.x, at.y, at.xScale,
        at.yScale, at.angle, ArgUInt32(args, 9), ArgFloat(args, 10));
}

// The first argument is an instance id, not a sprite index: the sprite and the skeleton both come
// from the instance it finds, whichever instance is calling.
void F_DrawSkeletonInstance(RValue& result, KWObjectBase*, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    // Tested before anything is read, so the id and all later arguments are known to be present.
    if (argc < 11) return;
    const int32_t id = ArgInt32(args, 0);
    CInstance* instance = Instance_FindById(id);
    if (instance == nullptr) {
        DebugConsolePrintf("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    const CSprite* sprite = Sprite_GetByIndex(instance->spriteIndex);
    // An instance without a skeletal sprite is passed over without a message, unlike the unknown
    // id above and the missing skeleton below.
    if (sprite == nullptr || sprite->kind != SpriteKind_Skeletal || sprite->skeleton == nullptr) return;
    CSkeletonInstance* skeleton = instance->GetSkeletonInstance();
    // DrawFromInstance takes the skeleton by reference, so null has to be ruled out here.
    if (skeleton == nullptr) {
        DebugConsolePrintf("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    const Placement at = PlacementAt(args, 4);
    sprite->skeleton->DrawFromInstance(*skeleton, TextArg(argc, args, 1), TextArg(argc, args, 2), ArgFloat(args, 3), at.x, at.y,
        at.xScale, at.yScale, at.angle, ArgUInt32(args, 9), ArgFloat(args, 10));
}

// With one text argument instead of two, the numbers start one place earlier than in the other
// draws: the placement is at 3 to 7, so 8 arguments are enough.
void F_DrawSkeletonCollision(RValue& result, KWObjectBase*, KWObjectBase*, int argc, Args args)
{
    BuiltinResult_Real(result, -1);
    const CSprite* sprite = Sprite_GetByIndex(IntArg(argc, args, 0));
    if (sprite == nullptr || sprite->kind != SpriteKind_Skeletal || sprite->skeleton == nullptr || argc < 8) return;
    const Placement at = PlacementAt(args, 3);
    sprite->skeleton->DrawCollision(TextArg(argc, args, 1), ArgFloat(args, 2), at.x, at.y, at.xScale, at.yScale, at.angle, sprite);
}

// One row of the registration table. The functions test argc themselves, so changing the count in
// a row does not change what its function reads: skeleton_animation_set is entered with 1 and
// still takes an optional second argument.
struct Entry {
    const char* name;
    BuiltinFn function;
    int32_t arguments;
};

// The colour and color spellings are separate rows that share one function, so a change to that
// function reaches both names. A new builtin needs its function above and a row here to become
// known.
constexpr Entry Entries[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGetExt, 1},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2},
    {"skeleton_animation_get_position", F_SkeletonAnimationGetPosition, 1},
    {"skeleton_animation_set_position", F_SkeletonAnimationSetPosition, 2},
    {"skeleton_animation_is_looping", F_SkeletonAnimationIsLooping, 1},
    {"skeleton_animation_is_finished", F_SkeletonAnimationIsFinished, 1},
    {"skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames, 2},
    {"skeleton_skin_set", F_SkeletonSkinSet, 2},
    {"skeleton_skin_get", F_SkeletonSkinGet, 2},
    {"skeleton_skin_create", F_SkeletonSkinCreate, 2},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour, 10},
    {"skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour, 10},
    {"skeleton_attachment_replace", F_SkeletonAttachmentReplace, 8},
    {"skeleton_attachment_replace_colour", F_SkeletonAttachmentReplaceColour, 10},
    {"skeleton_attachment_replace_color", F_SkeletonAttachmentReplaceColour, 10},
    {"skeleton_attachment_destroy", F_SkeletonAttachmentDestroy, 1},
    {"skeleton_attachment_exists", F_SkeletonAttachmentExists, 1},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
    {"skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_color_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_color_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1},
    {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1},
    {"skeleton_get_minmax", F_SkeletonGetMinmax, 0},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1},
    {"skeleton_find_slot", F_SkeletonFindSlot, 3},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_bone_list", F_SkeletonBoneList, 2},
    {"skeleton_slot_list", F_SkeletonSlotList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
};

}  // namespace

// Hands each row to the builtin table. The names are string literals, so the pointers passed stay
// good for the whole run.
void SkeletonBuiltins_Register()
{
    for (const Entry& entry : Entries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
