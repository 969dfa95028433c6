// Joints between instance bodies through the physics_joint_* builtins: what each kind holds the
// bodies to as the world steps, the numbered properties, deletion with a body or explicitly, and
// gear joints going before what they couple.
#include "shell/physics/physics_room_test.h"

#include "motion/physics/physics_body.h"
#include "motion/physics/physics_joint.h"

#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Both are positions in the list that SetUp loads, so the two must keep the same order.
constexpr int32_t JointBall = 0;
constexpr int32_t Ground = 1;

class PhysicsJoints : public PhysicsRoomTest {
protected:
    void SetUp() override
    {
        PhysicsRoomTest::SetUp();
        squareSide = 10;
        // A dynamic ball of radius 5 px and a static 10 px square, neither colliding with anything.
        LoadObjects({Object{.name = "obj_ball", .physics = {.enabled = true, .shape = 0, .density = 1, .vertices = {{0, 0}, {5, 0}}}},
                     Object{.name = "obj_ground",
                            .physics = {.enabled = true, .shape = 1, .density = 0, .vertices = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}}}});
        for (int32_t object : {JointBall, Ground}) ObjectHash_Find(object)->spriteIndex = 0;
        StartWorld();
    }

    static RValue Id(const CInstance* instance) { return RValue_InstanceRef(instance->id); }
    static RValue Real(double value) { return RValue_Real(value); }

    // Gives the new joint's id, or -1 when the builtin refused to make one.
    int32_t Joint(const char* name, std::vector<RValue> args, std::string* errors = nullptr)
    {
        return int32_t(Call(name, std::move(args), errors).real);
    }

    // Properties go by number, and one that the joint's kind lacks reads as 0. A test expecting 0
    // therefore can't tell a missing property from one that is really 0.
    float Get(int32_t joint, int32_t property) { return float(Call("physics_joint_get_value", {Real(joint), Real(property)}).real); }
    void Set(int32_t joint, int32_t property, float value)
    {
        Call("physics_joint_set_value", {Real(joint), Real(property), Real(value)});
    }

    // Everything after the anchor is 0, so the joint starts with neither limits nor motor and the
    // bodies turn freely about (x, y), given in pixels.
    int32_t Revolute(const CInstance* a, const CInstance* b, float x, float y)
    {
        return Joint("physics_joint_revolute_create",
                    {Id(a), Id(b), Real(x), Real(y), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)});
    }

    // Measured in pixels between the instances, not the bodies, so it changes only once a frame
    // has moved the instances along with their bodies.
    static float Distance(const CInstance* a, const CInstance* b) { return std::hypot(a->x - b->x, a->y - b->y); }
};

TEST_F(PhysicsJoints, RevoluteLimitsAndMotorReadBack)
{
    CInstance* ground = At(Ground, 100, 100);
    CInstance* ball = At(JointBall, 150, 100);
    // After the anchor come the two limits in degrees and their switch, then the motor's greatest
    // torque of 10, its speed of 2.5 and its switch. The reads below check most of these one by
    // one.
    const int32_t joint = Joint("physics_joint_revolute_create", {Id(ground), Id(ball), Real(100), Real(100), Real(-45),
                                                                 Real(45), Real(1), Real(10), Real(2.5), Real(1), Real(0)});
    EXPECT_EQ(joint, PhysicsJoint_Find(joint)->id);
    EXPECT_FLOAT_EQ(Get(joint, 19), -45);
    EXPECT_FLOAT_EQ(Get(joint, 20), 45);
    EXPECT_EQ(Get(joint, 21), 1);
    EXPECT_EQ(Get(joint, 7), 2.5f);
    EXPECT_EQ(Get(joint, 10), 10);
    // Property 0 is the x of the first anchor, turned back from metres into pixels.
    EXPECT_FLOAT_EQ(Get(joint, 0), 100);
    EXPECT_EQ(Get(joint, 11), 0) << "a prismatic property of a revolute joint";
    EXPECT_EQ(Get(joint, 25), 0);
    Set(joint, 20, 30);
    EXPECT_FLOAT_EQ(Get(joint, 20), 30);
}

