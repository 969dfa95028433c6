// motion_set and motion_add, the moves towards a point, onto a grid, around the room and to a free
// random place, the contact, outside and bounce moves, move_and_collide, the place tests and the
// distances to a point and to other instances.
#include "shell/game_builtins/game_builtin_support.h"

#include "core/arrays/array_results.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/runtime/random.h"
#include "core/text/number_truncation.h"
#include "core/values/value_compare.h"
#include "rooms/rooms/room.h"
#include "shell/objects/instance_queries.h"

#include <algorithm>
#include <cmath>

namespace {

// Handlers read script arguments by position, act on self and write any answer into result. The
// contact, outside, bounce and snap moves hand their work to shared Command_ functions, while
// wrapping, random placing, move_and_collide and the distances are worked out here. In
// move_and_collide, control passes from the argument reader to straight steps, and to sideways
// slides when a step is blocked, with the instances met gathered in the result array. Code that
// measures by bounding box refreshes the box before reading it. Nothing is kept here between
// calls; the room size comes from CurrentRoom.
void F_MotionSet(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CInstance* instance = AsInstance(self);
    if (instance == nullptr) return;
    instance->SetDirection(ArgFloat(args, 0));
    instance->SetSpeed(ArgFloat(args, 1));
}

void F_MotionAdd(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    if (CInstance* instance = AsInstance(self)) instance->AddMotion(ArgFloat(args, 0), ArgFloat(args, 1));
}

void F_MoveTowardsPoint(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    Command_MoveTowardsPoint(self, ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2));
}

void F_MoveSnap(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    Command_MoveSnap(self, ArgFloat(args, 0), ArgFloat(args, 1));
}

// Tested on the position, not the box: leaving one side enters at the other.
float Wrapped(float position, float size, float margin)
{
    // With a size of 640 and a margin of 10, -11 becomes 649 and 651 becomes -9. One call shifts
    // by at most one span of size plus both margins, so a position many rooms away takes several
    // calls to come back.
    if (position < -margin) position = position + size + 2 * margin;
    if (position > size + margin) position = position - size - 2 * margin;
    return position;
}

void F_MoveWrap(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CInstance* instance = AsInstance(self);
    const bool horizontal = ArgBool(args, 0);
    const bool vertical = ArgBool(args, 1);
    const float margin = ArgFloat(args, 2);
    if (instance == nullptr || CurrentRoom == nullptr) return;
    // An axis whose flag is off is passed back unchanged, so SetPosition can take both coordinates
    // at once.
    const float x = horizontal ? Wrapped(instance->x, float(CurrentRoom->width), margin) : instance->x;
    const float y = vertical ? Wrapped(instance->y, float(CurrentRoom->height), margin) : instance->y;
    instance->SetPosition(x, y);
}

// The start and length of one axis's random range, both within int32 whatever the positions.
struct RandomRange {
    int32_t start;
    int32_t length;  // 0 or less: the axis keeps its start
};

// Both ends are rounded and clamped first. The length is then taken in double and clamped again,
// because the difference of two int32 values can exceed int32.
RandomRange RangeBetween(double first, double last)
{
    const int32_t start = ClampToInt32(std::nearbyint(first));
    const int32_t end = ClampToInt32(std::nearbyint(last));
    return {start, ClampToInt32(double(end) - double(start))};
}

// Every try draws its number, even for an empty range, so a seeded game's sequence never shifts.
double DrawIn(const RandomRange& range, int32_t snap)
{
    const int32_t drawn = Random_IntBelow(range.length > 0 ? range.length : 0);
    double position = double(range.start) + (range.length > 0 ? drawn : 0);
    // Snaps downwards, also for negative positions: with a snap of 16, 53 becomes 48 and -5
    // becomes -16. A snap of 0 or less leaves the position as drawn.
    if (snap > 0) position = snap * std::floor(position / snap);
    return position;
}

void F_MoveRandom(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    CInstance* instance = AsInstance(self);
    const int32_t hsnap = ArgInt32(args, 0);
    const int32_t vsnap = ArgInt32(args, 1);
    if (instance == nullptr || CurrentRoom == nullptr) return;
    const double width = CurrentRoom->width, height = CurrentRoom->height;
    RandomRange xs = RangeBetween(0, width), ys = RangeBetween(0, height);
    if (instance->MaskSprite() != nullptr) {
        RefreshBox(instance);
        const SpriteBox box = instance->Box();
        // Moves the range from the box to the instance's own position, so that the box stays
        // inside the room. With x at 100, a box from 90 to 120 and a room 640 wide, x may run from
        // 10 to 620, which puts the box at 0 to 30 or at 610 to 640.
        xs = RangeBetween(instance->x - box.left, width + instance->x - box.right);
        ys = RangeBetween(instance->y - box.top, height + instance->y - box.bottom);
    }
    // Gives up after 100 tries and leaves the instance where it was. Each try draws x before y;
    // swapping the two would change where a seeded game places things.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const float x = float(DrawIn(xs, hsnap));
        const float y = float(DrawIn(ys, vsnap));
        if (Command_PlaceFree(instance, x, y)) {
            instance->SetPosition(x, y);
            return;
        }
    }
}

