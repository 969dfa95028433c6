// Particles through the whole runner, headless: a builder-made game whose instance, at its create
// event, streams red disks from an emitter and starts a green explosion through the builtins, as
// game code calls them. A few frames later the systems hold particles and the application surface
// shows both colours where they were made.
#include "shell/frame/fake_frame_clock.h"
#include "shell/objects/object_test_support.h"

#include "core/code/compiled_calls.h"
#include "core/code/function_lookup.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/message_pump.h"
#include "draw/particles/particles.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "shell/startup/probe_file.h"
#include "shell/startup/runner_child_test.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t ProbedFrameNumber = 6;
constexpr double Red = 0x0000FF, Green = 0x00FF00;
constexpr int32_t DiskShape = 1, ExplosionKind = 0, RectangleRegion = 0, LinearDistribution = 0;

double Call(const char* name, std::vector<double> numbers)
{
    int32_t index = -1;
    if (!Function_Find(name, &index)) return -12345;
    std::vector<RValue> values;
    for (double n : numbers) values.push_back(RValue_Real(n));
    std::vector<RValue*> pointers;
    for (RValue& value : values) pointers.push_back(&value);
    RValue result = RValue_Real(0);
    CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
    return result.real;
}

// The create event: a stream of red disks around (320, 240) and a green explosion at (100, 100).
void StartParticles(CInstance*, CInstance*)
{
    const double system = Call("part_system_create", {});
    const double type = Call("part_type_create", {});
    Call("part_type_shape", {type, DiskShape});
    Call("part_type_size", {type, 0.25, 0.25, 0, 0});
    Call("part_type_colour1", {type, Red});
    Call("part_type_life", {type, 100, 100});
    const double emitter = Call("part_emitter_create", {system});
    Call("part_emitter_region", {system, emitter, 300, 340, 220, 260, RectangleRegion, LinearDistribution});
    Call("part_emitter_stream", {system, emitter, type, 5});
    Call("effect_create_above", {ExplosionKind, 100, 100, 1, Green});
}

int64_t ParticlesAlive()
{
    int64_t count = 0;
    for (int32_t system = 0; system < 64; ++system)
        if (const CParticleSystem* s = ParticleSystem_Get(system)) count += int64_t(s->particles.size());
    return count;
}

// Pixels of the application surface mostly of one channel, inside a square around a point.
int32_t PixelsOf(const std::vector<uint32_t>& pixels, int32_t width, int32_t cx, int32_t cy, int shift)
{
    int32_t count = 0;
    for (int32_t y = cy - 40; y < cy + 40; ++y) {
        for (int32_t x = cx - 40; x < cx + 40; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            const int channel = int(p >> shift & 0xFF), others = int(p & 0xFF) + int(p >> 8 & 0xFF) + int(p >> 16 & 0xFF) - channel;
            if (channel > 100 && others < channel) ++count;
        }
    }
    return count;
}

void ProbedFrame()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    if (++frame < ProbedFrameNumber) return;
    std::ofstream lines(ProbeFile());
    lines << "alive=" << ParticlesAlive() << "\n";
    const int32_t width = GR_Surface_GetWidth(ApplicationSurfaceId), height = GR_Surface_GetHeight(ApplicationSurfaceId);
    D3DTexture* native = GR_Texture_GetNative(GR_Surface_GetTexture(ApplicationSurfaceId));
    uint32_t* read = native != nullptr ? GR_Texture_ReadPixels(native, 0, 0, width, height) : nullptr;
    if (read != nullptr && width >= 400 && height >= 300) {
        const std::vector<uint32_t> pixels(read, read + size_t(width) * size_t(height));
        lines << "red at the emitter=" << PixelsOf(pixels, width, 320, 240, 0) << "\n";
        lines << "green at the emitter=" << PixelsOf(pixels, width, 320, 240, 8) << "\n";
        lines << "green at the explosion=" << PixelsOf(pixels, width, 100, 100, 8) << "\n";
        lines << "red at the explosion=" << PixelsOf(pixels, width, 100, 100, 0) << "\n";
    }
    MemoryManager_Free(read);
    lines.close();
    PostQuitToMainWindow();
    PumpMessages();
}

class ParticlesRun : public RunnerChildTest {
protected:
    ParticlesRun() : RunnerChildTest("ZOROVE_PARTICLES_RUN_TEST_FOLDER") {}

    std::map<std::string, int64_t> Run()
    {
        Game game = MinimalGame();
        game.objects[0]->events.push_back(ObjectEvent{0, 0, 0});
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
        ProbeFile() = folder / "probe.txt";
        EXPECT_EXIT(RunChild(), testing::ExitedWithCode(0), "");
        const std::map<std::string, int64_t> values = ReadProbeValues();
        return values;
    }

private:
    [[noreturn]] void RunChild() const
    {
        Handlers[0] = StartParticles;
        GameLink_SetFill(FillHandlerLink);
        RunnerPhases phases = StartupPhases;
        phases.runFrame = ProbedFrame;
        RunRunner({"-game", (folder / "game.win").string()}, phases);
    }
};

}  // namespace

TEST_F(ParticlesRun, StreamedParticlesAndAnEffectShowOnTheApplicationSurface)
{
    const auto values = Run();
    ASSERT_TRUE(values.contains("red at the emitter")) << Read("output.txt");
    EXPECT_GT(values.at("alive"), 20) << "five a step from the stream, and the explosion's";
    EXPECT_GT(values.at("red at the emitter"), 0);
    EXPECT_EQ(values.at("green at the emitter"), 0);
    EXPECT_GT(values.at("green at the explosion"), 0);
    EXPECT_EQ(values.at("red at the explosion"), 0);
}
