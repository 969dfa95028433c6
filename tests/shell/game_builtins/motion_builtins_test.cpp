// The movement builtins called through the builtin table on a room of solid walls and movers: the
// contact, outside and bounce moves at their edges, move_and_collide's slides, limits and result,
// the snaps, wraps and random places, the place tests and the distances.
#include "game_builtin_test_support.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/runtime/random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Places movers and walls, calls one movement builtin at a time and compares the position, speed
// or array that results with values worked out by hand. Most numbers follow from the 16 x 16
// boxes: a mover going right stops where its x is the wall's left edge minus 16, and boxes that
// merely touch do not collide. Y grows downward and direction 90 points up. Random places are
// checked by seeding the generator, drawing the same numbers in the test and seeding it again
// before the call.
constexpr float Root2Half = 0.70710677f;

// The ids of the references an array result holds.
std::vector<int32_t> ReferencedIds(const RValue& result)
{
    std::vector<int32_t> ids;
    // A result that is no array gives an empty list, just as an empty array does. Tests that care
    // about the difference check the kind themselves.
    if (RValueKind(&result) != ValueKind_Array) return ids;
    for (int32_t i = 0; i < result.array->length; ++i) {
        const RValue& element = result.array->elements[i];
        // An element that is not a reference shows up as -1, so it cannot match the id of a wall.
        ids.push_back(RValueKind(&element) == ValueKind_Ref ? element.i32 : -1);
    }
    return ids;
}

}  // namespace

class MotionBuiltins : public GameBuiltinTest {
protected:
    // A wall 16 wide and 320 high with its left edge at x.
    CInstance* TallWall(float x)
    {
        CInstance* wall = At(Wall, x, -160);
        // The 16 pixel mask scaled by 20 is 320 high and spans y -160 to 160. A mover near y 0 can
        // slide a good way up or down without getting round an end.
        wall->SetImageYScale(20);
        return wall;
    }
};

TEST_F(MotionBuiltins, ContactAndOutsideMoves)
{
    TallWall(200);
    CInstance* self = At(Mover, 0, 0);
    // Direction 0 is to the right, and a distance of 0 stands for the default of 1000 pixels. The
    // wall's left edge at 200 less the mover's 16 gives 184.
    Call("move_contact_solid", self, {R(0), R(0)});
    EXPECT_FLOAT_EQ(self->x, 184) << "stops just before the wall";

    Call("move_contact_solid", self, {R(0), R(50)});
    EXPECT_FLOAT_EQ(self->x, 184) << "already in contact: no move";

    // At y 400 it is well below the wall, which ends at 160.
    CInstance* open = At(Mover, 0, 400);
    Call("move_contact_solid", open, {R(0), R(0)});
    EXPECT_FLOAT_EQ(open->x, 1000) << "at most 1000 pixels in open space";

    Call("move_outside_all", open, {R(90), R(0)});
    EXPECT_FLOAT_EQ(open->y, 400) << "already free: no move";

    CInstance* inside = At(Mover, 204, 0);
    // The mover's box, 204 to 220, overlaps the wall's 200 to 216. Going left, x 185 still
    // overlaps by one pixel and x 184 only touches, which counts as free.
    Call("move_outside_solid", inside, {R(180), R(0)});
    EXPECT_FLOAT_EQ(inside->x, 184) << "one unit at a time until free";
}

TEST_F(MotionBuiltins, BounceWithOnlyTheDiagonalBlockedReversesBothSpeeds)
{
    At(Wall, 120, 120);
    CInstance* self = At(Mover, 100, 100);
    self->SetHSpeed(16);
    self->SetVSpeed(16);
    // Moving 16 right alone puts the box at x 116 to 132 but leaves y at 100 to 116, clear of the
    // wall that starts at 120. Moving down alone is clear in the same way. Only both together
    // overlap, so neither axis can be singled out and both speeds are reversed.
    Call("move_bounce_solid", self, {R(0)});
    EXPECT_FLOAT_EQ(self->hSpeed, -16);
    EXPECT_FLOAT_EQ(self->vSpeed, -16);
}

