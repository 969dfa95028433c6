// The calling instance's body through the force, mass, fixture-property and overlap builtins.
#include "shell/physics/physics_room_test.h"

#include "motion/physics/physics_body.h"

#include <box2d/box2d.h>

#include <string>

namespace {

// These are positions in the list given to LoadObjects, and SetUp loops from the first to the
// last, so they must stay consecutive and in that order.
constexpr int32_t CrateObject = 0;
constexpr int32_t WallObject = 1;
constexpr int32_t Spinner = 2;
constexpr int32_t Plank = 3;

// Corners are in pixels around the origin: a half of 5 gives a 10 pixel square, which is 1 m a
// side in the world. With a density of 1 it weighs 1 kg; a density of 0 makes a body that forces
// don't move.
datafile::ObjectPhysics SquareBody(float half, float density, bool kinematic = false)
{
    return {.enabled = true, .shape = 1, .density = density, .linearDamping = 0, .angularDamping = 0, .kinematic = kinematic,
            .vertices = {{-half, -half}, {half, -half}, {half, half}, {-half, half}}};
}

class PhysicsForces : public PhysicsRoomTest {
protected:
    void SetUp() override
    {
        PhysicsRoomTest::SetUp();
        squareSide = 10;
        // Only the settings of this square are wanted: its corners all fall on one point and are
        // replaced by a bar of 40 by 4 pixels.
        datafile::ObjectPhysics plank = SquareBody(0, 1);
        plank.vertices = {{-20, -2}, {20, -2}, {20, 2}, {-20, 2}};
        LoadObjects({Object{.name = "obj_crate", .physics = SquareBody(5, 1)}, Object{.name = "obj_wall", .physics = SquareBody(5, 0)},
                     Object{.name = "obj_spinner", .physics = SquareBody(5, 0, true)}, Object{.name = "obj_plank", .physics = plank}});
        for (int32_t object = CrateObject; object <= Plank; ++object) ObjectHash_Find(object)->spriteIndex = 0;
        StartWorld();
        // Without gravity, a velocity seen in a test comes from the force or impulse it applied.
        world->SetGravity(0, 0);
    }

    RValue On(CInstance* self, const char* name, std::vector<RValue> args, std::string* errors = nullptr)
    {
        return Call(name, std::move(args), errors, self);
    }

    // The cast is unchecked and the result is used at once, so the instance must already have a
    // body, as those from At do and those from Make don't.
    static b2Body* BodyOf(const CInstance* instance)
    {
        return static_cast<Box2DPhysicsObject*>(instance->physicsObject)->Library();
    }