TEST_F(PhysicsJoints, ADistanceJointsLengthIsSetInPixelsAndHeld)
{
    CInstance* ground = At(Ground, 100, 100);
    CInstance* ball = At(JointBall, 100, 200);
    const int32_t joint =
        Joint("physics_joint_distance_create", {Id(ground), Id(ball), Real(100), Real(100), Real(100), Real(200), Real(0)});
    EXPECT_NEAR(Get(joint, 15), 100, 1e-3);
    EXPECT_EQ(Get(joint, 8), 0) << "a distance joint has no angle";
    // The ball hangs 100 pixels below the ground, so halving the length must pull it up against
    // gravity. 60 frames give it one second to get there.
    Set(joint, 15, 50);
    EXPECT_NEAR(Get(joint, 15), 50, 1e-3);
    Frames(60);
    EXPECT_NEAR(Distance(ground, ball), 50, 0.5);
}

TEST_F(PhysicsJoints, ADistanceJointWithAFrequencyIsASpring)
{
    CInstance* ground = At(Ground, 100, 100);
    CInstance* ball = At(JointBall, 100, 200);
    const int32_t joint =
        Joint("physics_joint_distance_create", {Id(ground), Id(ball), Real(100), Real(100), Real(100), Real(200), Real(0)});
    // Property 18 is the frequency and 17 the damping ratio. A ratio below 1 lets the spring swing
    // past its length before it settles, which the loop below looks for.
    Set(joint, 18, 4);
    Set(joint, 17, 0.5f);
    EXPECT_EQ(Get(joint, 18), 4);
    EXPECT_EQ(Get(joint, 17), 0.5f);
    // Shortened only now, with the ball still 100 pixels away, so the spring starts out stretched
    // by 50.
    Set(joint, 15, 50);
    float shortest = 100;
    for (int frame = 0; frame < 120; ++frame) {
        Frames(1);
        // The overshoot lasts a few frames only, so the least distance is kept from every frame
        // instead of being read at the end.
        shortest = std::min(shortest, Distance(ground, ball));
    }
    EXPECT_LT(shortest, 47) << "the spring overshoots its length";
    EXPECT_NEAR(Distance(ground, ball), 50, 1) << "and settles there";
}

TEST_F(PhysicsJoints, ARopeLetsItsBodiesCloserButNeverFurther)
{
    CInstance* ground = At(Ground, 100, 100);
    CInstance* ball = At(JointBall, 100, 150);
    // The rope is 100 pixels long with the ball 50 below its anchor, which leaves 50 pixels, or 5
    // m, of free fall. At 10 m/s² that takes one second, so the 90 frames below are enough to pull
    // it taut.
    const int32_t joint = Joint("physics_joint_rope_create",
                               {Id(ground), Id(ball), Real(100), Real(100), Real(100), Real(150), Real(100), Real(0)});
    EXPECT_NEAR(Get(joint, 22), 100, 1e-3);
    float longest = 0;
    for (int frame = 0; frame < 90; ++frame) {
        Frames(1);
        longest = std::max(longest, Distance(ground, ball));
    }
    EXPECT_GT(longest, 95) << "it fell until the rope was taut";
    // Half a pixel is allowed for the solver's give when the falling ball is caught.
    EXPECT_LT(longest, 100.5f);
    Set(joint, 22, 150);
    EXPECT_NEAR(Get(joint, 22), 150, 1e-3);
    EXPECT_EQ(Get(joint, 15), 0) << "a rope answers only its longest length";
}