// The solid and all variants of the contact, outside and bounce moves differ only in the last flag
// they pass on: false for solid, true for all.
void F_MoveContactSolid(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    Command_MoveContact(self, ArgFloat(args, 0), ArgFloat(args, 1), false);
}

void F_MoveContactAll(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    Command_MoveContact(self, ArgFloat(args, 0), ArgFloat(args, 1), true);
}

void F_MoveOutsideSolid(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    Command_MoveOutside(self, ArgFloat(args, 0), ArgFloat(args, 1), false);
}

void F_MoveOutsideAll(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    Command_MoveOutside(self, ArgFloat(args, 0), ArgFloat(args, 1), true);
}

void F_MoveBounceSolid(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    Command_MoveBounce(self, ArgBool(args, 0), false);
}

void F_MoveBounceAll(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    Command_MoveBounce(self, ArgBool(args, 0), true);
}

// The slide loop makes up to iterations squared place tests.
constexpr int32_t MaxCollideIterations = 1000;
constexpr float HalfRoot2 = 0.70710677f;

// An argument that is absent or undefined counts as not given, so a script can skip one and still
// pass a later one. The index is tested first, which keeps args from being read past its end.
bool Given(int argc, const RValue* args, int i) { return i < argc && RValueKind(&args[i]) != ValueKind_Undefined; }

// What stays fixed during one move_and_collide call. The position limits are measured from x0 and
// y0, where the call began, not from the current position, and result must already hold an array
// before Remember runs.
struct CollideMove {
    CInstance* self;
    int32_t target;
    RValue* result;
    float x0, y0, maxX, maxY;

    // A limit of 0 or less means no limit, so the default of -1 leaves the axis free. With x0 at
    // 100 and maxX at 8, a try at 112 is tested and made at 108.
    float ClampX(float x) const { return maxX > 0 ? std::clamp(x, x0 - maxX, x0 + maxX) : x; }
    float ClampY(float y) const { return maxY > 0 ? std::clamp(y, y0 - maxY, y0 + maxY) : y; }

    void Remember(const CInstance* met) const
    {
        const RValue reference = RValue_InstanceRef(met->id);
        const RefDynamicArrayOfRValue* array = result->array;
        // An instance that blocks several tries is listed once, in the order of first meeting.
        for (int32_t i = 0; i < array->length; ++i) {
            if (RValueKind(&array->elements[i]) == ValueKind_Ref && array->elements[i].i64 == reference.i64) return;
        }
        ArrayAppend(result, &reference);
    }

    // Moves there when nothing of the target is met, else remembers what was met.
    bool TryMove(float x, float y) const
    {
        x = ClampX(x);
        y = ClampY(y);
        if (CInstance* met = Command_InstancePlace(self, x, y, target, nullptr)) {
            Remember(met);
            return false;
        }
        self->SetPosition(x, y);
        return true;
    }
};

struct CollideArguments {
    float dx, dy;
    int32_t target;
    int32_t iterations = 4;
    float xoff = 0, yoff = 0;
    float maxX = -1, maxY = -1;

    // Checked before any arithmetic, since an infinite or NaN value would spread into the
    // positions handed to SetPosition.
    bool Finite() const
    {
        for (float value : {dx, dy, xoff, yoff, maxX, maxY}) {
            if (!std::isfinite(value)) return false;
        }
        return true;
    }
};

CollideArguments ReadCollideArguments(int argc, RValue* args)
{
    CollideArguments read{.dx = ArgFloat(args, 0), .dy = ArgFloat(args, 1), .target = ArgInt32(args, 2)};
    // Only the upper end is capped. With a count of 0 or less the pass loop never runs, so the
    // instance stays put and the script gets an empty array.
    if (argc > 3 && Given(argc, args, 3)) read.iterations = std::min(ArgInt32(args, 3), MaxCollideIterations);
    // The offsets are read only when both positions are present, and the limits below likewise; a
    // lone fifth or seventh argument is ignored.
    if (argc >= 6) {
        if (Given(argc, args, 4)) read.xoff = ArgFloat(args, 4);
        if (Given(argc, args, 5)) read.yoff = ArgFloat(args, 5);
    }
    if (argc >= 8) {
        if (Given(argc, args, 6)) read.maxX = ArgFloat(args, 6);
        if (Given(argc, args, 7)) read.maxY = ArgFloat(args, 7);
    }
    return read;
}

