// draw_self and the draw_sprite family: each checks the sprite and its kind, picks the sub-image
// by its rule and hands the frame to the sprite's drawing; the sprite wraps the sub-image into its
// frames.
#include "shell/game_builtins/sprite_draw_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/values/value_compare.h"
#include "gfx/state/draw_state.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_draw_passes.h"
#include "shell/game_builtins/game_builtin_support.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <cmath>

namespace {

// One text for three reports: an invalid index in RenderableSprite and BitmapSprite, and an
// instance whose sprite cannot be found in DrawSelf.
constexpr char MissingSprite[] = "Trying to draw non-existing sprite.";
// Serves both as the blend that goes with the plain forms and as the mask that keeps the low 24
// bits of a colour in DrawSpriteExtDirect.
constexpr uint32_t White = 0xFFFFFF;

// Restores the drawing instance on every way out of a draw.
class DrawingInstanceScope {
public:
    // The old pointer is saved in the initialiser, before the body overwrites the global, so
    // scopes can nest and unwind in reverse order.
    explicit DrawingInstanceScope(CInstance* instance) : saved_(SkeletonDrawInstance)
    {
        SkeletonDrawInstance = instance;
    }
    // Runs on an early return and on an exception alike, so a draw that fails cannot leave its
    // instance behind in the global.
    ~DrawingInstanceScope() { SkeletonDrawInstance = saved_; }
    // A copy would write the saved pointer back a second time when it dies, possibly over a newer
    // drawing instance.
    DrawingInstanceScope(const DrawingInstanceScope&) = delete;
    DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;

private:
    // Borrowed, not owned; null when no instance was drawing before.
    CInstance* saved_;
};

// The sprite the index names; null, reported, when there is none or it cannot be drawn.
CSprite* RenderableSprite(int32_t index)
{
    // The index test and the lookup fail separately, each with its own message; callers just test
    // for null and return without a second report.
    if (!Sprite_IndexValid(index)) {
        ScriptError("%s", MissingSprite);
        return nullptr;
    }
    CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) ScriptError("Unable to render sprite %d\n", index);
    return sprite;
}

// The part, general and corner forms draw bitmap sprites only.
CSprite* BitmapSprite(int32_t index, const char* builtin)
{
    // The same index test as in RenderableSprite; the builtin's name is needed for the two kind
    // messages below.
    if (!Sprite_IndexValid(index)) {
        ScriptError("%s", MissingSprite);
        return nullptr;
    }
    CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) return nullptr;
    // The refused kinds are tested one by one so that the message can name the kind. Any other
    // kind passes on to the caller.
    if (sprite->kind == SpriteKind_Vector) {
        ScriptError("%s: not supported for vector sprites", builtin);
        return nullptr;
    }
    if (sprite->kind == SpriteKind_Skeletal) {
        ScriptError("%s: not supported for skeleton based sprites", builtin);
        return nullptr;
    }
    return sprite;
}

// The stretched and tiled forms report a skeleton sprite and draw it all the same.
CSprite* StretchableSprite(int32_t index, const char* builtin)
{
    // A null has already been reported by RenderableSprite, so only the skeletal kind adds a
    // message here, and the sprite is still returned.
    CSprite* sprite = RenderableSprite(index);
    if (sprite != nullptr && sprite->kind == SpriteKind_Skeletal)
        ScriptError("%s: not supported for skeleton based sprites", builtin);
    return sprite;
}

// A frame number from a real; the sprite wraps it into its frames.
int32_t WholeFrame(double index) { return std::isfinite(index) ? int32_t(std::fmod(index, 2147483647.0)) : 0; }

// The fraction of image_index is kept; each sub-image rule does its own rounding. A caller that is
// not an instance counts as frame 0.
double InstanceImageIndex(KWObjectBase* self)
{
    CInstance* instance = AsInstance(self);
    return instance != nullptr ? double(instance->GetImageIndex()) : 0.0;
}

// Rule A: a sub-image within the maths epsilon of -1 is the instance's image_index, unrounded.
double SubimageA(KWObjectBase* self, const RValue* args, int32_t i)
{
    // With image_index 2.7, a sub-image of -1 gives 2.7, while -2 lies outside the epsilon and
    // goes on as -2 for the sprite to wrap.
    const double subimage = ArgReal(args, i);
    return std::fabs(subimage + 1.0) < MathEpsilon ? InstanceImageIndex(self) : subimage;
}

// Rule B: exactly -1 is the instance's image_index rounded down.
int32_t SubimageB(KWObjectBase* self, const RValue* args, int32_t i)
{
    // The argument becomes a whole number before the comparison, so the test against -1 needs no
    // epsilon. Other negatives such as -2 are returned as they are.
    const int32_t subimage = ArgInt32(args, i);
    if (subimage != -1) return subimage;
    // Rounding goes down, not towards zero: an image_index of 2.7 gives 2 and one of -0.5 gives
    // -1.
    return WholeFrame(std::floor(InstanceImageIndex(self)));
}

