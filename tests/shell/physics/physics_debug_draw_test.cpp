// Debug drawing of the physics world on the recording device: the library's colours and the
// centre-of-mass axes in pixels, which flags draw, that the flags go back to 0, and a body's own
// drawing with its circle around the body's origin.
#include "shell/physics/physics_drawing_test.h"

#include "motion/physics/physics_debug_render.h"
#include "motion/physics/physics_test_scene.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Mirrors one untextured vertex as the batch lays it out, 16 bytes with the colour last. LastDraw
// copies raw bytes over it, so the order and size of the fields must stay those of the drawn
// format.
struct Coloured {
    float x, y, z;
    uint32_t colour;
};

class PhysicsDebugDrawing : public PhysicsDrawingTest {
protected:

    std::vector<Coloured> LastDraw()
    {
        // Vertices may still wait in the batch, and only a flush brings them to the device whose
        // log is read next.
        VertexBuilder_Flush();
        const std::vector<uint8_t> bytes = LastDrawnBytes(sizeof(Coloured));
        std::vector<Coloured> vertices(bytes.size() / sizeof(Coloured));
        if (!bytes.empty()) std::memcpy(vertices.data(), bytes.data(), bytes.size());
        return vertices;
    }

    // The x of every vertex of the last draw, in the textured format filled triangles use.
    std::vector<float> LastTexturedXs()
    {
        VertexBuilder_Flush();
        const std::vector<uint8_t> bytes = LastDrawnBytes(24);
        std::vector<float> xs;
        // A textured vertex takes 24 bytes and its x starts at byte 12, so the stride and the
        // offset must change together with that format.
        for (size_t at = 0; at + 24 <= bytes.size(); at += 24) {
            float x = 0;
            std::memcpy(&x, bytes.data() + at + 12, sizeof x);
            xs.push_back(x);
        }
        return xs;
    }

    // Emptying the log after counting lets each check see only what was drawn since the one
    // before.
    uint32_t Drawn()
    {
        VertexBuilder_Flush();
        const uint32_t count = DrawnVertices();
        ClearLog();
        return count;
    }

    void DrawWorld(uint32_t flags) { CallBuiltin("physics_world_draw_debug", {RValue_Real(flags)}); }
};

TEST_F(PhysicsDebugDrawing, LibraryColoursBecomeBytesAndAxesAreFourPixels)
{
    CPhysicsDebugRender render(world->pixelsToMetres);
    render.DrawSegment(b2Vec2(0, 0), b2Vec2(1, 0), b2Color(0.5f, 1.0f, 0));
    std::vector<Coloured> line = LastDraw();
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].x - line[0].x, 10) << "one metre is ten pixels";
    // The mask drops alpha. Red is the lowest byte, so 0x80 there is red's 128, while green's 1.0
    // leaves its byte at 0.
    EXPECT_EQ(line[0].colour & 0xFFFFFF, 0x000080u) << "0.5 gives 128 and 1.0 gives 0";
    ClearLog();
    render.DrawTransform(b2Transform(b2Vec2(1, 1), b2Rot(0)));
    const std::vector<Coloured> axes = LastDraw();
    ASSERT_EQ(axes.size(), 4u);
    // Vertices 0 and 1 are the x axis, 2 and 3 the y axis; 4 pixels are 0.4 m at scale 0.1.
    EXPECT_FLOAT_EQ(axes[1].x - axes[0].x, 4);
    EXPECT_EQ(axes[0].colour & 0xFFFFFF, 0x0000FFu) << "red";
    EXPECT_FLOAT_EQ(axes[3].y - axes[2].y, 4);
    EXPECT_EQ(axes[2].colour & 0xFFFFFF, 0xFF0000u) << "blue";
}

TEST_F(PhysicsDebugDrawing, OnlyTheLibrarysBitsDrawAndTheyAreClearedAfterwards)
{
    AddBox(world->Library(), b2_staticBody, 5, 2, 0.5f);
    DrawWorld(0);
    EXPECT_EQ(Drawn(), 0u);
    // The box is there to be drawn, so a count of 0 means that neither bit reaches the library as
    // a request.
    DrawWorld(16 | 32);
    EXPECT_EQ(Drawn(), 0u);
    DrawWorld(1);
    const std::vector<float> box = LastTexturedXs();
    ASSERT_FALSE(box.empty());
    const auto [least, most] = std::minmax_element(box.begin(), box.end());
    EXPECT_NEAR(*most - *least, 10, 0.05) << "a one-metre box is ten pixels wide";
    EXPECT_NEAR(*least, 45 + GR_DrawOffsetX, 0.05);
    ClearLog();
    // Asking the library directly, without the builtin, uses whatever flags the last call left
    // behind.
    world->Library().DebugDraw();
    EXPECT_EQ(Drawn(), 0u) << "the flags are 0 again";
}

TEST_F(PhysicsDebugDrawing, ABodysCircleIsDrawnAroundItsOrigin)
{
    b2BodyDef definition;
    definition.position.Set(3, 1);
    b2Body* body = world->Library().CreateBody(&definition);
    b2CircleShape circle;
    circle.m_p.Set(1, 0);
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 0);
    PhysicsDebug_DrawBody(*body, world->pixelsToMetres);
    const std::vector<Coloured> outline = LastDraw();
    ASSERT_FALSE(outline.empty());
    const auto [least, most] =
        std::minmax_element(outline.begin(), outline.end(), [](const Coloured& a, const Coloured& b) { return a.x < b.x; });
    // The body's origin is at 3 m, or 30 pixels. The circle's own centre lies 1 m further right,
    // so a drawing that followed it would be centred on 40.
    EXPECT_NEAR((least->x + most->x) / 2, 30 + GR_DrawOffsetX, 0.5) << "not at the circle's own centre";
    EXPECT_NEAR(most->x - least->x, 10, 0.5);
}

}  // namespace
