/*
 * Checks the phy_ variables against a fake body, so that each conversion between game units and
 * world units can be read off directly. A variable reaches the body through the instance's physics
 * object and needs the physics world of the current room for the scale. The fixture connects
 * world, room, physics object and body, but a test must call GivePhysics to attach the object to
 * the instance. The error tests then take away the physics object, the world or the room, since
 * each absence has its own answer.
 */
#include "variables_test_support.h"

#include "core/data_image/game_header.h"
#include "motion/physics/physics_world.h"

namespace {

// A body that keeps what it is given, in world units.
class FakeBody : public PhysicsBody {
public:
    int32_t Type() const override { return type; }
    PhysicsVector Position() const override { return position; }
    void SetPosition(PhysicsVector p) override { position = p; }
    float Angle() const override { return angle; }
    void SetAngle(float radians) override { angle = radians; }
    PhysicsVector LinearVelocity() const override { return velocity; }
    void SetLinearVelocity(PhysicsVector v) override { velocity = v; }
    float AngularVelocity() const override { return spin; }
    void SetAngularVelocity(float v) override { spin = v; }
    float LinearDamping() const override { return linearDamping; }
    void SetLinearDamping(float d) override { linearDamping = d; }
    float AngularDamping() const override { return angularDamping; }
    void SetAngularDamping(float d) override { angularDamping = d; }
    bool IsBullet() const override { return bullet; }
    void SetBullet(bool b) override { bullet = b; }
    bool IsFixedRotation() const override { return fixedRotation; }
    void SetFixedRotation(bool f) override { fixedRotation = f; }
    bool IsEnabled() const override { return enabled; }
    void SetEnabled(bool e) override { enabled = e; }
    // The base interface has no setter for this state, the type, the mass, the inertia or the
    // centres, so tests assign the public fields directly.
    bool IsAwake() const override { return awake; }
    float Mass() const override { return mass; }
    float CentralInertia() const override { return inertia; }
    PhysicsVector WorldCentre() const override { return worldCentre; }
    PhysicsVector LocalCentre() const override { return localCentre; }

    int32_t type = Dynamic;
    PhysicsVector position{};
    float angle = 0;
    PhysicsVector velocity{};
    float spin = 0;
    float linearDamping = 0;
    float angularDamping = 0;
    bool bullet = false;
    bool fixedRotation = false;
    bool enabled = true;
    bool awake = true;
    // Mass, inertia and local centre are non-zero and mostly different, so a term left out of the
    // inertia calculation changes the result.
    float mass = 2;
    float inertia = 3;
    PhysicsVector worldCentre{};
    PhysicsVector localCentre{1, 2};
};

class PhysicsVariables : public VariablesTest {
protected:
    void SetUp() override
    {
        VariablesTest::SetUp();
        NewRuntime = false;
        // The speed is fixed at 60 steps a second because the phy_speed variables divide by it.
        room.speed = 60;
        room.physicsWorld = &world;
        physics.body = &body;
    }

    void TearDown() override
    {
        // The world and the physics object are members of this fixture and not owned by the room
        // or the instance. They are detached before the base teardown, which then deals with an
        // instance without physics.
        room.physicsWorld = nullptr;
        self->physicsObject = nullptr;
        VariablesTest::TearDown();
    }

    void GivePhysics() { self->physicsObject = &physics; }

    // Goes through Write, the access by id, so the refusal is seen as compiled code would see it.
    // The setter's answer returns through the pointer.
    std::string ErrorsOfSet(const char* name, double value, bool* set)
    {
        const ErrorsShown shown;
        return ErrorsOf([&] { *set = Write(name, RValue_Real(value)); });
    }

    std::string ErrorsOfGet(const char* name, int32_t index, RValue* out)
    {
        const ErrorsShown shown;
        return ErrorsOf([&] { *out = Get(name, index); });
    }