TEST_F(MotionBuiltins, AdvancedBounceAtSpeedZeroInTheOpenKeepsTheDirection)
{
    CInstance* self = At(Mover, 100, 100);
    // At speed 0 both speed components are 0 and hold no angle. The direction survives only if the
    // bounce does not work it out again from them.
    self->SetDirection(37);
    Call("move_bounce_all", self, {R(1)});
    EXPECT_FLOAT_EQ(self->direction, 37);
    EXPECT_FLOAT_EQ(self->speed, 0);
}

TEST_F(MotionBuiltins, MoveAndCollideStandingStillGivesAnEmptyArray)
{
    CInstance* self = At(Mover, 10, 10);
    const RValue result = Call("move_and_collide", self, {R(0), R(0), R(Wall)});
    ASSERT_EQ(RValueKind(&result), ValueKind_Array);
    EXPECT_EQ(result.array->length, 0);
    EXPECT_FLOAT_EQ(self->x, 10);
}

TEST_F(MotionBuiltins, MoveAndCollideSlidesAlongAWallAt45Degrees)
{
    CInstance* wall = TallWall(32);
    CInstance* self = At(Mover, 0, 0);
    // With a single iteration the step is the full 20 pixels. Straight ahead the box would reach
    // 36, past the wall at 32. Turned by 45 degrees the step covers 14.14 each way, so the right
    // edge ends at 30.14 and the place is free.
    const RValue result = Call("move_and_collide", self, {R(20), R(0), R(Wall), R(1)});
    EXPECT_FLOAT_EQ(self->x, Root2Half * 20);
    EXPECT_FLOAT_EQ(self->y, -Root2Half * 20) << "the first side tried is up";
    EXPECT_EQ(ReferencedIds(result), std::vector<int32_t>{wall->id});

    CInstance* again = At(Mover, 0, 10);
    const RValue many = Call("move_and_collide", again, {R(100), R(0), R(Wall), R(8)});
    EXPECT_EQ(ReferencedIds(many), std::vector<int32_t>{wall->id}) << "the wall once, however often it was met";
    // An x of 16 puts the box's right edge on the wall at 32, so a larger x at this height would
    // mean it had passed into the wall.
    EXPECT_LE(again->x, 16) << "every slide ends inside the wall's height";
}

TEST_F(MotionBuiltins, MoveAndCollideLimitsOffsetsAndBadArguments)
{
    TallWall(32);
    CInstance* self = At(Mover, 0, 0);
    // The fifth and sixth arguments give the side to slide to, here (0, 1), which is down. The
    // step is the one that went up in the test before.
    Call("move_and_collide", self, {R(20), R(0), R(Wall), R(1), R(0), R(1)});
    EXPECT_FLOAT_EQ(self->y, Root2Half * 20) << "the given direction slides down";

    CInstance* limited = At(Mover, 0, 400);
    // Undefined leaves the slide direction at its default. The last two arguments limit the
    // movement per axis: 10 cuts the 100 across, and -1 sets no limit, so the full 50 down is
    // made.
    Call("move_and_collide", limited, {R(100), R(50), R(Wall), R(4), Undefined(), Undefined(), R(10), R(-1)});
    EXPECT_FLOAT_EQ(limited->x, 10);
    EXPECT_FLOAT_EQ(limited->y, 450);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad component cancels the whole move: the valid 10 across is not made either.
    for (const RValue& bad : {R(nan), R(INFINITY)}) {
        CInstance* still = At(Mover, 300, 300);
        const RValue result = Call("move_and_collide", still, {R(10), bad, R(Wall)});
        EXPECT_EQ(ReferencedIds(result).size(), 0u);
        EXPECT_FLOAT_EQ(still->x, 300);
        EXPECT_FLOAT_EQ(still->y, 300);
    }

    CInstance* far = At(Mover, 100, 300);
    // The 100 pixels are then covered in steps of 0.1, whose rounding errors add up in float. That
    // is why the check allows a tolerance.
    Call("move_and_collide", far, {R(100), R(0), R(Wall), R(2147483647.0)});
    EXPECT_NEAR(far->x, 200, 0.01) << "the most iterations count as 1000";
}