TEST_F(PhysicsJoints, GearsCoupleOnlyRevoluteAndPrismaticJoints)
{
    CInstance* ground = At(Ground, 100, 100);
    CInstance* wheel = At(JointBall, 150, 100);
    CInstance* slider = At(JointBall, 250, 100);
    const int32_t revolute = Revolute(ground, wheel, 150, 100);
    const int32_t distance =
        Joint("physics_joint_distance_create", {Id(ground), Id(slider), Real(100), Real(100), Real(250), Real(100), Real(0)});
    // The distance joint exists but is of a kind that can't be geared, so the answer is -1 and no
    // gear is made.
    EXPECT_EQ(Joint("physics_joint_gear_create", {Id(wheel), Id(slider), Real(revolute), Real(distance), Real(1)}), -1);
    // The slider moves along the x axis, direction (1, 0), with its limits and motor left at 0.
    const int32_t prismatic =
        Joint("physics_joint_prismatic_create", {Id(ground), Id(slider), Real(250), Real(100), Real(1), Real(0), Real(0),
                                               Real(0), Real(0), Real(0), Real(0), Real(0), Real(0)});
    const int32_t gear = Joint("physics_joint_gear_create", {Id(wheel), Id(slider), Real(revolute), Real(prismatic), Real(2)});
    // Ids grow with each joint made, so the gear's id is above that of the prismatic joint it
    // couples.
    EXPECT_GT(gear, prismatic);
    std::string errors;
    EXPECT_EQ(Joint("physics_joint_gear_create", {Id(wheel), Id(slider), Real(revolute), Real(999), Real(2)}, &errors), -1);
    EXPECT_TRUE(Mentions(errors, "A joint does not exist"));
}