// One blocked step: the slides to either side (or along the given direction) at growing angles,
// up to the budget. False when none is free.
bool Slide(const CollideMove& move, const CollideArguments& a, float ux, float uy, float s, int32_t budget,
           float& remaining)
{
    // Without offsets the slide tries both perpendiculars of the movement. The same test keeps the
    // zero length from being used as a divisor below.
    const bool twoSided = a.xoff == 0 && a.yoff == 0;
    const float length = std::sqrt(a.xoff * a.xoff + a.yoff * a.yoff);
    const float sx = twoSided ? 0 : a.xoff / length, sy = twoSided ? 0 : a.yoff / length;
    for (int32_t j = 1; j < budget; ++j) {
        // HalfRoot2 makes the first slide, at 45 degrees, exactly s long. Moving right with s = 4,
        // j = 1 tries (+2.83, -2.83) and then (+2.83, +2.83); j = 2 tries (+2.83, -5.66), which is
        // steeper and longer. The second side is tested only if the first is blocked.
        const float x = move.self->x, y = move.self->y, reach = HalfRoot2 * s;
        const bool moved = twoSided ? move.TryMove(x + reach * (ux + j * uy), y + reach * (uy - j * ux)) ||
                                          move.TryMove(x + reach * (ux - j * uy), y + reach * (uy + j * ux))
                                    : move.TryMove(x + reach * (ux + j * sx), y + reach * (uy + j * sy));
        if (moved) {
            // Steeper slides use up more of the movement: with s = 2.5, a slide at j = 3 takes 7.5
            // off what remains.
            remaining -= j * s;
            return true;
        }
    }
    return false;
}

void F_MoveAndCollide(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    CInstance* instance = AsInstance(self);
    if (instance == nullptr) return ScriptError("Error:: move_and_collide::current self is not an instance");
    // Created before the early returns below, so a call from an instance gets an array even when
    // nothing moves.
    CreateArray(&result, 0);
    const CollideArguments a = ReadCollideArguments(argc, args);
    const int32_t target = ResolveSelfOrOther(a.target, self, other);
    if (!a.Finite() || target == Target_Noone) return;
    // An instance that already overlaps the target is not moved, and the overlap is not reported
    // in the array.
    if (Command_InstancePlace(instance, instance->x, instance->y, target, nullptr) != nullptr) return;
    if (std::fabs(a.dx) < MathEpsilon && std::fabs(a.dy) < MathEpsilon) return;

    const CollideMove move{instance, target, &result, instance->x, instance->y, a.maxX, a.maxY};
    const float length = std::sqrt(a.dx * a.dx + a.dy * a.dy);
    const float ux = a.dx / length, uy = a.dy / length;
    const float step = length / float(a.iterations);
    float remaining = length;
    int32_t budget = a.iterations + 1;
    for (int32_t pass = 0; pass < a.iterations; ++pass) {
        float s = step;
        // Slides can leave less than a full step, or nothing. The last step is shortened to what
        // is left, and the move ends once that is 0 or below.
        if (s > remaining) {
            if (remaining <= 0) return;
            s = remaining;
        }
        if (move.TryMove(instance->x + s * ux, instance->y + s * uy)) {
            remaining -= s;
        } else if (budget < 2 || !Slide(move, a, ux, uy, s, budget, remaining)) {
            return;
        }
        // Shrinks on free and blocked passes alike, so later passes try fewer angles. With 4
        // iterations the passes may try up to 4, 3, 2 and 1 values of j.
        --budget;
    }
}

void F_PlaceFree(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Command_PlaceFree(self, ArgFloat(args, 0), ArgFloat(args, 1)) ? 1 : 0);
}

void F_PlaceEmpty(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    // Without a third argument the test covers all instances.
    const int32_t target = argc == 3 ? ResolveSelfOrOther(ArgInt32(args, 2), self, other) : Target_All;
    result = RValue_Real(Command_PlaceEmpty(self, ArgFloat(args, 0), ArgFloat(args, 1), target) ? 1 : 0);
}

void F_PlaceMeeting(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    const float x = ArgFloat(args, 0), y = ArgFloat(args, 1);
    const int32_t target = ResolveSelfOrOther(ArgInt32(args, 2), self, other);
    // A target of noone answers 0 without a place test.
    result = RValue_Real(target != Target_Noone && Command_PlaceMeeting(self, target, x, y) ? 1 : 0);
}