TEST_F(MotionBuiltins, SnapRoundsHalfwayToEvenAndWrapEntersAtTheOtherSide)
{
    struct Case {
        float x, y, snappedX, snappedY;
    };
    // 24 / 16 is 1.5 and rounds to 2, giving 32. 8 / 16 is 0.5 and rounds to 0. 40 / 16 is 2.5 and
    // also rounds to 2, giving 32. 23 / 16 is about 1.44 and rounds to 1, giving 16.
    for (const Case& c : {Case{24, 8, 32, 0}, Case{8, 8, 0, 0}, Case{40, 23, 32, 16}}) {
        CInstance* self = At(Bare, c.x, c.y);
        Call("move_snap", self, {R(16), R(16)});
        EXPECT_FLOAT_EQ(self->x, c.snappedX) << c.x;
        EXPECT_FLOAT_EQ(self->y, c.snappedY) << c.y;
    }
    CInstance* tiny = At(Bare, 1e30f, 3);
    // The quotient is 1e60, which overflows a float to infinity but fits in a double.
    Call("move_snap", tiny, {R(1e-30), R(0)});
    EXPECT_TRUE(std::isfinite(tiny->x)) << "a tiny snap's quotient is rounded in double";

    // The room is 640 wide and the margin 0: -1 becomes 639, 641 becomes 1, and a position inside
    // stays as it is.
    for (const auto& [from, to] : {std::pair{-1.0f, 639.0f}, std::pair{641.0f, 1.0f}, std::pair{320.0f, 320.0f}}) {
        CInstance* self = At(Bare, from, 5);
        Call("move_wrap", self, {R(1), R(0), R(0)});
        EXPECT_FLOAT_EQ(self->x, to) << from;
    }
}

TEST_F(MotionBuiltins, MoveRandomDrawsTwoNumbersPerTryXFirst)
{
    CInstance* self = At(Mover, 0, 0);
    const SpriteBox box = self->Box();
    Random_SetSeed(1234);
    // The range runs over the places that keep the box in the room: for a box of 0 to 16 that is
    // 624 across and 464 down. It starts at 0 here, so the draw itself is the coordinate. The
    // mover is alone in the room, so the first try is free and no further draws follow.
    const int32_t x = Random_IntBelow(int32_t(std::nearbyint(640 + 0 - box.right) - std::nearbyint(0 - box.left)));
    const int32_t y = Random_IntBelow(int32_t(std::nearbyint(480 + 0 - box.bottom) - std::nearbyint(0 - box.top)));
    Random_SetSeed(1234);
    Call("move_random", self, {R(0), R(0)});
    EXPECT_FLOAT_EQ(self->x, x);
    EXPECT_FLOAT_EQ(self->y, y);
    EXPECT_LE(self->Box().right, 640);
    EXPECT_LE(self->Box().bottom, 480);
}

TEST_F(MotionBuiltins, MoveRandomWithAnEmptyRangeKeepsItsStartAndStillDraws)
{
    room.width = 10;  // narrower than the box: the horizontal range is empty
    CInstance* self = At(Mover, 3, 0);
    Random_SetSeed(99);
    // These two calls stand in for the horizontal and vertical draw of one try. Their bounds
    // differ from the real ones, so the comparison holds only if the number of draws does not
    // depend on the bound.
    Random_IntBelow(0);
    Random_IntBelow(100);
    const uint32_t third = Random_Next32();
    Random_SetSeed(99);
    Call("move_random", self, {R(0), R(0)});
    // The mover began at x 3 and ends at 0, so an empty range does not leave it where it was.
    EXPECT_FLOAT_EQ(self->x, 0) << "the range's start";
    EXPECT_EQ(Random_Next32(), third) << "two draws for the one try";
}

