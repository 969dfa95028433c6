// A room of builder-made objects with a physics world of scale 0.1 and 60 steps a second, for the
// tests of the instance side of physics; every body and fixture description goes after each test.
#pragma once

#include "shell/objects/object_test_support.h"

#include "draw/registered_builtin.h"
#include "error_capture.h"
#include "motion/physics/physics_fixture.h"
#include "motion/physics/physics_world.h"
#include "shell/physics/physics_builtins.h"
#include "shell/physics/physics_step.h"

#include <string>
#include <vector>

class PhysicsRoomTest : public ObjectTest {
protected:
    static constexpr float Scale = 0.1f;

    void SetUp() override
    {
        ObjectTest::SetUp();
        PhysicsBodies_Install();
        Physics_RegisterBuiltins();
    }

    void TearDown() override
    {
        for (CInstance* instance = room.activeInstances.first; instance != nullptr; instance = instance->depthNext)
            instance->FreePhysicsObject();
        ObjectTest::TearDown();
        room.physicsWorld = nullptr;
        delete world;
        PhysicsFixture_DeleteAll();
    }

    // The loaded objects' collision pairs are worked out as at game start.
    void StartWorld()
    {
        ObjectLists_Rebuild();
        CurrentRoom = &room;
        world = new CPhysicsWorld(Scale, 60);
        room.physicsWorld = world;
    }

    void Frames(int count, double fps = 60)
    {
        for (int i = 0; i < count; ++i) PhysicsWorld_Step(world, fps, false);
    }

    // An instance of the object at (x, y) with the body its object's physics settings make.
    CInstance* At(int32_t object, float x, float y)
    {
        CInstance* instance = Make(object);
        instance->x = x;
        instance->y = y;
        PhysicsObject_ResetForRoom(instance, &room);
        return instance;
    }

    // A registered builtin called as scripts call it, with self as self and other; the errors
    // it reports go to `errors` when given.
    RValue Call(const char* name, std::vector<RValue> args, std::string* errors = nullptr, KWObjectBase* self = nullptr)
    {
        int32_t count = 0;
        BuiltinFn function = RegisteredBuiltin(name, &count);
        EXPECT_EQ(count, int32_t(args.size())) << name;
        RValue result = RValue_Real(0);
        const ErrorsShown shown;
        const std::string printed = ErrorsOf([&] { function(result, self, self, int(args.size()), args.data()); });
        if (errors != nullptr) *errors = printed;
        return result;
    }

    CPhysicsWorld* world = nullptr;
};