// Rule C: any negative sub-image is the instance's image_index truncated.
double SubimageC(CInstance* instance, double subimage)
{
    // Without an instance a negative sub-image goes through unchanged and is left to the sprite's
    // wrapping.
    if (subimage >= 0 || instance == nullptr) return subimage;
    // Truncation drops the fraction towards zero, so 3.9 gives 3 and -1.5 gives -1, where rule B
    // would give -2.
    return std::trunc(double(instance->GetImageIndex()));
}

// Shared by the builtin and DrawSelfDirect. The instance must not be null; both callers test that
// first.
void DrawSelf(CInstance* instance)
{
    CSprite* sprite = Sprite_GetByIndex(instance->spriteIndex);
    if (sprite == nullptr) {
        ScriptError("%s", MissingSprite);
        return;
    }
    // The drawing instance before is restored, so the rest of a draw event keeps it.
    const DrawingInstanceScope drawing(instance);
    // image_index goes in with its fraction, and the blend and alpha come from the instance, not
    // from the draw state.
    sprite->Draw(instance->GetImageIndex(), instance->x, instance->y, instance->imageXScale, instance->imageYScale,
        instance->imageAngle, instance->imageBlend, instance->imageAlpha);
}

void F_DrawSelf(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue*)
{
    // When self is no instance there is nothing to draw, and no error is reported.
    if (CInstance* instance = AsInstance(self)) DrawSelf(instance);
}

void F_DrawSprite(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = RenderableSprite(ArgInt32(args, 0));
    // The sprite is tested before the other arguments are read. No drawing instance is set for
    // this form, so SkeletonDrawInstance keeps whatever it held.
    if (sprite != nullptr) sprite->DrawSimple(SubimageA(self, args, 1), ArgFloat(args, 2), ArgFloat(args, 3));
}

void F_DrawSpriteExt(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = RenderableSprite(ArgInt32(args, 0));
    if (sprite == nullptr) return;
    // Set before the remaining arguments are read and put back when the function ends. If self is
    // no instance, the global is null for the length of this draw.
    const DrawingInstanceScope drawing(AsInstance(self));
    sprite->Draw(SubimageA(self, args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4), ArgFloat(args, 5),
        ArgFloat(args, 6), ArgUInt32(args, 7), ArgFloat(args, 8));
}

void F_DrawSpritePart(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = BitmapSprite(ArgInt32(args, 0), "draw_sprite_part");
    if (sprite == nullptr) return;
    // Arguments 2 to 5 are left, top, width and height within the sprite, 6 and 7 the position.
    // The plain form fills in scale 1, a white blend and the current draw alpha.
    sprite->DrawPart(SubimageB(self, args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4),
        ArgFloat(args, 5), ArgFloat(args, 6), ArgFloat(args, 7), 1, 1, White, GR_Draw_GetAlpha());
}

void F_DrawSpritePartExt(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = BitmapSprite(ArgInt32(args, 0), "draw_sprite_part_ext");
    if (sprite == nullptr) return;
    // The first eight arguments match draw_sprite_part; the scales (8 and 9), colour (10) and
    // alpha (11) replace its fixed values.
    sprite->DrawPart(SubimageB(self, args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4),
        ArgFloat(args, 5), ArgFloat(args, 6), ArgFloat(args, 7), ArgFloat(args, 8), ArgFloat(args, 9),
        ArgUInt32(args, 10), ArgFloat(args, 11));
}

void F_DrawSpriteGeneral(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = BitmapSprite(ArgInt32(args, 0), "draw_sprite_general");
    if (sprite == nullptr) return;
    // The four corner colours are gathered in argument order, 11 to 14, because DrawGeneral takes
    // them as one array; alpha follows as argument 15.
    const uint32_t colours[4] = {ArgUInt32(args, 11), ArgUInt32(args, 12), ArgUInt32(args, 13), ArgUInt32(args, 14)};
    sprite->DrawGeneral(SubimageB(self, args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4),
        ArgFloat(args, 5), ArgFloat(args, 6), ArgFloat(args, 7), ArgFloat(args, 8), ArgFloat(args, 9),
        ArgFloat(args, 10), colours, ArgFloat(args, 15));
}

void F_DrawSpritePos(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = BitmapSprite(ArgInt32(args, 0), "draw_sprite_pos");
    if (sprite == nullptr) return;
    float corners[8];
    // Arguments 2 to 9 fill the eight floats in order, so argument 5 lands in corners[3].
    for (int32_t i = 0; i < 8; ++i) corners[i] = ArgFloat(args, 2 + i);
    // The sub-image is taken as given: none of the sub-image rules applies, so -1 does not stand
    // for image_index here. The colour has all 32 bits set, unlike White.
    sprite->DrawPos(ArgInt32(args, 1), corners, 0xFFFFFFFFu, ArgFloat(args, 10));
}

