// Drawing physics particles on the recording device: six vertices a particle at its pixel
// position with the frame's texture rectangle, the type-mask and category filter, frames wrapped
// into the sprite, batches of whole quads, and the _ext form's colour and turn.
#include "shell/physics/physics_drawing_test.h"

#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "motion/physics/particles/particle_system.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <cstring>
#include <vector>

namespace {

// Checks the particle drawing builtins by reading back the vertices that reached the recording
// device. The fixture builds a small four-frame sprite and places particles directly in the
// world's particle system; a test then calls a builtin by name and compares vertex counts or
// decoded corners. Textured mirrors the layout of the recorded bytes, 24 to a vertex with the
// texture position first, so it must change along with that layout. The device log is shared, so
// it is cleared between draws whose counts are compared.
struct Textured {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

class PhysicsParticleDrawing : public PhysicsDrawingTest {
protected:
    void SetUp() override
    {
        PhysicsDrawingTest::SetUp();
        MakeSprite();
        ClearLog();
    }

    void TearDown() override
    {
        // Sprites and textures are released before the base fixture's own tear-down, the reverse
        // of the order in SetUp.
        VertexBuilder_EndFrame();
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        PhysicsDrawingTest::TearDown();
    }

    // Four frames of 4 x 2 texels side by side on a 16 x 2 texture, origin (1, 1).
    void MakeSprite()
    {
        const std::vector<uint32_t> pixels(16 * 2, 0xFFFFFFFF);
        const int32_t texture =
            GR_Texture_CreateFromData(16, 2, reinterpret_cast<const uint8_t*>(pixels.data()), uint32_t(pixels.size() * 4));
        sprite = Sprite_CreateEmpty();
        char name[] = "spr_drop";
        Sprite_SetSlot(sprite, new CSprite(), name);
        CSprite* made = Sprite_GetByIndex(sprite);
        made->width = 4;
        made->height = 2;
        made->originX = made->originY = 1;
        made->frameCount = made->ownedEntryCount = made->entryCount = 4;
        made->ownsEntries = true;
        made->entries = new TexturePageEntry*[4];
        // Frame i starts at texel 4 * i, so on the 16-texel texture frame 3 covers u from 12/16 to
        // 16/16.
        for (int16_t i = 0; i < 4; ++i) made->entries[i] = new TexturePageEntry{int16_t(i * 4), 0, 4, 2, 0, 0, 4, 2, 4, 2, int16_t(texture)};
    }

    void Particle(float x, float y, uint32_t flags = 0, int32_t category = 0)
    {
        // Pixels become metres at ten to one, so (20, 10) is stored as (2, 1).
        world->Particles().Create(flags, b2Vec2(x * 0.1f, y * 0.1f), b2Vec2(0, 0), {255, 0, 0, 128}, category);
    }

    void Draw(std::vector<RValue> args, const char* name = "physics_particle_draw") { CallBuiltin(name, std::move(args)); }

    Textured Drawn(uint32_t i) const
    {
        const std::vector<uint8_t> bytes = LastDrawnBytes(sizeof(Textured));
        Textured vertex{};
        // An index past the recorded bytes yields a vertex of zeros, not a read beyond the buffer.
        if ((i + 1) * sizeof vertex <= bytes.size()) std::memcpy(&vertex, bytes.data() + i * sizeof vertex, sizeof vertex);
        return vertex;
    }

    static RValue Real(double value) { return RValue_Real(value); }

    int32_t sprite = -1;
};

TEST_F(PhysicsParticleDrawing, EachParticleIsAQuadOfTheFrameAtItsPlace)
{
    Particle(20, 10);
    Draw({Real(0), Real(0), Real(sprite), Real(-1)});
    ASSERT_EQ(DrawnVertices(), 6u);
    const Textured topLeft = Drawn(0);
    EXPECT_FLOAT_EQ(topLeft.x, 19);
    EXPECT_FLOAT_EQ(topLeft.y, 9);
    EXPECT_FLOAT_EQ(topLeft.u, 12.0f / 16) << "frame -1 of four is frame 3";
    EXPECT_EQ(topLeft.colour, 0x800000FFu) << "the particle's own colour and alpha";
    // Vertex 2 is the corner opposite vertex 0: 19 + 4 and 9 + 2.
    const Textured bottomRight = Drawn(2);
    EXPECT_FLOAT_EQ(bottomRight.x, 23);
    EXPECT_FLOAT_EQ(bottomRight.y, 11);
    EXPECT_FLOAT_EQ(bottomRight.u, 1.0f);
}

TEST_F(PhysicsParticleDrawing, TheTypeMaskAndCategoryChooseTheParticles)
{
    Particle(10, 10);
    Particle(10, 10, 4);
    Particle(10, 10, 8, 3);
    Draw({Real(0), Real(0), Real(sprite), Real(0)});
    EXPECT_EQ(DrawnVertices(), 6u) << "mask 0: plain particles only";
    ClearLog();
    // Category 0 does not filter, and the plain particle passes this mask too: 3 particles of 6
    // vertices are 18.
    Draw({Real(4 | 8), Real(0), Real(sprite), Real(0)});
    EXPECT_EQ(DrawnVertices(), 18u);
    ClearLog();
    Draw({Real(4 | 8), Real(3), Real(sprite), Real(0)});
    EXPECT_EQ(DrawnVertices(), 6u) << "category 3 only";
    ClearLog();
    Draw({Real(0), Real(0), Real(sprite + 1), Real(0)});
    EXPECT_EQ(DrawnVertices(), 0u) << "no such sprite";
}

TEST_F(PhysicsParticleDrawing, ManyParticlesGoInBatchesOfWholeQuads)
{
    // The grid repeats after 60 * 30 = 1800 particles, so the last 1200 lie on earlier ones and
    // must still be drawn: 3000 * 6 = 18000.
    for (int i = 0; i < 3000; ++i) Particle(float(i % 60), float(i / 60 % 30));
    Draw({Real(0), Real(0), Real(sprite), Real(0)});
    EXPECT_EQ(DrawnVertices(), 18000u);
}

TEST_F(PhysicsParticleDrawing, TheExtendedFormScalesTurnsAndColours)
{
    Particle(20, 10);
    Draw({Real(0), Real(0), Real(sprite), Real(0), Real(2), Real(1), Real(90), Real(0x00FF00), Real(0.5)},
         "physics_particle_draw_ext");
    ASSERT_EQ(DrawnVertices(), 6u);
    const Textured topLeft = Drawn(0);
    // The given colour replaces the particle's red, and alpha 0.5 * 255 = 127.5 is cut to 127,
    // 0x7F.
    EXPECT_EQ(topLeft.colour, 0x7F00FF00u);
    // The corner (-2, -1) turned a quarter counter-clockwise on screen.
    EXPECT_NEAR(topLeft.x, 20 - 1, 1e-4);
    EXPECT_NEAR(topLeft.y, 10 + 2, 1e-4);
}

}  // namespace