// The quotient is rounded in double, so a tiny snap cannot overflow an integer.
bool OffGrid(double position, double snap)
{
    // Positions within 0.001 of a grid line count as on it: with a snap of 32, 63.9995 passes as
    // 64. A snap of 0 or less puts no demand on that axis.
    return snap > 0 && std::fabs(position - std::nearbyint(position / snap) * snap) >= 0.001;
}

void F_PlaceSnapped(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const double hsnap = ArgReal(args, 0), vsnap = ArgReal(args, 1);
    CInstance* instance = AsInstance(self);
    if (instance == nullptr) return;
    result = RValue_Real(OffGrid(instance->x, hsnap) || OffGrid(instance->y, vsnap) ? 0 : 1);
}

// The gap from a coordinate to a range, 0 inside it.
double GapTo(double position, double low, double high)
{
    return position < low ? position - low : position > high ? position - high : 0;
}

void F_DistanceToPoint(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const double x = ArgReal(args, 0), y = ArgReal(args, 1);
    CInstance* instance = AsInstance(self);
    if (instance == nullptr) return;
    RefreshBox(instance);
    const SpriteBox box = instance->Box();
    // The gaps may be negative, but squaring drops the sign. For a box from 10 to 20 on both axes,
    // the point (23, 6) gives 3 and -4, so a distance of 5.
    const double gx = GapTo(x, box.left, box.right), gy = GapTo(y, box.top, box.bottom);
    result = RValue_Real(std::sqrt(gx * gx + gy * gy));
}

// The empty space between two ranges on one axis: 0 to 10 and 14 to 20 give 4, in either order.
// Ranges that touch or overlap give 0.
float BoxGap(float lowA, float highA, float lowB, float highB)
{
    if (highA < lowB) return lowB - highA;
    if (highB < lowA) return lowA - highB;
    return 0;
}

void F_DistanceToObject(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    const int32_t target = ArgInt32(args, 0);
    CInstance* instance = AsInstance(self);
    if (instance == nullptr) return;
    RefreshBox(instance);
    const SpriteBox own = instance->Box();
    // Also the answer when no other live instance matches, and the largest distance ever returned.
    float nearest = 1000000.0f;
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, false);
    for (KWObjectBase* found; (found = InstanceIterator::Next(it)) != nullptr; InstanceIterator::Advance(it)) {
        CInstance* candidate = AsInstance(found);
        // The instance itself is skipped, as its own box would always give 0. Advance sits in the
        // loop header, so continue still moves the iterator on.
        if (candidate == nullptr || candidate == instance || !IsLive(candidate)) continue;
        RefreshBox(candidate);
        const SpriteBox box = candidate->Box();
        const float gx = BoxGap(own.left, own.right, box.left, box.right);
        const float gy = BoxGap(own.top, own.bottom, box.top, box.bottom);
        nearest = std::min(nearest, std::sqrt(gx * gx + gy * gy));
    }
    result = RValue_Real(nearest);
}

}  // namespace

// Binds the script names to the handlers. These sit in an unnamed namespace, so other files cannot
// name them and reach them through this table.
void MotionBuiltins_Register()
{
    Builtin_Register("motion_set", F_MotionSet, 2);
    Builtin_Register("motion_add", F_MotionAdd, 2);
    Builtin_Register("move_towards_point", F_MoveTowardsPoint, 3);
    Builtin_Register("move_snap", F_MoveSnap, 2);
    Builtin_Register("move_wrap", F_MoveWrap, 3);
    Builtin_Register("move_random", F_MoveRandom, 2);
    Builtin_Register("move_contact_solid", F_MoveContactSolid, 2);
    Builtin_Register("move_contact_all", F_MoveContactAll, 2);
    Builtin_Register("move_outside_solid", F_MoveOutsideSolid, 2);
    Builtin_Register("move_outside_all", F_MoveOutsideAll, 2);
    Builtin_Register("move_bounce_solid", F_MoveBounceSolid, 1);
    Builtin_Register("move_bounce_all", F_MoveBounceAll, 1);
    Builtin_Register("move_and_collide", F_MoveAndCollide, 5);
    Builtin_Register("place_free", F_PlaceFree, 2);
    Builtin_Register("place_empty", F_PlaceEmpty, 2);
    Builtin_Register("place_meeting", F_PlaceMeeting, 3);
    Builtin_Register("place_snapped", F_PlaceSnapped, 2);
    Builtin_Register("distance_to_point", F_DistanceToPoint, 2);
    Builtin_Register("distance_to_object", F_DistanceToObject, 1);
}