    // One pixel is 0.1 world units, so reading divides by 0.1 and writing multiplies by it.
    CPhysicsWorld world{0.1f, 60};
    FakeBody body;
    CPhysicsObject physics;
};

TEST_F(PhysicsVariables, PositionsAndSpeedsConvertWithTheWorldScaleAndTheGameSpeed)
{
    GivePhysics();
    body.position = {3, 0};
    body.velocity = {6, 0};
    // Position 3 reads as 3 / 0.1 = 30 pixels. Velocity 6 reads as 60 pixels a second, and as a
    // speed it is 60 / 60 = 1 pixel a step.
    EXPECT_FLOAT_EQ(Read("phy_position_x").real, 30);
    EXPECT_FLOAT_EQ(Read("phy_linear_velocity_x").real, 60);
    EXPECT_FLOAT_EQ(Read("phy_speed_x").real, 1);
    Write("phy_position_x", RValue_Real(50));
    EXPECT_FLOAT_EQ(body.position.x, 5);
    // The way back multiplies by both factors: 2 pixels a step * 60 steps * 0.1 = 12 world units a
    // second.
    Write("phy_speed_y", RValue_Real(2));
    EXPECT_FLOAT_EQ(body.velocity.y, 12);
    EXPECT_FLOAT_EQ(body.velocity.x, 6) << "the other component is kept";
}

TEST_F(PhysicsVariables, BodyValuesReadInDegreesAndTheInertiaAboutTheOrigin)
{
    GivePhysics();
    body.angle = 3.1415927f / 2;
    EXPECT_FLOAT_EQ(Read("phy_rotation").real, 90);
    // The body gives the inertia about its centre of mass, and the variable gives it about the
    // body's origin. The parallel axis rule adds mass times squared distance: 3 + 2 * (1 + 4) =
    // 13.
    EXPECT_FLOAT_EQ(Read("phy_inertia").real, 3 + 2 * (1 + 4));
    Write("phy_active", RValue_Real(0.5));
    EXPECT_FALSE(body.enabled) << "0.5 is not above one half";
    // phy_sleeping is the inverse of the body's awake state.
    body.awake = false;
    EXPECT_EQ(Read("phy_sleeping").real, 1);
    body.type = PhysicsBody::Kinematic;
    EXPECT_EQ(Read("phy_kinematic").real, 1);
    EXPECT_EQ(Read("phy_dynamic").real, 0);
}

TEST_F(PhysicsVariables, WithoutPhysicsGettersAnswerUndefinedAndSettersReport)
{
    const RValue mass = Read("phy_mass");
    EXPECT_EQ(RValueKind(&mass), ValueKind_Undefined);
    bool set = true;
    const std::string printed = ErrorsOfSet("phy_active", 1, &set);
    EXPECT_FALSE(set);
    EXPECT_TRUE(Mentions(printed, "Can not set the physics property for object \"obj_player\", as physics have not "
                                  "been enabled for this object."))
        << printed;
    // Now the instance has physics but the room has no world, which is reported with a different
    // message.
    GivePhysics();
    room.physicsWorld = nullptr;
    EXPECT_TRUE(Mentions(ErrorsOfSet("phy_position_x", 1, &set), "Can not set any physics properties as physics "
                                                                  "has not been in this room."));
    EXPECT_FALSE(set);
    // With no room at all the same write is dropped without a message and counts as done.
    CurrentRoom = nullptr;
    EXPECT_EQ(ErrorsOfSet("phy_position_x", 1, &set), "") << "nothing happens without a room";
    EXPECT_TRUE(set);
}

TEST_F(PhysicsVariables, ANegativeContactPointIsReportedWithARoomAndUndefinedWithout)
{
    GivePhysics();
    RValue out{};
    // The message carries the variable's name and the index as given. Without a room the index is
    // not complained about, and the answer is simply undefined.
    const std::string printed = ErrorsOfGet("phy_collision_x", -1, &out);
    EXPECT_TRUE(Mentions(printed, "Invalid index passed to phy_collision_x -1")) << printed;
    CurrentRoom = nullptr;
    EXPECT_EQ(ErrorsOfGet("phy_collision_x", -1, &out), "");
    EXPECT_EQ(RValueKind(&out), ValueKind_Undefined);
}

}  // namespace
