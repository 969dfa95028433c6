// Vector sprites through the whole runner, headless: a builder-made game whose instance shows a
// red vector sprite of the data file by the default draw, while another instance adds a green
// ".kws" sprite lying beside the game at its create event and draws it in its draw event. A few
// frames later the application surface shows both.
#include "shell/frame/fake_frame_clock.h"
#include "shell/objects/object_test_support.h"

#include "core/code/compiled_calls.h"
#include "core/code/function_lookup.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/message_pump.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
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

constexpr int32_t ProbedFrameNumber = 4;
constexpr int32_t CreateEvent = 0, DrawEvent = 8;

double AddedSprite = -1;

RValue Call(const char* name, std::vector<RValue> values)
{
    int32_t index = -1;
    RValue result = RValue_Real(-12345);
    if (!Function_Find(name, &index)) return result;
    std::vector<RValue*> pointers;
    for (RValue& value : values) pointers.push_back(&value);
    CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
    return result;
}

void AddKws(CInstance*, CInstance*)
{
    RValue name{};
    RValueSetString(&name, "green.kws");
    AddedSprite = Call("sprite_add", {name, RValue_Real(1), RValue_Real(0), RValue_Real(0), RValue_Real(10), RValue_Real(10)}).real;
    RValueFree(&name);
}

void DrawKws(CInstance*, CInstance*)
{
    Call("draw_sprite", {RValue_Real(AddedSprite), RValue_Real(0), RValue_Real(100), RValue_Real(100)});
}

// A square of side `side` pixels of one solid colour, its origin in its middle for the data file.
datafile::VectorSprite SquareSprite(uint32_t colour, float side)
{
    const float t = side * 20;
    datafile::VectorSprite sprite;
    datafile::VectorItemShape item{.characterId = 1};
    item.groups = {{{{.type = 1, .colour = colour}}, {}, {{.fillVertices = {{0, 0}, {t, 0}, {t, t}, {0, t}}, .fillTriangles = {{0, 1, 2}, {0, 2, 3}}}}}};
    sprite.items = {item};
    sprite.bounds = {0, t, 0, t};
    sprite.frames = {{{0, t, 0, t}, {{.characterId = 1, .item = 0, .depth = 1}}}};
    return sprite;
}

// Pixels mostly of one channel inside a square of 20 around a point.
int32_t PixelsOf(const std::vector<uint32_t>& pixels, int32_t width, int32_t cx, int32_t cy, int shift)
{
    int32_t count = 0;
    for (int32_t y = cy - 10; y < cy + 10; ++y) {
        for (int32_t x = cx - 10; x < cx + 10; ++x) {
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
    lines << "added=" << int64_t(AddedSprite) << "\n";
    const int32_t width = GR_Surface_GetWidth(ApplicationSurfaceId), height = GR_Surface_GetHeight(ApplicationSurfaceId);
    D3DTexture* native = GR_Texture_GetNative(GR_Surface_GetTexture(ApplicationSurfaceId));
    uint32_t* read = native != nullptr ? GR_Texture_ReadPixels(native, 0, 0, width, height) : nullptr;
    if (read != nullptr && width >= 400 && height >= 300) {
        const std::vector<uint32_t> pixels(read, read + size_t(width) * size_t(height));
        lines << "red at the instance=" << PixelsOf(pixels, width, 320, 240, 0) << "\n";
        lines << "green at the instance=" << PixelsOf(pixels, width, 320, 240, 8) << "\n";
        lines << "green at the drawn file=" << PixelsOf(pixels, width, 100, 100, 8) << "\n";
        lines << "red at the drawn file=" << PixelsOf(pixels, width, 100, 100, 0) << "\n";
    }
    MemoryManager_Free(read);
    lines.close();
    PostQuitToMainWindow();
    PumpMessages();
}

class VectorSpritesRun : public RunnerChildTest {
protected:
    VectorSpritesRun() : RunnerChildTest("ZOROVE_VECTOR_SPRITES_RUN_TEST_FOLDER") {}

    std::map<std::string, int64_t> Run()
    {
        Game game = MinimalGame();
        game.sprites = {datafile::Sprite{.name = "spr_red", .width = 20, .height = 20, .originX = 10, .originY = 10,
            .headerVersion = 1, .kind = 1, .vector = SquareSprite(0xFF0000FF, 20)}};
        game.objects[0]->sprite = 0;
        game.objects.push_back(Object{.name = "obj_drawer", .events = {ObjectEvent{CreateEvent, 0, 0}, ObjectEvent{DrawEvent, 0, 1}}});
        game.rooms[0]->instances.push_back(datafile::RoomInstance{.x = 0, .y = 0, .object = 1, .id = 100002});
        game.rooms[0]->layers[0].content = datafile::LayerInstances{{100001, 100002}};
        game.header.lastInstanceId = 100002;
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
        WriteImageFile(folder / "green.kws", datafile::EncodeVectorPayload(SquareSprite(0xFF00FF00, 20)));
        ProbeFile() = folder / "probe.txt";
        EXPECT_EXIT(RunChild(), testing::ExitedWithCode(0), "");
        const std::map<std::string, int64_t> values = ReadProbeValues();
        return values;
    }

private:
    [[noreturn]] void RunChild() const
    {
        Handlers[0] = AddKws;
        Handlers[1] = DrawKws;
        GameLink_SetFill(FillHandlerLink);
        RunnerPhases phases = StartupPhases;
        phases.runFrame = ProbedFrame;
        RunRunner({"-game", (folder / "game.win").string()}, phases);
    }
};

}  // namespace

TEST_F(VectorSpritesRun, DataFileAndKwsVectorSpritesShowOnTheApplicationSurface)
{
    const auto values = Run();
    ASSERT_TRUE(values.contains("red at the instance")) << Read("output.txt");
    EXPECT_EQ(values.at("added"), 1);
    EXPECT_EQ(values.at("red at the instance"), 400);
    EXPECT_EQ(values.at("green at the instance"), 0);
    EXPECT_EQ(values.at("green at the drawn file"), 400);
    EXPECT_EQ(values.at("red at the drawn file"), 0);
}