void F_DrawSpriteStretched(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = StretchableSprite(ArgInt32(args, 0), "draw_sprite_stretched");
    if (sprite == nullptr) return;
    // Position and size come from arguments 2 to 5; blend and alpha are filled in as for
    // draw_sprite_part.
    sprite->DrawStretched(SubimageB(self, args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4),
        ArgFloat(args, 5), White, GR_Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = StretchableSprite(ArgInt32(args, 0), "draw_sprite_stretched_ext");
    if (sprite == nullptr) return;
    // The same call as the plain form, with colour and alpha taken from arguments 6 and 7.
    sprite->DrawStretched(SubimageB(self, args, 1), ArgFloat(args, 2), ArgFloat(args, 3), ArgFloat(args, 4),
        ArgFloat(args, 5), ArgUInt32(args, 6), ArgFloat(args, 7));
}

// Common body of the two tiled builtins, which differ just in where scale, colour and alpha come
// from.
void DrawTiled(KWObjectBase* self, RValue* args, const char* builtin, float xScale, float yScale, uint32_t colour,
    float alpha)
{
    const CRoom* room = CurrentRoom;
    // The room's size is needed for the call below. Without a current room the function ends
    // before the sprite is looked up, so a missing sprite is not reported then.
    if (room == nullptr) return;
    CSprite* sprite = StretchableSprite(ArgInt32(args, 0), builtin);
    if (sprite == nullptr) return;
    sprite->DrawTiled(SubimageB(self, args, 1), ArgFloat(args, 2), ArgFloat(args, 3), xScale, yScale, true, true, 0, 0,
        float(room->width), float(room->height), colour, alpha);
}

void F_DrawSpriteTiled(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    // The draw alpha is read at the call, so a change made earlier in the same event counts.
    DrawTiled(self, args, "draw_sprite_tiled", 1, 1, White, GR_Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    // These arguments are converted before DrawTiled runs, and so even when there is no current
    // room.
    DrawTiled(self, args, "draw_sprite_tiled_ext", ArgFloat(args, 4), ArgFloat(args, 5), ArgUInt32(args, 6),
        ArgFloat(args, 7));
}

// The direct entries name a sprite without an existence test of their own.
CSprite* DirectSprite(int32_t index)
{
    // A failed lookup is the single test here, and its message matches the second one of
    // RenderableSprite.
    CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) ScriptError("Unable to render sprite %d\n", index);
    return sprite;
}

}  // namespace

// The number in each call is the argument count, one more than the highest index its function
// reads: draw_sprite_general reads up to args[15] and registers 16. Change both together.
void SpriteDrawBuiltins_Register()
{
    Builtin_Register("draw_self", F_DrawSelf, 0);
    Builtin_Register("draw_sprite", F_DrawSprite, 4);
    Builtin_Register("draw_sprite_ext", F_DrawSpriteExt, 9);
    Builtin_Register("draw_sprite_part", F_DrawSpritePart, 8);
    Builtin_Register("draw_sprite_part_ext", F_DrawSpritePartExt, 12);
    Builtin_Register("draw_sprite_general", F_DrawSpriteGeneral, 16);
    Builtin_Register("draw_sprite_pos", F_DrawSpritePos, 11);
    Builtin_Register("draw_sprite_stretched", F_DrawSpriteStretched, 6);
    Builtin_Register("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8);
    Builtin_Register("draw_sprite_tiled", F_DrawSpriteTiled, 4);
    Builtin_Register("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8);
}

void DrawSelfDirect(CInstance* instance)
{
    // Compiled code may pass null, which draws nothing; DrawSelf itself relies on this test.
    if (instance != nullptr) DrawSelf(instance);
}

void DrawSpriteDirect(CInstance* instance, int32_t sprite, double subimage, float x, float y)
{
    // Rule C applies to the direct entries, so -2 also means image_index here, while draw_sprite
    // hands -2 to the sprite.
    if (CSprite* record = DirectSprite(sprite)) record->DrawSimple(SubimageC(instance, subimage), x, y);
}

void DrawSpriteExtDirect(CInstance* instance, int32_t sprite, double subimage, float x, float y, float xScale,
    float yScale, float angle, int32_t colour, float alpha)
{
    CSprite* record = DirectSprite(sprite);
    if (record == nullptr) return;
    const DrawingInstanceScope drawing(instance);
    // The colour arrives signed; the mask drops its top byte, so -1 becomes 0xFFFFFF.
    record->Draw(SubimageC(instance, subimage), x, y, xScale, yScale, angle, uint32_t(colour) & White, alpha);
}

void DrawSpritePartDirect(CInstance* instance, int32_t sprite, double subimage, float left, float top, float width,
    float height, float x, float y)
{
    CSprite* record = DirectSprite(sprite);
    if (record == nullptr) return;
    // DrawPart gets a whole frame here, so the double is cut first: 2.7 gives 2, and an infinite
    // or NaN sub-image gives 0.
    record->DrawPart(WholeFrame(SubimageC(instance, subimage)), left, top, width, height, x, y, 1, 1, White,
        GR_Draw_GetAlpha());
}
