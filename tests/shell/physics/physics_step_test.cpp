// A room's physics world through the frame step: instances follow their bodies exactly as a
// world built directly with the library moves them, touching bodies raise collision events on
// both instances, and the world's builtins configure the room's world.
#include "shell/physics/physics_room_test.h"

#include "core/data_image/game_header.h"
#include "draw/registered_builtin.h"
#include "error_capture.h"
#include "motion/physics/physics_test_scene.h"
#include "motion/physics/physics_body.h"
#include "motion/physics/physics_world.h"
#include "shell/physics/physics_builtins.h"
#include "shell/physics/physics_step.h"

#include <initializer_list>
#include <vector>

namespace {

// Indexes into the loaded objects, so they must match the order of the LoadObjects list: obj_box
// first, obj_floor second.
constexpr int32_t Box = 0;
constexpr int32_t Floor = 1;

// Binds bodies to instances by hand, so that a test picks each body's type and size. Both
// collision handlers append self and other to one list, which shows who was called and in what
// order.
class PhysicsStep : public PhysicsRoomTest {
protected:
    void SetUp() override
    {
        PhysicsRoomTest::SetUp();
        // The box's collision with the floor runs code 0, the floor's with the box code 1.
        LoadObjects({Named("obj_box", -1, {ObjectEvent{4, Floor, 0}}), Named("obj_floor", -1, {ObjectEvent{4, Box, 1}})});
        Handlers[0] = [this](CInstance* self, CInstance* other) { events.push_back({self, other}); };
        Handlers[1] = [this](CInstance* self, CInstance* other) { events.push_back({self, other}); };
        StartWorld();
    }

    // An instance of the object at (x, y) pixels with a square body of this half side in metres.
    CInstance* Bound(int32_t object, float x, float y, b2BodyType type, float half)
    {
        CInstance* instance = Make(object);
        instance->x = x;
        instance->y = y;
        // Positions are scaled but the half side is not: with a scale of 0.1, x 50 becomes 5 m,
        // while a half side of 4 is already in metres and covers 40 pixels each way.
        b2Body* body = AddBox(world->Library(), type, x * Scale, y * Scale, half);
        body->GetUserData().pointer = reinterpret_cast<uintptr_t>(instance);
        instance->physicsObject = new Box2DPhysicsObject(*world, body);
        return instance;
    }

