// Particles through the whole runner, headless: a builder-made game whose instance, at its create
// event, streams red disks from an emitter and starts a green explosion through the builtins, as
// game code calls them. A few frames later the systems hold particles and the application surface
// shows both colours where they were made.
#include "shell/frame/handler_game_run.h"

#include "draw/particles/particles.h"

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t ParticlesProbedFrame = 6;
constexpr double RedColour = 0x0000FF, GreenColour = 0x00FF00;
constexpr int32_t DiskShape = 1, ExplosionKind = 0, RectangleRegion = 0, LinearDistribution = 0;

// The create event: a stream of red disks around (320, 240) and a green explosion at (100, 100).
void StartParticles(CInstance*, CInstance*)
{
    const double system = CallWithNumbers("part_system_create", {});
    const double type = CallWithNumbers("part_type_create", {});
    CallWithNumbers("part_type_shape", {type, DiskShape});
    CallWithNumbers("part_type_size", {type, 0.25, 0.25, 0, 0});
    CallWithNumbers("part_type_colour1", {type, RedColour});
    CallWithNumbers("part_type_life", {type, 100, 100});
    const double emitter = CallWithNumbers("part_emitter_create", {system});
    CallWithNumbers("part_emitter_region", {system, emitter, 300, 340, 220, 260, RectangleRegion, LinearDistribution});
    CallWithNumbers("part_emitter_stream", {system, emitter, type, 5});
    CallWithNumbers("effect_create_above", {ExplosionKind, 100, 100, 1, GreenColour});
}

int64_t ParticlesAlive()
{
    int64_t count = 0;
    for (int32_t system = 0; system < 64; ++system)
        if (const CParticleSystem* s = ParticleSystem_Get(system)) count += int64_t(s->particles.size());
    return count;
}

void WriteParticlesProbe(std::ostream& lines)
{
    lines << "alive=" << ParticlesAlive() << "\n";
    const SurfacePixels surface = ApplicationSurfacePixels();
    if (!surface.pixels.empty() && surface.width >= 400 && surface.height >= 300) {
        lines << "red at the emitter=" << PixelsOf(surface, 320, 240, 0, 40) << "\n";
        lines << "green at the emitter=" << PixelsOf(surface, 320, 240, 8, 40) << "\n";
        lines << "green at the explosion=" << PixelsOf(surface, 100, 100, 8, 40) << "\n";
        lines << "red at the explosion=" << PixelsOf(surface, 100, 100, 0, 40) << "\n";
    }
}

class ParticlesRun : public HandlerGameRun {
protected:
    ParticlesRun() : HandlerGameRun("ZOROVE_PARTICLES_RUN_TEST_FOLDER") {}
};

}  // namespace

TEST_F(ParticlesRun, StreamedParticlesAndAnEffectShowOnTheApplicationSurface)
{
    Game game = MinimalGame();
    game.objects[0]->events.push_back(ObjectEvent{0, 0, 0});
    const auto values = Run(game, {StartParticles}, ParticlesProbedFrame, WriteParticlesProbe);
    ASSERT_TRUE(values.contains("red at the emitter")) << Read("output.txt");
    EXPECT_GT(values.at("alive"), 20) << "five a step from the stream, and the explosion's";
    EXPECT_GT(values.at("red at the emitter"), 0);
    EXPECT_EQ(values.at("green at the emitter"), 0);
    EXPECT_GT(values.at("green at the explosion"), 0);
    EXPECT_EQ(values.at("red at the explosion"), 0);
}
