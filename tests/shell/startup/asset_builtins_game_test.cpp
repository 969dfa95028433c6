// A game of our builder whose create event, written as bytecode, uses the asset builtins through
// the real runner: it makes a path with path_add and path_add_point and starts the instance on it,
// tags its own object and reads the tag back, and puts an effect made with fx_create on its layer.
// Its step event reports where the instance is, so the frames show it moving along the path, and
// its draw-GUI event a pixel of the drawn room, which the effect's filter inverts.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "shell/frame/fake_frame_clock.h"

#include "core/runtime/message_pump.h"
#include "shell/startup/game_code_text.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Arguments are pushed last first. The path runs from the instance's place (320, 240) to the right.
const std::string kPathAndTag =
    "call.i path_add 0\npop.v.v self.route\n" +
    PushInt(100) + PushInt(240) + PushInt(320) + "push.v self.route\ncall.i path_add_point 4\npopz.v\n" +
    PushInt(100) + PushInt(240) + PushInt(420) + "push.v self.route\ncall.i path_add_point 4\npopz.v\n" +
    PushInt(1) + PushInt(0) + PushInt(4) + "push.v self.route\ncall.i path_start 4\npopz.v\n" +
    PushText("enemy") + PushText("obj_min") + "call.i asset_add_tags 2\npopz.v\n" +
    PushText("enemy") + PushText("obj_min") + "call.i asset_has_tags 2\n" + ShowValue("tagged {0}");
const std::string kEffect =
    PushText("_filter_tint") + "call.i fx_create 1\npop.v.v self.tint\n" +
    "push.v self.tint\n" + PushText("Instances") + "call.i layer_set_fx 2\npopz.v\n" +
    PushText("Instances") + "call.i layer_get_fx 1\ncall.i fx_get_name 1\n" + ShowValue("effect {0}") +
    PushText("Instances") + "call.i layer_fx_is_enabled 1\n" + ShowValue("enabled {0}");

const std::string kAssetStepEvent = "push.v self.x\n" + ShowValue("x {0}");

// What the room looks like once drawn: a pixel of the application surface.
const std::string kDrawGuiEvent = PushInt(5) + PushInt(5) + "push.v builtin.application_surface\ncall.i surface_getpixel 3\n" +
                                  ShowValue("pixel {0}");

// The filter inverts the colours of what lies under the layer.
const char kVertex[] = R"(#version 330 core
layout(std140) uniform Matrices_vs0 { mat4 vl_Matrices[5]; };
in vec2 TEXCOORD0;
in vec4 COLOR0;
in vec3 POSITION0;
out vec2 uv;
void main() { gl_Position = vl_Matrices[4] * vec4(POSITION0, 1.0); uv = TEXCOORD0; }
)";
const char kPixel[] = R"(#version 330 core
uniform sampler2D vl_BaseTexture_s0;
in vec2 uv;
out vec4 result;
void main() { vec4 c = texture(vl_BaseTexture_s0, uv); result = vec4((1.0 - c.rgb) * c.a, c.a); }
)";

void RunFrames()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    if (++frame < 4) return;
    PostQuitToMainWindow();
    PumpMessages();
}

class AssetBuiltinsGameTest : public RunnerChildTest {
protected:
    AssetBuiltinsGameTest() : RunnerChildTest("ZOROVE_ASSET_BUILTINS_GAME_TEST_FOLDER") {}

    // Runs the game whose create event is `create` for four frames; the debug output.
    std::string Run(const std::string& create)
    {
        datafile::Game game = datafile::MinimalGame();
        game.effectDescriptions = {{"_filter_tint", R"({"name": "_filter_tint", "type": "filter", "parameters": []})"}};
        game.shaders = {datafile::Shader{"_filter_tint_shader", 2, {"in_Position"}, datafile::ShaderStageSource{kVertex},
                                         datafile::ShaderStageSource{kPixel}}};
        const uint32_t createCode = datafile::AddAssembledCode(game, "create_event", create);
        const uint32_t step = datafile::AddAssembledCode(game, "step_event", kAssetStepEvent);
        const uint32_t gui = datafile::AddAssembledCode(game, "draw_gui_event", kDrawGuiEvent);
        game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = createCode});
        game.objects[0]->events.push_back({.type = 3, .subtype = 0, .codeIndex = step});
        game.objects[0]->events.push_back({.type = 8, .subtype = 64, .codeIndex = gui});
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
        RunnerPhases phases = StartupPhases;
        phases.runFrame = RunFrames;
        EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "");
        return Read("debug.txt");
    }
};

}  // namespace

TEST_F(AssetBuiltinsGameTest, AnInstanceFollowsAMadePathAndItsLayerIsDrawnThroughAMadeEffect)
{
    const std::string debug = Run(kPathAndTag + kEffect);
    for (const char* line : {"tagged 1\n", "effect _filter_tint\n", "enabled 1\n", "x 324\n", "x 328\n", "x 332\n",
             "pixel 16777215\n"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\nin:\n" << debug;
}

TEST_F(AssetBuiltinsGameTest, WithoutTheEffectTheRoomIsDrawnAsItIs)
{
    const std::string debug = Run(kPathAndTag);
    EXPECT_NE(debug.find("pixel 0\n"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("pixel 16777215\n"), std::string::npos) << debug;
}