    std::vector<std::pair<CInstance*, CInstance*>> events;
};

TEST_F(PhysicsStep, AFallingBoxLandsWhereTheLibraryAloneLandsIt)
{
    Bound(Floor, 50, 120, b2_staticBody, 4);
    CInstance* box = Bound(Box, 52, 20, b2_dynamicBody, 0.5f);
    box->physicsObject->body->SetAngularVelocity(0.5f);
    // The comparison below is exact, so this world must repeat the room's conditions: gravity 10
    // down the y axis, the floor added before the box, and the same spin.
    b2World direct(b2Vec2(0, 10));
    direct.SetAutoClearForces(false);
    AddBox(direct, b2_staticBody, 50 * Scale, 120 * Scale, 4);
    b2Body* directBox = AddBox(direct, b2_dynamicBody, 52 * Scale, 20 * Scale, 0.5f);
    directBox->SetAngularVelocity(0.5f);
    Frames(120);
    for (int i = 0; i < 120; ++i) {
        // One step a frame with 10 velocity and 10 position iterations. Forces are cleared by hand
        // since automatic clearing is off.
        direct.Step(1.0f / 60, 10, 10);
        direct.ClearForces();
    }
    EXPECT_EQ(box->x, directBox->GetPosition().x / Scale);
    EXPECT_EQ(box->y, directBox->GetPosition().y / Scale);
    EXPECT_FLOAT_EQ(box->imageAngle, -directBox->GetAngle() * 180.0f / 3.1415927f);
    // The floor's centre at 120, less its half side of 40 pixels, less the box's 5, puts the
    // resting centre at about 75.
    EXPECT_NEAR(box->y, 120 - 40 - 5, 0.5) << "resting on the floor";
    EXPECT_TRUE(box->flags & InstanceFlag_BoundingBoxDirty);
}

TEST_F(PhysicsStep, RestingBodiesRaiseBothEventsEveryFrame)
{
    CInstance* floor = Bound(Floor, 50, 120, b2_staticBody, 4);
    // One pixel, or 0.1 m, above the resting height of 75, so 30 frames are ample for it to land
    // before the counting starts.
    CInstance* box = Bound(Box, 50, 74, b2_dynamicBody, 0.5f);
    Frames(30);
    for (int frame = 0; frame < 3; ++frame) {
        events.clear();
        Frames(1);
        ASSERT_EQ(events.size(), 2u);
        // Either instance may be told first, but the two calls must be the same pair with the
        // roles swapped.
        EXPECT_TRUE((events[0] == std::pair{floor, box} && events[1] == std::pair{box, floor}) ||
                    (events[0] == std::pair{box, floor} && events[1] == std::pair{floor, box}));
    }
}

TEST_F(PhysicsStep, PausedOrStoppedWorldsNeitherMoveNorRaiseEvents)
{
    Bound(Floor, 50, 120, b2_staticBody, 4);
    // Starts above its resting place, so a single step at gravity 10 would shift it by about
    // 10/60² m, or 0.03 pixels, and the exact check on y below would notice.
    CInstance* box = Bound(Box, 50, 74, b2_dynamicBody, 0.5f);
    world->paused = true;
    Frames(10);
    // Each way of holding the world is tried alone: the pause is lifted before the frame rates 0
    // and 0.5, and the normal frame rate returns for the update rate of zero.
    world->paused = false;
    Frames(10, 0);
    Frames(10, 0.5);
    world->updateRate = 0;
    Frames(10);
    EXPECT_EQ(box->y, 74);
    EXPECT_TRUE(events.empty());
}

TEST_F(PhysicsStep, ADestroyedInstanceLosesItsBodyBeforeTheStep)
{
    CInstance* box = Bound(Box, 50, 20, b2_dynamicBody, 0.5f);
    CInstance* other = Bound(Box, 80, 20, b2_dynamicBody, 0.5f);
    box->flags |= InstanceFlag_Destroyed;
    Frames(1);
    EXPECT_EQ(box->physicsObject, nullptr);
    EXPECT_NE(other->physicsObject, nullptr);
    EXPECT_EQ(world->Library().GetBodyCount(), 1);
    // previousPosition is in metres and is taken before the body moves: 20 * 0.1 = 2.
    EXPECT_EQ(other->physicsObject->previousPosition.y, 2.0f) << "where it started the frame";
}

TEST_F(PhysicsStep, AnInstanceDestroyedByAnEventTakesNoMoreEvents)
{
    Bound(Floor, 50, 120, b2_staticBody, 4);
    Bound(Box, 50, 74, b2_dynamicBody, 0.5f);
    Frames(30);
    events.clear();
    Handlers[0] = [this](CInstance* self, CInstance* other) {
        events.push_back({self, other});
        // Code 0 is the box's, so `other` is the floor. Marking it must not cancel the floor's own
        // event for the same contact, but the next frame must raise none.
        other->flags |= InstanceFlag_Destroyed;
    };
    Handlers[1] = [this](CInstance* self, CInstance* other) { events.push_back({self, other}); };
    Frames(1);
    EXPECT_EQ(events.size(), 2u) << "both events of a record run once the pair is chosen";
    events.clear();
    Frames(1);
    EXPECT_TRUE(events.empty());
}

TEST_F(PhysicsStep, TheBindingOffsetTurnsWithTheBody)
{
    CInstance* instance = Bound(Box, 50, 20, b2_kinematicBody, 0.5f);
    // The offset is in pixels and turns with the body: a quarter turn takes (8, 0) to (0, 8), so y
    // goes from 20 to 28. A kinematic body ignores gravity, so nothing else moves it.
    instance->physicsObject->bindingOffset = {8, 0};
    instance->physicsObject->body->SetAngle(3.1415927f / 2);
    Frames(1);
    EXPECT_NEAR(instance->x, 50, 1e-4);
    EXPECT_NEAR(instance->y, 28, 1e-4);
    EXPECT_FLOAT_EQ(instance->imageAngle, -90);
}

TEST_F(PhysicsStep, AWorldsTeardownReleasesItsInstancesBodies)
{
    CInstance* box = Bound(Box, 50, 20, b2_dynamicBody, 0.5f);
    delete world;
    // Cleared because TearDown deletes `world` too, and deleting a null pointer does nothing.
    world = nullptr;
    room.physicsWorld = nullptr;
    EXPECT_EQ(box->physicsObject, nullptr);
}

TEST_F(PhysicsStep, ChangingObjectReleasesTheBody)
{
    CInstance* box = Bound(Box, 50, 20, b2_dynamicBody, 0.5f);
    box->ChangeObject(Floor);
    // No frame runs here: the body goes within ChangeObject itself, not at the next step.
    EXPECT_EQ(box->physicsObject, nullptr);
    EXPECT_EQ(world->Library().GetBodyCount(), 0);
}

// The setter rules of the phy_ variables' body.
TEST_F(PhysicsStep, BodySettersWakeAndStaticBodiesStayStill)
{
    CInstance* wall = Bound(Floor, 0, 0, b2_staticBody, 1);
    PhysicsBody& body = *wall->physicsObject->body;
    body.SetAngularVelocity(2);
    EXPECT_EQ(body.AngularVelocity(), 0);
    // A zero velocity leaves a static body static; a nonzero one turns it kinematic, so that it
    // can move.
    body.SetLinearVelocity({0, 0});
    EXPECT_EQ(body.Type(), PhysicsBody::Static);
    body.SetLinearVelocity({1, 0});
    EXPECT_EQ(body.Type(), PhysicsBody::Kinematic);
    EXPECT_EQ(body.LinearVelocity().x, 1);
    CInstance* box = Bound(Box, 50, 20, b2_dynamicBody, 0.5f);
    PhysicsBody& dynamicBody = *box->physicsObject->body;
    box->physicsObject->body->SetAngularVelocity(0);
    // Put to sleep through the library's own body, so that being awake afterwards can only come
    // from the setter.
    static_cast<Box2DBody&>(dynamicBody).Library()->SetAwake(false);
    dynamicBody.SetPosition({1, 2});
    EXPECT_TRUE(dynamicBody.IsAwake());
    static_cast<Box2DBody&>(dynamicBody).Library()->SetAwake(false);
    dynamicBody.SetAngle(1);
    EXPECT_TRUE(dynamicBody.IsAwake());
    EXPECT_EQ(dynamicBody.Position().x, 1);
    EXPECT_EQ(dynamicBody.Angle(), 1);
}

// The room starts without a physics world; a test that wants one creates it through the builtin,
// and TearDown deletes it through the room.
class PhysicsWorldBuiltins : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        PhysicsWorld_RegisterBuiltins();
        LoadObjects({Named("obj_box")});
    }

    void TearDown() override
    {
        delete room.physicsWorld;
        room.physicsWorld = nullptr;
        ObjectTest::TearDown();
    }

    std::string Call(const char* name, std::initializer_list<RValue> arguments)
    {
        std::vector<RValue> args(arguments);
        int32_t count = 0;
        BuiltinFn function = RegisteredBuiltin(name, &count);
        EXPECT_EQ(count, int32_t(args.size())) << name;
        const ErrorsShown shown;
        return ErrorsOf([&] { CallBuiltinFunction(function, args); });
    }
};

