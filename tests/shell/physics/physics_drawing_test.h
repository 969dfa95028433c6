// The recording device with a current room whose physics world has scale 0.1, for the tests of
// physics drawing; the physics builtins are registered and the circle tables filled.
#pragma once

#include "gfx/support/graphics_test_support.h"

#include "draw/registered_builtin.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/state/draw_state.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "shell/physics/physics_builtins.h"

#include <vector>

class PhysicsDrawingTest : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_SetView2D(0, 0, float(kWidth), float(kHeight), 0);
        GR_Draw_SetCirclePrecision(24);
        Physics_RegisterBuiltins();
        world = new CPhysicsWorld(0.1f, 60);
        room.physicsWorld = world;
        CurrentRoom = &room;
        ClearLog();
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        CurrentRoom = nullptr;
        room.physicsWorld = nullptr;
        delete world;
        RecordingGraphics::TearDown();
    }

    // The registered builtin called with no self, then the batch flushed.
    void CallBuiltin(const char* name, std::vector<RValue> args)
    {
        int32_t count = 0;
        BuiltinFn function = RegisteredBuiltin(name, &count);
        ASSERT_EQ(count, int32_t(args.size())) << name;
        RValue result = RValue_Real(0);
        function(result, nullptr, nullptr, int(args.size()), args.data());
        VertexBuilder_Flush();
    }

    CRoom room;
    CPhysicsWorld* world = nullptr;
};