// The library would leave the gear joint holding the freed revolute joint and ground body.
TEST_F(PhysicsJoints, DeletingWhatAGearCouplesDeletesTheGearFirst)
{
    CInstance* ground = At(Ground, 100, 100);
    CInstance* wheel = At(JointBall, 150, 100);
    CInstance* other = At(JointBall, 250, 100);
    const int32_t first = Revolute(ground, wheel, 150, 100);
    const int32_t second = Revolute(ground, other, 250, 100);
    const int32_t gear = Joint("physics_joint_gear_create", {Id(wheel), Id(other), Real(first), Real(second), Real(1)});
    ASSERT_GT(gear, 0);
    // The gear must go along with the first joint, while the second, which merely shared the gear,
    // stays and is used again below.
    Call("physics_joint_delete", {Real(first)});
    EXPECT_EQ(PhysicsJoint_Find(first), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
    EXPECT_NE(PhysicsJoint_Find(second), nullptr);

    const int32_t third = Revolute(ground, wheel, 150, 100);
    const int32_t again = Joint("physics_joint_gear_create", {Id(wheel), Id(other), Real(third), Real(second), Real(1)});
    ASSERT_GT(again, 0);
    // The gear was made between the wheel and the other ball, so the ground is not one of the two
    // bodies named for it. It still has to go, because both revolute joints hang on the ground.
    ground->FreePhysicsObject();
    EXPECT_EQ(PhysicsJoint_Find(again), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(third), nullptr);
    EXPECT_EQ(world->Library().GetJointCount(), 0);
    // Stepping afterwards would reach into freed memory if a joint had been left behind.
    Frames(5);
    std::string errors;
    EXPECT_EQ(Call("physics_joint_get_value", {Real(second), Real(0)}, &errors).real, 0);
    EXPECT_TRUE(Mentions(errors, "A joint does not exist")) << "the joint went with the body";
}

TEST_F(PhysicsJoints, AWeldHoldsTheReferenceAngleAndIgnoresMotorSpeed)
{
    CInstance* ground = At(Ground, 100, 100);
    CInstance* ball = At(JointBall, 120, 100);
    const int32_t joint = Joint("physics_joint_weld_create",
                               {Id(ground), Id(ball), Real(110), Real(100), Real(90), Real(0), Real(0), Real(0)});
    // The 90 degrees are given counter-clockwise, as for images, but the library's angle is in
    // radians and grows clockwise on screen, hence -π/2.
    EXPECT_FLOAT_EQ(Get(joint, 8), -3.1415927f / 2);
    Set(joint, 7, 5);
    EXPECT_EQ(Get(joint, 7), 0);
    // The ball is made unturned, so the weld has to swing it round to the reference angle, and the
    // frames give it time to.
    Frames(120);
    EXPECT_NEAR(ball->imageAngle - ground->imageAngle, 90, 1) << "a quarter turn counter-clockwise on screen";
}

TEST_F(PhysicsJoints, PulleyLocalAnchorsAreMetres)
{
    CInstance* left = At(JointBall, 100, 200);
    CInstance* right = At(JointBall, 300, 200);
    const int32_t joint = Joint("physics_joint_pulley_create", {Id(left), Id(right), Real(100), Real(100), Real(300), Real(100),
                                                              Real(1), Real(0), Real(0), Real(0), Real(1), Real(0)});
    // The local anchor (1, 0) is in metres: 1 / 0.1 = 10 pixels right of the body at 100, so 110.
    EXPECT_NEAR(Get(joint, 0), 100 + 1 / Scale, 1e-3) << "one metre right of the body";
    EXPECT_NEAR(Get(joint, 2), 300, 1e-3);
    // The first rope runs from (100, 100) down to the anchor at (110, 200), about 100.5 pixels.
    // The second drops straight from (300, 100) to (300, 200), exactly 100.
    EXPECT_NEAR(Get(joint, 15), std::hypot(10.0f, 100.0f), 1e-2);
    EXPECT_NEAR(Get(joint, 16), 100, 1e-3);
}

TEST_F(PhysicsJoints, MissingInstancesAndBodiesAreReported)
{
    CInstance* ball = At(JointBall, 100, 100);
    CInstance* bare = Make(JointBall);
    std::string errors;
    // The unknown id is tried in the first place and then in the second, with different numbers,
    // so that each message shows which argument was looked up.
    EXPECT_EQ(Joint("physics_joint_distance_create", {Real(123456), Id(ball), Real(0), Real(0), Real(0), Real(0), Real(0)}, &errors), -1);
    EXPECT_TRUE(Mentions(errors, "Unable to find instance: 123456"));
    EXPECT_EQ(Joint("physics_joint_distance_create", {Id(ball), Real(123457), Real(0), Real(0), Real(0), Real(0), Real(0)}, &errors), -1);
    EXPECT_TRUE(Mentions(errors, "Unable to find instance: 123457"));
    EXPECT_EQ(Joint("physics_joint_rope_create", {Id(ball), Id(bare), Real(0), Real(0), Real(0), Real(0), Real(1), Real(0)}, &errors), -1);
    EXPECT_TRUE(Mentions(errors, "physics_rope_distance_create: An instance does not have an associated physics representation"));
    const int32_t joint = Revolute(ball, At(Ground, 50, 50), 100, 100);
    ASSERT_GT(joint, 0);
    // Revolute makes the joint with its motor off, so finding it on proves that this call reached
    // the library's joint.
    Call("physics_joint_enable_motor", {Real(joint), Real(1)});
    EXPECT_TRUE(static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(joint)->joint)->IsMotorEnabled());
    // With the world hidden the delete must fail and leave the joint alone. The pointer is put
    // back so that the next delete can find the joint and really remove it.
    room.physicsWorld = nullptr;
    Call("physics_joint_delete", {Real(joint)}, &errors);
    EXPECT_TRUE(Mentions(errors, "The current room does not have a physics world representation"));
    room.physicsWorld = world;
    Call("physics_joint_delete", {Real(joint)});
    EXPECT_EQ(PhysicsJoint_Find(joint), nullptr);
    Call("physics_joint_delete", {Real(joint)}, &errors);
    EXPECT_EQ(errors, "") << "a missing id is ignored";
}

}  // namespace