TEST_F(PhysicsWorldBuiltins, WithoutARoomOrAWorldTheyReport)
{
    CurrentRoom = nullptr;
    struct Case {
        const char* name;
        std::initializer_list<RValue> arguments;
        const char* withoutRoom;
        const char* withoutWorld;
    };
    const char* noRoom = "No room is available to create a physics world for";
    const char* noWorld = "The current room does not have a physics world representation";
    // The pause builtin puts its own name in front and gives this same message whether the room or
    // only its world is absent.
    const char* noPause = "physics_pause_enable() The current room does not have a physics world representation";
    const Case cases[] = {
        {"physics_world_gravity", {RValue_Real(0), RValue_Real(1)}, noRoom, noWorld},
        {"physics_world_update_speed", {RValue_Real(30)}, noRoom, noWorld},
        {"physics_world_update_iterations", {RValue_Real(5)}, noRoom, noWorld},
        {"physics_pause_enable", {RValue_Real(1)}, noPause, noPause},
    };
    for (const Case& c : cases) {
        CurrentRoom = nullptr;
        EXPECT_TRUE(Mentions(Call(c.name, c.arguments), c.withoutRoom)) << c.name;
        CurrentRoom = &room;
        EXPECT_TRUE(Mentions(Call(c.name, c.arguments), c.withoutWorld)) << c.name;
    }
    CurrentRoom = nullptr;
    EXPECT_TRUE(Mentions(Call("physics_world_create", {RValue_Real(0.1)}), noRoom));
}

TEST_F(PhysicsWorldBuiltins, CreateAttachesAWorldThenOnlyRescalesIt)
{
    CurrentRoom = &room;
    const bool newRuntime = NewRuntime;
    NewRuntime = false;  // the room speed, not the game-speed timer, gives the update speed
    room.speed = 45;
    EXPECT_EQ(Call("physics_world_create", {RValue_Real(0.5)}), "");
    CPhysicsWorld* world = room.physicsWorld;
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->pixelsToMetres, 0.5f);
    EXPECT_EQ(world->updateRate, 45);
    EXPECT_EQ(world->Gravity().y, 10.0f);
    // Marks the world's contents: finding this body after the second create shows that the world
    // was not rebuilt.
    AddBox(world->Library(), b2_dynamicBody, 1, 1, 0.5f);
    Call("physics_world_update_speed", {RValue_Real(120)});
    Call("physics_world_update_iterations", {RValue_Real(3)});
    Call("physics_world_gravity", {RValue_Real(1), RValue_Real(-2)});
    Call("physics_pause_enable", {RValue_Real(1)});
    EXPECT_EQ(world->updateRate, 120);
    EXPECT_EQ(world->iterations, 3);
    EXPECT_EQ(world->Gravity().x, 1.0f);
    EXPECT_EQ(world->Gravity().y, -2.0f);
    EXPECT_TRUE(world->paused);
    room.speed = 30;
    // The second create takes the scale and the room speed afresh, so the update rate drops from
    // 120 to 30, while the iterations, the bodies and the world object stay.
    Call("physics_world_create", {RValue_Real(0.25)});
    EXPECT_EQ(room.physicsWorld, world);
    EXPECT_EQ(world->pixelsToMetres, 0.25f);
    EXPECT_EQ(world->updateRate, 30);
    EXPECT_EQ(world->iterations, 3);
    EXPECT_EQ(world->Library().GetBodyCount(), 1);
    NewRuntime = newRuntime;
}

}  // namespace
