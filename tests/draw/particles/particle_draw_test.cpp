// Drawing particle systems on the recording device: where a system's drawing stops, and that
// normal blending is back after an additive type however the drawing ended.
#include "draw/particles/particle_draw.h"
#include "draw/particles/particles.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/support/graphics_test_support.h"

#include <gtest/gtest.h>

namespace {

class ParticleDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        Particles_Init();
        system = ParticleSystem_Create();
        type = ParticleType_Create();
        D3DState_Apply(true);
        VertexBuilder_Flush();
        ClearLog();
    }
    void TearDown() override
    {
        Particles_Shutdown();
        RecordingGraphics::TearDown();
    }

    Particle& Add(int32_t life)
    {
        ParticleSystem_CreateParticles(system, 10, 10, type, 1);
        Particle& p = ParticleSystem_Get(system)->particles.back();
        p.life = life;
        return p;
    }

    // Vertices the device drew for the system.
    size_t DrawnVertices()
    {
        ParticleSystem_DrawNow(system);
        VertexBuilder_Flush();
        size_t vertices = 0;
        for (const std::string& line : Lines({"Draw "})) vertices += std::stoul(line.substr(5));
        return vertices;
    }

    int32_t system = -1;
    int32_t type = -1;
};

TEST_F(ParticleDraw, EachParticleIsOneQuadOfTwoTriangles)
{
    Add(10);
    Add(10);
    EXPECT_EQ(DrawnVertices(), 12u);
}

struct StopCase {
    const char* name;
    int32_t shape;
    int32_t secondLife;
};

class ParticleDrawStops : public ParticleDraw, public testing::WithParamInterface<StopCase> {};

TEST_P(ParticleDrawStops, AtTheFirstParticleThatCannotDrawAndLeavesNormalBlending)
{
    ParticleType_Get(type)->additive = true;
    Add(10);
    Add(GetParam().secondLife);
    Add(10);
    ParticleType_Get(type)->shape = GetParam().shape;
    const size_t expected = GetParam().shape == 0 ? 6 : 0;
    EXPECT_EQ(DrawnVertices(), expected);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_DestBlend), 6) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Stops, ParticleDrawStops,
    testing::Values(StopCase{"life 0", 0, 0}, StopCase{"negative shape", -1, 10}, StopCase{"shape past 13", 14, 10}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::to_string(info.index); });

TEST_F(ParticleDraw, TheLegacyDrawFindsSystemsByDepth)
{
    ParticleSystem_Get(system)->depth = 5;
    const int32_t second = ParticleSystem_Create();
    ParticleSystem_Get(second)->depth = -3;
    EXPECT_EQ(ParticleSystems_MaxDepth(), 5);
    EXPECT_EQ(ParticleSystems_NextDepthBelow(5), -3);
    EXPECT_EQ(ParticleSystems_NextDepthBelow(-3), -1e9f);
    ParticleSystem_Get(second)->autoDraw = false;
    EXPECT_EQ(ParticleSystems_NextDepthBelow(5), -1e9f);
}

}  // namespace