    static RValue Real(double value) { return RValue_Real(value); }
};

TEST_F(PhysicsForces, ForcesMoveOnlyDynamicBodiesAndWakeThem)
{
    CInstance* crate = At(CrateObject, 100, 100);
    CInstance* wall = At(WallObject, 200, 100);
    CInstance* spinner = At(Spinner, 300, 100);
    // Put to sleep first, so that being awake later can only be the work of the calls below.
    BodyOf(crate)->SetAwake(false);
    for (CInstance* instance : {crate, wall, spinner}) {
        // Applied at the instance's own position, the force has no lever arm and adds no spin.
        On(instance, "physics_apply_force", {Real(instance->x), Real(instance->y), Real(10), Real(0)});
        On(instance, "physics_apply_torque", {Real(1)});
    }
    EXPECT_TRUE(BodyOf(crate)->IsAwake());
    // A force only becomes velocity when the world steps, unlike an impulse.
    Frames(1);
    EXPECT_GT(BodyOf(crate)->GetLinearVelocity().x, 0);
    EXPECT_EQ(BodyOf(wall)->GetLinearVelocity().x, 0);
    EXPECT_EQ(BodyOf(spinner)->GetLinearVelocity().x, 0);
    EXPECT_EQ(BodyOf(spinner)->GetAngularVelocity(), 0);
}

// One frame of 1/60 s turns the body by torque / inertia x dt.
TEST_F(PhysicsForces, AForceAwayFromTheCentreTurnsTheBody)
{
    CInstance* centred = At(CrateObject, 100, 100);
    CInstance* offCentre = At(CrateObject, 200, 100);
    On(centred, "physics_apply_force", {Real(100), Real(100), Real(0), Real(1)});
    On(offCentre, "physics_apply_force", {Real(210), Real(100), Real(0), Real(1)});
    Frames(1);
    EXPECT_EQ(BodyOf(centred)->GetAngularVelocity(), 0);
    // The force acts 10 pixels, or 1 m, right of the centre and points down with size 1, so the
    // torque is 1 x 1 = 1. It is positive, which is clockwise where y grows downwards.
    const float torque = 10 * Scale * 1;
    EXPECT_FLOAT_EQ(BodyOf(offCentre)->GetAngularVelocity(), torque / BodyOf(offCentre)->GetInertia() / 60.0f)
        << "clockwise on screen";
    EXPECT_FLOAT_EQ(BodyOf(offCentre)->GetLinearVelocity().y, BodyOf(centred)->GetLinearVelocity().y);
}

TEST_F(PhysicsForces, ImpulsesChangeVelocityAtOnce)
{
    CInstance* crate = At(CrateObject, 100, 100);
    On(crate, "physics_apply_impulse", {Real(100), Real(100), Real(2), Real(0)});
    EXPECT_FLOAT_EQ(BodyOf(crate)->GetLinearVelocity().x, 2 / BodyOf(crate)->GetMass());
    // After a quarter turn the body's own x axis points along the world's y, so a local impulse of
    // (2, 0) must show up in y.
    BodyOf(crate)->SetTransform(BodyOf(crate)->GetPosition(), 3.1415927f / 2);
    On(crate, "physics_apply_local_impulse", {Real(0), Real(0), Real(2), Real(0)});
    EXPECT_NEAR(BodyOf(crate)->GetLinearVelocity().y, 2 / BodyOf(crate)->GetMass(), 1e-5) << "turned with the body";
    On(crate, "physics_apply_angular_impulse", {Real(1)});
    // The exact match relies on both earlier impulses passing through the centre and leaving no
    // spin.
    EXPECT_FLOAT_EQ(BodyOf(crate)->GetAngularVelocity(), 1 / BodyOf(crate)->GetInertia());
}

TEST_F(PhysicsForces, MassPropertiesReplaceTheBodysMass)
{
    CInstance* crate = At(CrateObject, 100, 100);
    On(crate, "physics_mass_properties", {Real(3), Real(0), Real(0), Real(2)});
    EXPECT_EQ(BodyOf(crate)->GetMass(), 3);
    EXPECT_EQ(BodyOf(crate)->GetInertia(), 2);
    std::string errors;
    // The centre moves 10 pixels, or 1 m, so the inertia about it is 1 - 1 x 1² = 0, which the
    // library rejects. The mass of 3 set before has to survive the refused call.
    On(crate, "physics_mass_properties", {Real(1), Real(10), Real(0), Real(1)}, &errors);
    EXPECT_TRUE(Mentions(errors, "m_I > 0.0f")) << "an inertia of 1 about the origin leaves none about a centre 1 m away";
    EXPECT_EQ(BodyOf(crate)->GetMass(), 3);
}

TEST_F(PhysicsForces, FixturePropertiesByIdAndRemoval)
{
    CInstance* crate = At(CrateObject, 100, 100);
    EXPECT_EQ(On(crate, "physics_get_density", {Real(0)}).real, 1);
    EXPECT_EQ(On(crate, "physics_get_density", {Real(7)}).real, 0) << "an id the body does not have";
    EXPECT_EQ(On(crate, "physics_set_density", {Real(0), Real(2)}).real, 0);
    EXPECT_EQ(On(crate, "physics_get_density", {Real(0)}).real, 2);
    EXPECT_FLOAT_EQ(BodyOf(crate)->GetMass(), 2 * 1 * 1) << "the mass follows the density";
    On(crate, "physics_set_friction", {Real(0), Real(-0.5)});
    EXPECT_EQ(On(crate, "physics_get_friction", {Real(0)}).real, 0);
    On(crate, "physics_set_restitution", {Real(0), Real(0.25)});
    EXPECT_EQ(On(crate, "physics_get_restitution", {Real(0)}).real, 0.25);

    // Unlike the calls above, removal takes the instance as an argument. It answers 1 when the
    // fixture went and 0 when the body has none with that id.
    EXPECT_EQ(Call("physics_remove_fixture", {RValue_InstanceRef(crate->id), Real(0)}).real, 1);
    EXPECT_EQ(BodyOf(crate)->GetFixtureList(), nullptr);
    EXPECT_EQ(Call("physics_remove_fixture", {RValue_InstanceRef(crate->id), Real(0)}).real, 0);
    EXPECT_EQ(Call("physics_remove_fixture", {Real(-4), Real(0)}).real, -1) << "no instance was processed";

    CInstance* bare = Make(CrateObject);
    std::string errors;
    On(bare, "physics_get_density", {Real(0)}, &errors);
    EXPECT_TRUE(Mentions(errors, "The instance does not have an associated physics representation"));
}

TEST_F(PhysicsForces, OverlapTestsTurnTheTrialShapeClockwise)
{
    CInstance* plank = At(Plank, 100, 100);
    At(CrateObject, 100, 115);
    // The crate covers y from 110 to 120. Lying flat, the plank reaches only from 98 to 102 and
    // misses it; upright it reaches from 80 to 120 and hits.
    EXPECT_EQ(On(plank, "physics_test_overlap", {Real(100), Real(100), Real(0), Real(CrateObject)}).real, 0);
    EXPECT_EQ(On(plank, "physics_test_overlap", {Real(100), Real(100), Real(90), Real(CrateObject)}).real, 1);
    EXPECT_EQ(On(plank, "physics_test_overlap", {Real(100), Real(100), Real(0), Real(-1)}).real, 1)
        << "against itself where it is";
    // Tried at x = 300 the plank covers 280 to 320, clear of its real body at 80 to 120.
    EXPECT_EQ(On(plank, "physics_test_overlap", {Real(300), Real(100), Real(0), Real(-1)}).real, 0);
}

}  // namespace