TEST_F(MotionBuiltins, PlaceTests)
{
    CInstance* self = At(Mover, 0, 0);
    CInstance* other = At(Mover, 100, 0);
    EXPECT_EQ(Number("place_empty", self, {R(100), R(0)}), 0) << "two arguments: every instance";
    EXPECT_EQ(Number("place_empty", self, {R(100), R(0), R(Wall)}), 1) << "three: only the target";
    EXPECT_EQ(Number("place_free", self, {R(100), R(0)}), 1) << "the mover is not solid";
    EXPECT_EQ(Number("place_meeting", self, {R(100), R(0), R(other->id)}), 1);
    // Another mover stands at that place, yet Target_Noone matches nothing.
    EXPECT_EQ(Number("place_meeting", self, {R(100), R(0), R(Target_Noone)}), 0);
    EXPECT_EQ(Number("place_meeting", self, {R(0), R(0), R(Target_Self)}), 0) << "never meets itself";
    EXPECT_EQ(Number("place_snapped", self, {R(16), R(16)}), 1);
    self->SetPosition(8, 0);
    EXPECT_EQ(Number("place_snapped", self, {R(16), R(16)}), 0);

    ErrorsShown shown;
    // Without an instance as self the builtin reports an error and still answers 1, free.
    const std::string printed = ErrorsOf([&] { EXPECT_EQ(Number("place_free", nullptr, {R(0), R(0)}), 1); });
    EXPECT_TRUE(Mentions(printed, "current self is not an instance"));
}

TEST_F(MotionBuiltins, Distances)
{
    CInstance* self = At(Mover, 0, 0);
    // With nothing to measure to, the result is this large number rather than an error or a
    // negative value.
    EXPECT_EQ(Number("distance_to_object", self, {R(Target_All)}), 1000000) << "alone in the room";
    EXPECT_EQ(Number("distance_to_point", self, {R(5), R(5)}), 0) << "inside the box";
    const SpriteBox box = self->Box();
    // Measured from the box's corner: 3 across and 4 down make 5.
    EXPECT_DOUBLE_EQ(Number("distance_to_point", self, {R(box.right + 3), R(box.bottom + 4)}), 5);

    At(Mover, box.right + 6, box.bottom + 8);  // a gap of 6 across and 8 down
    CInstance* far = At(Mover, 500, 0);
    // The gaps of 6 and 8 make 10. The mover at x 500 is farther away and must not be the one
    // chosen.
    EXPECT_FLOAT_EQ(float(Number("distance_to_object", self, {R(Mover)})), 10);
    far->Deactivate();
    EXPECT_FLOAT_EQ(float(Number("distance_to_object", self, {R(far->id)})), 1000000) << "a deactivated one counts not";
}

// A script's huge distance must not freeze the game: the contact and outside moves walk no further
// than the 640 x 480 room can hold (and never less than the default 1000 steps), and a negative
// distance takes the default.
TEST_F(MotionBuiltins, AHugeDistanceGoesNoFurtherThanTheRoomHolds)
{
    // The room's diagonal is 800 and the box's about 22.6, so with the 2 added the reach is about
    // 824.6. The default of 1000 is larger and becomes the bound here.
    const double roomReach = std::max(1000.0, std::hypot(640.0, 480.0) + std::hypot(16.0, 16.0) + 2);
    struct Case {
        const char* name;
        double distance;
        double furthest;
    };
    const Case cases[] = {
        {"move_contact_solid", 2147483647.0, roomReach}, {"move_contact_all", 2147483647.0, roomReach},
        {"move_contact_solid", 1e30, roomReach},         {"move_contact_all", -2147483648.0, 1000},
        {"move_contact_solid", -1e30, 1000},             {"move_contact_all", 1200, 1200},
    };
    for (const Case& call : cases) {
        CInstance* self = At(Mover, 100, 100);
        // Movers from earlier rounds stay in the room where they stopped, and move_contact_all can
        // end at one of them. The bound is therefore checked as an upper limit, not as an exact
        // distance.
        Call(call.name, self, {R(0), R(call.distance)});
        EXPECT_GT(self->x, 100) << call.name << " " << call.distance;
        EXPECT_LE(self->x - 100, call.furthest) << call.name << " " << call.distance;
    }
    CInstance* inside = At(Mover, 300, 300);
    At(Wall, 300, 300);
    for (const char* name : {"move_outside_solid", "move_outside_all"}) {
        Call(name, inside, {R(0), R(2147483647.0)});
        // Mover and wall start at the same place, so the box is free after 16 pixels to the right.
        EXPECT_FLOAT_EQ(inside->x, 316) << name;
        // Put back so that the second builtin starts from the same overlap.
        inside->SetPosition(300, 300);
    }
}
