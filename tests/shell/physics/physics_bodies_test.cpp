// Instance bodies: fixtures bound by the physics_fixture_* builtins, bodies made from objects'
// physics settings when instances are created or change object, and the collision categories
// that let exactly the objects with collision events between them collide.
#include "shell/physics/physics_room_test.h"

#include "motion/physics/physics_body.h"
#include "motion/physics/physics_fixture.h"
#include "motion/physics/physics_world.h"
#include "shell/physics/physics_bodies.h"
#include "shell/physics/physics_builtins.h"
#include "shell/physics/physics_step.h"

#include <box2d/box2d.h>

#include <string>
#include <vector>

namespace {

// Builds physics fixtures and objects with physics settings, turns them into Box2D bodies, and
// inspects those bodies directly. LoadWorld loads six objects in the order of these constants and
// starts the world, so each test that uses the constants calls it first. Bodies then come about in
// two ways: Unbound makes a bare instance for an explicit bind or PhysicsBody_CreateFromObject,
// while Create goes through the room and gets a body from the object's settings. Collision
// categories are handed out as objects get bodies, so the order of binding decides the slot
// numbers.
constexpr int32_t BoxBody = 0;
constexpr int32_t FloorBody = 1;
constexpr int32_t Ghost = 2;
constexpr int32_t ChildBody = 3;
constexpr int32_t BallBody = 4;
constexpr int32_t BareBody = 5;

// A square ten pixels wide with its corner at the origin, not its centre, so mirroring it moves
// its centroid. The density is above 0, which makes the body dynamic.
datafile::ObjectPhysics SquarePhysics()
{
    return {.enabled = true, .shape = 1, .density = 0.5f, .vertices = {{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
}

Object WithPhysics(Object object, datafile::ObjectPhysics physics)
{
    object.physics = std::move(physics);
    return object;
}

class PhysicsBodies : public PhysicsRoomTest {
protected:
    // LoadObjects reads squareSide after the load and then puts the square at sprite index 0, so
    // it has to be set before LoadWorld.
    void SetUp() override
    {
        PhysicsRoomTest::SetUp();
        squareSide = 10;
    }

    // The box and the floor collide with each other; the ghost has no collision event; the child
    // inherits the box's; the ball is a circle centred at (8, 8); the bare object has no shape.
    void LoadWorld()
    {
        LoadObjects({WithPhysics(Named("obj_box", -1, {ObjectEvent{4, FloorBody, 0}}), SquarePhysics()),
                     WithPhysics(Named("obj_floor"), SquarePhysics()), WithPhysics(Named("obj_ghost"), SquarePhysics()),
                     Named("obj_child", BoxBody),
                     WithPhysics(Named("obj_ball"), {.enabled = true, .shape = 0, .vertices = {{8, 8}, {5, 0}}}),
                     WithPhysics(Named("obj_bare"), {.enabled = true})});
        // Needs the loaded objects and the sprite that LoadObjects adds. Instances made later take
        // their sprite from the object, so this comes before any are made.
        for (int32_t object = 0; object <= BareBody; ++object) ObjectHash_Find(object)->spriteIndex = 0;
        StartWorld();
    }

    // A new fixture with a box of these half sides (pixels) and this density.
    int32_t BoxFixture(float halfWidth, float halfHeight, float density)
    {
        const int32_t fixture = int32_t(Call("physics_fixture_create", {}).real);
        Call("physics_fixture_set_box_shape", {RValue_Real(fixture), RValue_Real(halfWidth), RValue_Real(halfHeight)});
        Call("physics_fixture_set_density", {RValue_Real(fixture), RValue_Real(density)});
        return fixture;
    }

    // Gives the builtin's own answer: the id of the fixture within the body, starting at 0, or -1
    // when nothing was bound.
    int32_t Bind(int32_t fixture, const CInstance* instance, std::string* errors = nullptr)
    {
        return int32_t(Call("physics_fixture_bind", {RValue_Real(fixture), RValue_InstanceRef(instance->id)}, errors).real);
    }

    // An instance without a body yet.
    CInstance* Unbound(int32_t object, float x, float y)
    {
        // Make does not go through the room's creator, which is what would give an instance of a
        // physics object its body at once.
        CInstance* instance = Make(object);
        instance->x = x;
        instance->y = y;
        return instance;
    }

    // The instance must already have a physics object, as nothing here checks for null.
    static b2Body* BodyOf(const CInstance* instance)
    {
        return static_cast<Box2DBody*>(instance->physicsObject->body)->Library();
    }

    // A slot number, not a bit: 0 is the first slot and -1 means none. The bits themselves come
    // from world->Category.
    static int32_t CategoryOf(const CInstance* instance)
    {
        return static_cast<Box2DPhysicsObject*>(instance->physicsObject)->category;
    }

};

TEST_F(PhysicsBodies, FixtureBuiltinsNeedAFixtureAndShapesAWorld)
{
    LoadWorld();
    // No fixture has been created yet, so id 99 is unknown to each of these calls.
    const std::vector<std::pair<const char*, std::vector<RValue>>> fixtureCalls = {
        {"physics_fixture_set_kinematic", {RValue_Real(99)}},
        {"physics_fixture_set_density", {RValue_Real(99), RValue_Real(1)}},
        {"physics_fixture_set_circle_shape", {RValue_Real(99), RValue_Real(1)}},
        {"physics_fixture_add_point", {RValue_Real(99), RValue_Real(1), RValue_Real(1)}},
        {"physics_fixture_delete", {RValue_Real(99)}},
    };
    for (const auto& [name, args] : fixtureCalls) {
        std::string errors;
        Call(name, args, &errors);
        EXPECT_TRUE(Mentions(errors, "The physics fixture does not exist")) << name;
    }
    std::string errors;
    EXPECT_EQ(Bind(99, Unbound(BoxBody, 0, 0), &errors), -1);
    EXPECT_TRUE(Mentions(errors, "The physics fixture does not exist"));

    const int32_t fixture = int32_t(Call("physics_fixture_create", {}).real);
    // The world is hidden from the room but not freed. The fixture was created beforehand and
    // stays valid, so the errors below can come from the missing world alone.
    room.physicsWorld = nullptr;
    const std::vector<std::pair<const char*, std::vector<RValue>>> worldCalls = {
        {"physics_fixture_set_circle_shape", {RValue_Real(fixture), RValue_Real(1)}},
        {"physics_fixture_set_box_shape", {RValue_Real(fixture), RValue_Real(1), RValue_Real(1)}},
        {"physics_fixture_set_edge_shape", {RValue_Real(fixture), RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(1)}},
        {"physics_fixture_add_point", {RValue_Real(fixture), RValue_Real(1), RValue_Real(1)}},
    };
    for (const auto& [name, args] : worldCalls) {
        Call(name, args, &errors);
        EXPECT_TRUE(Mentions(errors, "The current room does not have a physics world representation")) << name;
    }
    EXPECT_EQ(Bind(fixture, Unbound(BoxBody, 0, 0), &errors), -1);
    EXPECT_TRUE(Mentions(errors, "Cannot bind a fixture if no physics world exists for the current room"));
    // Put back so that teardown finds the room as LoadWorld left it.
    room.physicsWorld = world;
}

TEST_F(PhysicsBodies, DensityAndTheKinematicFlagChooseTheBodyType)
{
    LoadWorld();
    struct Case {
        float density;
        bool kinematic;
        b2BodyType type;
    };
    // The kinematic flag counts only at density 0. With density 1 and the flag set the body is
    // still dynamic.
    for (const Case& c : {Case{0, false, b2_staticBody}, Case{0, true, b2_kinematicBody}, Case{0.5f, false, b2_dynamicBody},
                          Case{1, true, b2_dynamicBody}}) {
        const int32_t fixture = BoxFixture(5, 5, c.density);
        if (c.kinematic) Call("physics_fixture_set_kinematic", {RValue_Real(fixture)});
        CInstance* instance = Unbound(BoxBody, 20, 30);
        EXPECT_EQ(Bind(fixture, instance), 0);
        EXPECT_EQ(BodyOf(instance)->GetType(), c.type) << c.density << " " << c.kinematic;
        // Ten pixels are one world unit, so the instance at (20, 30) has its body at (2, 3).
        EXPECT_EQ(BodyOf(instance)->GetPosition(), b2Vec2(2, 3));
    }
}

TEST_F(PhysicsBodies, ASecondBindAddsAFixtureToTheSameBody)
{
    LoadWorld();
    CInstance* instance = Unbound(BoxBody, 20, 30);
    // Density 0 makes the body static, which the heavier second fixture must not change.
    EXPECT_EQ(Bind(BoxFixture(5, 5, 0), instance), 0);
    b2Body* body = BodyOf(instance);
    const int32_t heavy = BoxFixture(2, 2, 1);
    Call("physics_fixture_set_friction", {RValue_Real(heavy), RValue_Real(-1)});
    EXPECT_EQ(Bind(heavy, instance), 1);
    EXPECT_EQ(BodyOf(instance), body);
    EXPECT_EQ(body->GetType(), b2_staticBody) << "the type follows only the first fixture";
    EXPECT_EQ(world->Library().GetBodyCount(), 1);
    // The fixture is looked up by the id its bind returned.
    const b2Fixture* second = static_cast<Box2DPhysicsObject*>(instance->physicsObject)->FindFixture(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetFriction(), 0) << "friction below 0 is stored as 0";
    EXPECT_EQ(second->GetDensity(), 1);
    EXPECT_NE(PhysicsFixture_Find(heavy), nullptr) << "the description stays for more binds";
}

TEST_F(PhysicsBodies, TheBindOffsetTurnsWithTheInstancesAngle)
{
    LoadWorld();
    CInstance* instance = Unbound(BoxBody, 20, 30);
    instance->imageAngle = 90;
    // The offset (10, 0) turned by 90 degrees becomes (0, -10) pixels, because y grows downwards.
    // The shape moves by that amount while the body stays on the instance.
    const int32_t fixture = BoxFixture(5, 5, 1);
    const RValue id = Call("physics_fixture_bind_ext",
                           {RValue_Real(fixture), RValue_InstanceRef(instance->id), RValue_Real(10), RValue_Real(0)});
    EXPECT_EQ(id.real, 0);
    b2Body* body = BodyOf(instance);
    EXPECT_EQ(body->GetPosition(), b2Vec2(2, 3)) << "without keeping the offset the body sits on the instance";
    // The sign flips because instance angles turn counterclockwise on the screen and body angles
    // turn the other way.
    EXPECT_FLOAT_EQ(body->GetAngle(), -3.1415927f / 2);
    const auto* shape = static_cast<const b2PolygonShape*>(body->GetFixtureList()->GetShape());
    EXPECT_NEAR(shape->m_centroid.x, 0, 1e-6);
    EXPECT_NEAR(shape->m_centroid.y, -10 * Scale, 1e-6);
    EXPECT_EQ(instance->physicsObject->bindingOffset.x, 0);
}

TEST_F(PhysicsBodies, TargetsBindEveryLiveInstanceAndAnswerTheLastId)
{
    LoadWorld();
    CInstance* live = Unbound(BoxBody, 0, 0);
    CInstance* asleep = Unbound(BoxBody, 0, 0);
    // A deactivated instance is skipped even when named by its own reference, and with nobody
    // bound the answer is -1.
    asleep->flags |= InstanceFlag_Deactivated;
    EXPECT_EQ(Bind(BoxFixture(5, 5, 1), asleep), -1);
    EXPECT_EQ(asleep->physicsObject, nullptr);
    const int32_t fixture = BoxFixture(5, 5, 1);
    // Self is resolved through the instance passed as the caller, so the last argument decides who
    // is bound.
    EXPECT_EQ(Call("physics_fixture_bind", {RValue_Real(fixture), RValue_Real(Target_Self)}, nullptr, live).real, 0);
    EXPECT_NE(live->physicsObject, nullptr);
}

TEST_F(PhysicsBodies, APolygonOfTooFewPointsIsNotBound)
{
    LoadWorld();
    const int32_t fixture = int32_t(Call("physics_fixture_create", {}).real);
    Call("physics_fixture_set_polygon_shape", {RValue_Real(fixture)});
    Call("physics_fixture_add_point", {RValue_Real(fixture), RValue_Real(0), RValue_Real(0)});
    // Two points make no polygon, and the check comes at the bind, not while points are being
    // added.
    Call("physics_fixture_add_point", {RValue_Real(fixture), RValue_Real(10), RValue_Real(0)});
    std::string errors;
    CInstance* instance = Unbound(BoxBody, 0, 0);
    EXPECT_EQ(Bind(fixture, instance, &errors), -1);
    EXPECT_TRUE(Mentions(errors, "Too few vertices in polygon shape fixture for obj_box"));
    EXPECT_EQ(instance->physicsObject, nullptr);
    // A fixture that was never given a shape fails with a different message from one with too few
    // points.
    const int32_t shapeless = int32_t(Call("physics_fixture_create", {}).real);
    EXPECT_EQ(Bind(shapeless, instance, &errors), -1);
    EXPECT_TRUE(Mentions(errors, "No fixture shape data present for obj_box"));
}

// The box falls 60 frames onto the floor or the ghost below it.
TEST_F(PhysicsBodies, OnlyObjectsWithCollisionEventsBetweenThemCollide)
{
    LoadWorld();
    // Two separate drops side by side: the floor spans x 10 to 90 and the ghost 110 to 190, so
    // neither box can touch the other's support.
    CInstance* box = Unbound(BoxBody, 50, 50);
    Bind(BoxFixture(5, 5, 1), box);
    CInstance* floor = Unbound(FloorBody, 50, 80);
    Bind(BoxFixture(40, 5, 0), floor);
    CInstance* fallingThrough = Unbound(BoxBody, 150, 50);
    Bind(BoxFixture(5, 5, 1), fallingThrough);
    CInstance* ghost = Unbound(Ghost, 150, 80);
    Bind(BoxFixture(40, 5, 0), ghost);
    EXPECT_EQ(CategoryOf(ghost), -1);
    // Each mask is exactly the other object's bit, so the two collide with each other and with no
    // further object.
    EXPECT_EQ(world->Category(CategoryOf(box)).mask, world->Category(CategoryOf(floor)).category);
    EXPECT_EQ(world->Category(CategoryOf(floor)).mask, world->Category(CategoryOf(box)).category)
        << "masks are set both ways though only the box has the event";
    Frames(60);
    // The floor's top is at 80 - 5 = 75, and the box's centre rests half its height above that, at
    // 70.
    EXPECT_NEAR(box->y, 70, 0.5) << "resting on the floor";
    // The ghost's lower edge is at 85, so a box beyond 100 has left it behind completely.
    EXPECT_GT(fallingThrough->y, 100) << "through the ghost";

    CInstance* child = Unbound(ChildBody, 0, 0);
    Bind(BoxFixture(5, 5, 1), child);
    EXPECT_EQ(CategoryOf(child), CategoryOf(box)) << "inherited collisions share the parent's category";
}

TEST_F(PhysicsBodies, TheThirtyThirdCollidingObjectGetsNoCategory)
{
    Objects objects;
    for (int32_t i = 0; i < 33; ++i) {
        const std::string name = "obj_" + std::to_string(i);
        // Each object has a collision event with itself, which is enough to need a category of its
        // own. Objects 0 to 31 use up the 32 slots and object 32 finds none.
        objects.push_back(WithPhysics(Named(name.c_str(), -1, {ObjectEvent{4, i, 0}}), SquarePhysics()));
    }
    LoadObjects(std::move(objects));
    StartWorld();
    std::string errors;
    // Binding in index order decides which object goes without.
    for (int32_t i = 0; i < 33; ++i) Bind(BoxFixture(5, 5, 1), Unbound(i, float(i) * 20, 0), &errors);
    EXPECT_TRUE(Mentions(errors, "Unable to assign a collision category for object obj_32.\nConsider using parenting to "
                                 "reduce collision overheads where possible."));
    // Instances of equal depth are listed in the order they were made, so the last one belongs to
    // object 32 and the first to object 0.
    const CInstance* last = room.activeInstances.last;
    EXPECT_EQ(CategoryOf(last), -1);
    // The fixture's user data points at its category and mask words. With both at 0 the body
    // exists but matches no other.
    const auto* words = reinterpret_cast<const PhysicsFixtureWords*>(BodyOf(last)->GetFixtureList()->GetUserData().pointer);
    EXPECT_EQ(words->category, 0u);
    EXPECT_EQ(words->mask, 0u);
    EXPECT_EQ(CategoryOf(room.activeInstances.first), 0);
}

TEST_F(PhysicsBodies, InstancesOfPhysicsObjectsGetBodiesWhenMade)
{
    LoadWorld();
    // Made by the room's creator, so the body comes from the object's settings with no call to
    // bind.
    CInstance* box = Create(BoxBody);
    ASSERT_NE(box->physicsObject, nullptr);
    b2Body* body = BodyOf(box);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_EQ(static_cast<const b2PolygonShape*>(body->GetFixtureList()->GetShape())->m_count, 4);

    CInstance* mirrored = Unbound(BoxBody, 40, 40);
    // A negative scale mirrors the points and so reverses their winding.
    mirrored->imageXScale = -1;
    const std::string errors = ErrorsOf([&] {
        const ErrorsShown shown;
        PhysicsBody_CreateFromObject(mirrored, &room);
    });
    EXPECT_EQ(errors, "") << "the points are taken in reverse, so the outline stays clockwise";
    const auto* shape = static_cast<const b2PolygonShape*>(BodyOf(mirrored)->GetFixtureList()->GetShape());
    EXPECT_EQ(shape->m_count, 4);
    // The square from 0 to 10 becomes -10 to 0, which puts its centre at -5 pixels.
    EXPECT_NEAR(shape->m_centroid.x, -5 * Scale, 1e-6);

    // A body does not depend on collision events, so the ghost gets one although it has no
    // category.
    EXPECT_EQ(Create(Ghost)->physicsObject != nullptr, true);
    EXPECT_EQ(Create(ChildBody)->physicsObject, nullptr) << "the child object uses no physics of its own";
    // Physics is enabled for this object but it has no vertices, so the instance is still made,
    // without a body.
    const std::string printed = ErrorsOf([&] { EXPECT_EQ(Create(BareBody)->physicsObject, nullptr); });
    EXPECT_TRUE(Mentions(printed, "Physics data with no vertices found, ignoring"));
}

TEST_F(PhysicsBodies, ACircleAwayFromTheOriginCarriesTheInstanceAtItsOffset)
{
    LoadWorld();
    CInstance* ball = Unbound(BallBody, 50, 50);
    PhysicsBody_CreateFromObject(ball, &room);
    ASSERT_NE(ball->physicsObject, nullptr);
    b2Body* body = BodyOf(ball);
    // The instance at 50 plus the circle's centre at 8 gives 58. The radius of 5 comes from the
    // second vertex.
    EXPECT_EQ(body->GetPosition(), b2Vec2(58 * Scale, 58 * Scale)) << "the body is centred on the circle";
    EXPECT_EQ(static_cast<const b2CircleShape*>(body->GetFixtureList()->GetShape())->m_radius, 5 * Scale);
    // The offset leads from the body back to the instance, hence the minus sign.
    EXPECT_EQ(ball->physicsObject->bindingOffset.x, -8);
    // A kinematic body is not moved by gravity, so the frame below changes nothing but what the
    // turn itself causes.
    body->SetType(b2_kinematicBody);
    body->SetTransform(body->GetPosition(), 3.1415927f / 2);
    Frames(1);
    // A quarter turn takes the offset (-8, -8) to (8, -8), so the instance lands at (66, 50).
    EXPECT_NEAR(ball->x, 58 + 8, 1e-4) << "the offset turns with the body";
    EXPECT_NEAR(ball->y, 58 - 8, 1e-4);
}

TEST_F(PhysicsBodies, ChangingObjectMakesTheNewObjectsBody)
{
    LoadWorld();
    CInstance* instance = Create(BoxBody);
    ASSERT_NE(instance->physicsObject, nullptr);
    // The old body goes even though the new object has no physics of its own to replace it, so the
    // world is left empty.
    instance->ChangeObject(ChildBody);
    EXPECT_EQ(instance->physicsObject, nullptr);
    EXPECT_EQ(world->Library().GetBodyCount(), 0);
    instance->ChangeObject(FloorBody);
    ASSERT_NE(instance->physicsObject, nullptr);
    EXPECT_EQ(world->Library().GetBodyCount(), 1);
    // Slots belong to objects, not to bodies, so the floor does not get slot 0 although no box
    // body is left.
    EXPECT_EQ(CategoryOf(instance), 1) << "slot 0 stays the box's";
}

}  // namespace
