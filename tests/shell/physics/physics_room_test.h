// A room of builder-made objects with a physics world of scale 0.1 and 60 steps a second, for the
// tests of the instance side of physics; every body and fixture description goes after each test.
#pragma once

#include "shell/objects/object_test_support.h"

#include "motion/physics/physics_fixture.h"
#include "motion/physics/physics_world.h"
#include "shell/physics/physics_step.h"

class PhysicsRoomTest : public ObjectTest {
protected:
    static constexpr float Scale = 0.1f;

    void SetUp() override
    {
        ObjectTest::SetUp();
        PhysicsBodies_Install();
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

    CPhysicsWorld* world = nullptr;
};
