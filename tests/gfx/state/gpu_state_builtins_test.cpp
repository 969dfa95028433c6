// The gpu_* builtins called as scripts call them: what each setter leaves in the render states and
// what the getters read back, their refusals, the whole state through a ds_map, and the 3D
// module's registration order.
#include "gfx/state/render_state_manager.h"
#include "gfx/support/builtin_call_support.h"
#include "stdlib/containers/ds_map.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

RValue R(double number) { return RValue_Real(number); }

// The runtime flag and the render states are globals shared between tests, so both are reset after
// each test, even when an assertion has ended it early.
class GpuStateBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewRuntime = true;
        RenderStates.SetDefaults();
    }
    void TearDown() override
    {
        RenderStates.SetDefaults();
        NewRuntime = false;
    }
};

// One row is a setter call, then a getter call that must show its effect. The two need not match:
// a row may read through the other spelling, through one component of a group, or from another
// stage to show that it was left alone.
struct StateCase {
    const char* setter;
    std::vector<RValue> args;
    const char* getter;
    std::vector<RValue> getterArgs;
    std::vector<double> answer;  // one number, or the array the getter returns
};

std::vector<double> Answer(const RValue& result)
{
    if (RValueKind(&result) == ValueKind_Array) return Doubles(result);
    return {result.real};
}

TEST_F(GpuStateBuiltins, EverySetterIsReadBackByItsGetter)
{
    // Rows whose answer differs from the input show the rules. Blend enable 2 reads back as 1.
    // Mode 3 reads back as the pair {1, 4} and the pair (5, 6) as mode 0, but once separate alpha
    // factors are set the mode is -1, even with 5 and 6 for colour. An array may be longer than
    // needed: {5, 2, 9} acts as (5, 2), which is mode 1. Fog colours come back with the top byte
    // filled, so 0x0000FF gives 0xFF0000FF, or 4278190335.
    const StateCase cases[] = {
        {"gpu_set_blendenable", {R(2)}, "gpu_get_blendenable", {}, {1}},
        {"gpu_set_ztestenable", {R(1)}, "gpu_get_ztestenable", {}, {1}},
        {"gpu_set_zwriteenable", {R(0)}, "gpu_get_zwriteenable", {}, {0}},
        {"gpu_set_alphatestenable", {R(1)}, "gpu_get_alphatestenable", {}, {1}},
        {"gpu_set_alphatestref", {R(300)}, "gpu_get_alphatestref", {}, {300}},
        {"gpu_set_zfunc", {R(7)}, "gpu_get_zfunc", {}, {7}},
        {"gpu_set_cullmode", {R(2)}, "gpu_get_cullmode", {}, {2}},
        {"gpu_set_blendmode", {R(1)}, "gpu_get_blendmode", {}, {1}},
        {"gpu_set_blendmode", {R(3)}, "gpu_get_blendmode_ext", {}, {1, 4}},
        {"gpu_set_blendmode_ext", {R(5), R(6)}, "gpu_get_blendmode", {}, {0}},
        {"gpu_set_blendmode_ext", {Array({5, 2, 9})}, "gpu_get_blendmode", {}, {1}},
        {"gpu_set_blendmode_ext_sepalpha", {R(5), R(6), R(1), R(1)}, "gpu_get_blendmode", {}, {-1}},
        {"gpu_set_blendmode_ext_sepalpha", {Array({3, 4, 7, 8})}, "gpu_get_blendmode_ext_sepalpha", {}, {3, 4, 7, 8}},
        {"gpu_set_blendmode_ext_sepalpha", {R(3), R(4), R(7), R(8)}, "gpu_get_blendmode_src", {}, {3}},
        {"gpu_set_blendmode_ext_sepalpha", {R(3), R(4), R(7), R(8)}, "gpu_get_blendmode_dest", {}, {4}},
        {"gpu_set_blendmode_ext_sepalpha", {R(3), R(4), R(7), R(8)}, "gpu_get_blendmode_srcalpha", {}, {7}},
        {"gpu_set_blendmode_ext_sepalpha", {R(3), R(4), R(7), R(8)}, "gpu_get_blendmode_destalpha", {}, {8}},
        {"gpu_set_colourwriteenable", {R(1), R(0), R(1), R(0)}, "gpu_get_colorwriteenable", {}, {1, 0, 1, 0}},
        {"gpu_set_colorwriteenable", {Array({0, 1, 0, 1})}, "gpu_get_colourwriteenable", {}, {0, 1, 0, 1}},
        {"gpu_set_fog", {R(1), R(0x0000FF), R(10), R(100)}, "gpu_get_fog", {}, {1, 4278190335.0, 10, 100}},
        {"gpu_set_fog", {Array({1, 0x00FF00, 2, 3})}, "gpu_get_fog", {}, {1, 4278255360.0, 2, 3}},
        {"gpu_set_texfilter", {R(0)}, "gpu_get_texfilter", {}, {0}},
        {"gpu_set_tex_filter", {R(0)}, "gpu_get_tex_filter_ext", {R(7)}, {0}},
        {"gpu_set_texfilter_ext", {R(3), R(0)}, "gpu_get_texfilter_ext", {R(3)}, {0}},
        {"gpu_set_tex_filter_ext", {R(3), R(0)}, "gpu_get_texfilter", {}, {1}},
        {"gpu_set_texrepeat", {R(1)}, "gpu_get_texrepeat", {}, {1}},
        {"gpu_set_tex_repeat", {R(1)}, "gpu_get_tex_repeat_ext", {R(5)}, {1}},
        {"gpu_set_texrepeat_ext", {R(2), R(1)}, "gpu_get_texrepeat_ext", {R(2)}, {1}},
        {"gpu_set_tex_repeat_ext", {R(2), R(1)}, "gpu_get_tex_repeat", {}, {0}},
        {"gpu_set_tex_mip_filter", {R(2)}, "gpu_get_tex_mip_filter_ext", {R(6)}, {2}},
        {"gpu_set_tex_mip_filter_ext", {R(1), R(2)}, "gpu_get_tex_mip_filter", {}, {1}},
        {"gpu_set_tex_mip_bias", {R(-0.5)}, "gpu_get_tex_mip_bias", {}, {-0.5}},
        {"gpu_set_tex_mip_bias_ext", {R(4), R(1.5)}, "gpu_get_tex_mip_bias_ext", {R(4)}, {1.5}},
        {"gpu_set_tex_min_mip", {R(2)}, "gpu_get_tex_min_mip", {}, {2}},
        {"gpu_set_tex_min_mip_ext", {R(4), R(3)}, "gpu_get_tex_min_mip_ext", {R(4)}, {3}},
        {"gpu_set_tex_max_mip", {R(5)}, "gpu_get_tex_max_mip", {}, {5}},
        {"gpu_set_tex_max_mip_ext", {R(4), R(6)}, "gpu_get_tex_max_mip_ext", {R(4)}, {6}},
        {"gpu_set_tex_max_aniso", {R(1)}, "gpu_get_tex_max_aniso", {}, {1}},
        {"gpu_set_tex_max_aniso_ext", {R(4), R(16)}, "gpu_get_tex_max_aniso_ext", {R(4)}, {16}},
        {"gpu_set_tex_mip_enable", {R(1)}, "gpu_get_tex_mip_enable", {}, {1}},
        {"gpu_set_tex_mip_enable_ext", {R(4), R(0)}, "gpu_get_tex_mip_enable_ext", {R(4)}, {0}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(std::string(c.setter) + " / " + c.getter);
        // Each row must start from the defaults. The row that sets the filter of stage 3 expects
        // the plain getter to answer 1, but earlier rows set the filter to 0 without naming a
        // stage, and that 0 would still be there.
        RenderStates.SetDefaults();
        Call set = Builtin(c.setter, c.args);
        EXPECT_EQ(set.console, "");
        EXPECT_EQ(set.result.real, -1.0);
        Call get = Builtin(c.getter, c.getterArgs);
        EXPECT_EQ(get.console, "");
        EXPECT_EQ(Answer(get.result), c.answer);
    }
}

TEST_F(GpuStateBuiltins, TheStoredWordsAreThoseTheScriptsAskedFor)
{
    // The getter turns this 2 into 1, yet the stored word stays 2, while the depth write word is
    // reduced to 1 when it is set. Code that reads the words directly must expect both forms.
    Builtin("gpu_set_blendenable", {R(2)});
    Builtin("gpu_set_zwriteenable", {R(2)});
    Builtin("gpu_set_colourwriteenable", {R(1), R(0), R(1), R(0)});
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_BlendEnable), 2);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_DepthWrite), 1);
    // The four switches are packed into one word, the first in bit 0: on, off, on, off gives 1 + 4
    // = 5.
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_ColourWriteMask), 5);
    Builtin("gpu_set_blendmode_ext_sepalpha", {R(5), R(6), R(1), R(1)});
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_SeparateAlphaBlend), 1);
    Builtin("gpu_set_blendmode", {R(2)});
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_SeparateAlphaBlend), 0);
}

TEST_F(GpuStateBuiltins, FogOffKeepsTheEarlierColourAndRange)
{
    Builtin("gpu_set_fog", {R(1), R(0x0000FF), R(10), R(100)});
    // With the enable argument at 0, the 20 and 30 given here do not replace the stored 10 and
    // 100, so a script can switch fog off and still read its earlier range.
    Builtin("gpu_set_fog", {R(0), R(255), R(20), R(30)});
    EXPECT_EQ(Doubles(Builtin("gpu_get_fog", {}).result), (std::vector<double>{0, 4278190335.0, 10, 100}));
}

TEST_F(GpuStateBuiltins, BadCountsAndArraysAreReportedAndChangeNothing)
{
    // The message may carry another name than the builtin called: gpu_set_colorwriteenable reports
    // as gpu_set_colourwriteenable, and gpu_set_tex_max_aniso as gpu_set_texmaxaniso.
    struct Refusal {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // A single argument is taken for the array form, so a lone 5 is refused as an invalid array
    // and not as a wrong count. The array lengths are minimums: {5} is too short for two values,
    // though a longer array is accepted. The first message is split into two literals because a
    // hex escape takes in each hex digit that follows it, and the a of the second half would
    // otherwise join \x0c.
    const Refusal refusals[] = {
        {"gpu_set_blendenable", {},
         "gpu_set_blendenable() - wrong number of parameters (takes a single true\x0c"
         "alse parameter)"},
        {"gpu_set_alphatestref", {R(1), R(2)},
         "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
        {"gpu_set_cullmode", {}, "gpu_set_cullmode() - should be passed a single parameter"},
        {"gpu_set_blendmode_ext", {R(1), R(2), R(3)}, "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_blendmode_ext", {R(5)}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendmode_ext", {Array({5})}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendmode_ext_sepalpha", {Array({5, 2, 9})},
         "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
        {"gpu_set_colorwriteenable", {R(1), R(1)}, "gpu_set_colourwriteenable() - should be passed four parameters"},
        {"gpu_set_fog", {R(1), R(2)},
         "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_fog", {Array({1, 2, 3})}, "gpu_set_fog() - invalid array (must be 4 values)"},
        {"gpu_set_tex_filter_ext", {R(1)},
         "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
        {"gpu_set_tex_max_aniso", {}, "gpu_set_texmaxaniso() - should be passed a single parameter"},
        {"gpu_get_blendmode", {R(1)}, "gpu_get_blendmode() - shouldn't take any arguments"},
        {"gpu_get_colourwriteenable", {R(1)}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_tex_max_mip_ext", {}, "gpu_get_texmaxmip_ext() - should take stage index"},
        {"gpu_get_tex_max_aniso", {R(0)}, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
        {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map"},
        {"gpu_set_state", {R(123456)}, "gpu_set_state() - ds_map index is invalid"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        RenderStates.SetDefaults();
        // Applying the defaults leaves nothing pending, so a nonzero AnyDirty after the call would
        // mean that the refused builtin had written a state.
        RenderStates.ApplyAll();
        std::string console = Builtin(refusal.name, refusal.args).console;
        EXPECT_TRUE(ShowsError(console, refusal.message)) << console;
        EXPECT_EQ(RenderStates.AnyDirty(), 0u);
    }
}

TEST_F(GpuStateBuiltins, AnisotropyOutsideOneToSixteenIsOnlyLogged)
{
    // 0 and 17 are the nearest whole values outside the range. Both setters print the same line,
    // which names the plain one, and stage 9 does not silence it: the value is judged even when
    // the stage is out of range.
    for (double value : {0.0, 17.0}) {
        std::string console = Builtin("gpu_set_tex_max_aniso", {R(value)}).console;
        EXPECT_EQ(console, "gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        console = Builtin("gpu_set_tex_max_aniso_ext", {R(9), R(value)}).console;
        EXPECT_EQ(console, "gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
    }
    // The refused values left stage 0 at its default of 16. The lower bound 1 is then accepted and
    // reaches the last stage too.
    EXPECT_EQ(RenderStates.GetSamplerState(0, SamplerState_MaxAnisotropy), 16);
    Builtin("gpu_set_tex_max_aniso", {R(1)});
    EXPECT_EQ(RenderStates.GetSamplerState(7, SamplerState_MaxAnisotropy), 1);
}

TEST_F(GpuStateBuiltins, AStageOutsideTheEightIsIgnoredWithoutAMessage)
{
    // Valid stages run from 0 to 7, so 8 and -1 are the first on either side. The answer for such
    // a stage depends on the getter: 0 from gpu_get_texfilter_ext, -1 from
    // gpu_get_tex_min_mip_ext.
    Call set = Builtin("gpu_set_texfilter_ext", {R(8), R(1)});
    Call get = Builtin("gpu_get_texfilter_ext", {R(8)});
    Call minMip = Builtin("gpu_get_tex_min_mip_ext", {R(-1)});
    EXPECT_EQ(set.console + get.console + minMip.console, "");
    EXPECT_EQ(get.result.real, 0.0);
    EXPECT_EQ(minMip.result.real, -1.0);
}

// gpu_get_state hands the caller a ds_map to destroy, so this fixture records the handles its
// tests obtain and destroys them at the end. A test must not destroy a recorded map itself, or
// TearDown would destroy the handle a second time.
class GpuStateMap : public GpuStateBuiltins {
protected:
    void TearDown() override
    {
        for (int32_t handle : maps_) DsMap_Destroy(handle);
        GpuStateBuiltins::TearDown();
    }
    int32_t Snapshot()
    {
        int32_t handle = int32_t(Builtin("gpu_get_state", {}).result.real);
        maps_.push_back(handle);
        return handle;
    }
    std::vector<int32_t> maps_;
};

// Flattens the whole state into one vector, render states first and then stage by stage, so that
// two moments can be compared with ==. It also reads render states that the map has no key for.
std::vector<int32_t> PendingWords()
{
    std::vector<int32_t> words;
    for (int i = 0; i < kRenderStateCount; ++i) words.push_back(RenderStates.GetRenderState(i));
    for (int stage = 0; stage < kTextureStages; ++stage)
        for (int state = 0; state < kSamplerStateCount; ++state) words.push_back(RenderStates.GetSamplerState(stage, state));
    return words;
}

TEST_F(GpuStateMap, TheMapOfEveryStateRestoresThemAfterAnyChange)
{
    // Fog and a bias on one stage move away from the defaults, so the round trip has to carry a
    // colour word with its top bit set, a negative fraction, and a key for a stage other than 0.
    Builtin("gpu_set_fog", {R(1), R(0x0000FF), R(10), R(100)});
    Builtin("gpu_set_tex_mip_bias_ext", {R(3), R(-2.25)});
    const std::vector<int32_t> before = PendingWords();
    int32_t handle = Snapshot();
    CDS_Map* map = DsMap_FromIndex(handle);
    ASSERT_NE(map, nullptr);
    // 98 entries: the 18 render states listed below, plus ten sampler states for each of the eight
    // stages.
    EXPECT_EQ(map->Size(), 98);

    std::mt19937 random(7);
    // Scramble no state that the map does not carry. PendingWords reads those too, so a random
    // word in one of them would survive gpu_set_state and fail the final comparison. A new render
    // key in the map belongs in this list and in the count of 98.
    const int kRenderKeyStates[] = {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 18, 24, 33, 34, 35};
    for (int state : kRenderKeyStates) RenderStates.SetRenderState(state, int32_t(random()));
    for (int stage = 0; stage < kTextureStages; ++stage)
        for (int state = 0; state < kSamplerStateCount; ++state)
            RenderStates.SetSamplerState(stage, state, int32_t(random()));
    // Without this check, a scramble that changed nothing would let the restore pass without doing
    // any work.
    ASSERT_NE(PendingWords(), before);

    EXPECT_EQ(Builtin("gpu_set_state", {R(handle)}).console, "");
    EXPECT_EQ(PendingWords(), before);
    // As a signed word this colour is negative. Comparing it unsigned shows that the top byte came
    // through the map intact.
    EXPECT_EQ(uint32_t(RenderStates.GetRenderState(RenderState_FogColour)), 0xFF0000FFu);
}

TEST_F(GpuStateMap, SamplerKeysNameTheirStageByTheDigitsThatFollow)
{
    struct KeyCase {
        const char* key;
        int stage;  // -1: no state changes
    };
    // No digits means stage 0, even with another letter after the name, and 5 means stage 5. 12 is
    // past the last stage. The two long numbers exceed 32 and 64 bits, so a parser that let them
    // overflow could end up on a real stage; they must be ignored, like the unknown key
    // fogdensity.
    const KeyCase cases[] = {
        {"magfilter", 0}, {"magfilterx", 0}, {"magfilter5", 5}, {"magfilter12", -1},
        {"magfilter99999999999", -1}, {"magfilter99999999999999999999", -1}, {"fogdensity", -1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        RenderStates.SetDefaults();
        const std::vector<int32_t> before = PendingWords();
        int32_t handle = DsMap_Create();
        maps_.push_back(handle);
        DsMap_FromIndex(handle)->AddFromCStrings(c.key, 0.0, nullptr);
        EXPECT_EQ(Builtin("gpu_set_state", {R(handle)}).console, "");
        if (c.stage < 0) {
            EXPECT_EQ(PendingWords(), before);
            continue;
        }
        EXPECT_EQ(RenderStates.GetSamplerState(c.stage, SamplerState_MagFilter), 0);
        // A map need not be complete: one key changes one state, and the neighbouring state of the
        // same stage keeps its default.
        EXPECT_EQ(RenderStates.GetSamplerState(c.stage, SamplerState_MinFilter), 1);
    }
}

std::vector<std::string> NamesFrom(int32_t first, int32_t count)
{
    std::vector<std::string> names;
    for (int32_t id = first; id < first + count; ++id) {
        // An id that yields no name leaves this null, which becomes an empty string below;
        // building a std::string from a null pointer is undefined.
        const char* name = nullptr;
        BuiltinFn function = nullptr;
        int32_t argumentCount = 0;
        Function_GetEntry(id, &name, &function, &argumentCount);
        names.push_back(name ? name : "");
    }
    return names;
}

TEST(Graphics3DModule, RegistersTwelveNamesOrTheHundredInTheirOrder)
{
    RegisterModules();
    const std::vector<std::string> first = {"matrix_get", "matrix_set", "matrix_build_identity", "matrix_build",
        "matrix_build_lookat", "matrix_build_projection_ortho", "matrix_build_projection_perspective",
        "matrix_build_projection_perspective_fov", "matrix_multiply", "matrix_transform_vertex", "draw_texture_flush",
        "draw_flush"};
    std::vector<std::string> all = first;
    const std::vector<std::string> rest = {"matrix_stack_push", "matrix_stack_pop", "matrix_stack_set",
        "matrix_stack_clear", "matrix_stack_top", "matrix_stack_is_empty", "gpu_set_blendenable",
        "gpu_set_ztestenable", "gpu_set_zfunc", "gpu_set_zwriteenable", "gpu_set_fog", "gpu_set_cullmode",
        "gpu_set_blendmode", "gpu_set_blendmode_ext", "gpu_set_blendmode_ext_sepalpha", "gpu_set_colorwriteenable",
        "gpu_set_colourwriteenable", "gpu_set_alphatestenable", "gpu_set_alphatestref", "gpu_set_texfilter",
        "gpu_set_texfilter_ext", "gpu_set_texrepeat", "gpu_set_texrepeat_ext", "gpu_set_tex_filter",
        "gpu_set_tex_filter_ext", "gpu_set_tex_repeat", "gpu_set_tex_repeat_ext", "gpu_set_tex_mip_filter",
        "gpu_set_tex_mip_filter_ext", "gpu_set_tex_mip_bias", "gpu_set_tex_mip_bias_ext", "gpu_set_tex_min_mip",
        "gpu_set_tex_min_mip_ext", "gpu_set_tex_max_mip", "gpu_set_tex_max_mip_ext", "gpu_set_tex_max_aniso",
        "gpu_set_tex_max_aniso_ext", "gpu_set_tex_mip_enable", "gpu_set_tex_mip_enable_ext", "gpu_get_blendenable",
        "gpu_get_ztestenable", "gpu_get_zfunc", "gpu_get_zwriteenable", "gpu_get_fog", "gpu_get_cullmode",
        "gpu_get_blendmode", "gpu_get_blendmode_ext", "gpu_get_blendmode_ext_sepalpha", "gpu_get_blendmode_src",
        "gpu_get_blendmode_dest", "gpu_get_blendmode_srcalpha", "gpu_get_blendmode_destalpha",
        "gpu_get_colorwriteenable", "gpu_get_colourwriteenable", "gpu_get_alphatestenable", "gpu_get_alphatestref",
        "gpu_get_texfilter", "gpu_get_texfilter_ext", "gpu_get_texrepeat", "gpu_get_texrepeat_ext",
        "gpu_get_tex_filter", "gpu_get_tex_filter_ext", "gpu_get_tex_repeat", "gpu_get_tex_repeat_ext",
        "gpu_get_tex_mip_filter", "gpu_get_tex_mip_filter_ext", "gpu_get_tex_mip_bias", "gpu_get_tex_mip_bias_ext",
        "gpu_get_tex_min_mip", "gpu_get_tex_min_mip_ext", "gpu_get_tex_max_mip", "gpu_get_tex_max_mip_ext",
        "gpu_get_tex_max_aniso", "gpu_get_tex_max_aniso_ext", "gpu_get_tex_mip_enable", "gpu_get_tex_mip_enable_ext",
        "gpu_push_state", "gpu_pop_state", "gpu_get_state", "gpu_set_state", "draw_light_define_ambient",
        "draw_light_define_direction", "draw_light_define_point", "draw_light_enable", "draw_set_lighting",
        "draw_light_get_ambient", "draw_light_get", "draw_get_lighting"};
    all.insert(all.end(), rest.begin(), rest.end());
    ASSERT_EQ(all.size(), 100u);
    // The old runtime's pass registered the first twelve; the new runtime's pass follows at once.
    const int32_t oldPass = Builtin_FindIndex("matrix_get");
    // matrix_get is registered in both passes, so the lookup must answer with the earlier id; with
    // the later one, both ranges would be off by twelve.
    EXPECT_EQ(NamesFrom(oldPass, 12), first);
    EXPECT_EQ(NamesFrom(oldPass + 12, 100), all);
}

}  // namespace

// gpu_set_state inside a script's walk of its own map, twice the same NaN among the keys, leaves
// the walk where it was: it visits every key its undisturbed walk visits (one NaN twin of the two:
// a walk may skip a twin) and ends.
TEST_F(GpuStateMap, ApplyingTheMapInsideAWalkOfItLeavesTheWalkVisitingEveryKey)
{
    const int32_t handle = Snapshot();
    CDS_Map* map = DsMap_FromIndex(handle);
    ASSERT_NE(map, nullptr);
    const RValue nan = R(std::nan("")), value = R(1);
    // NaN compares unequal to itself, so the second Add does not replace the first entry: 98
    // entries become 100.
    map->Add(&nan, &value);
    map->Add(&nan, &value);
    ASSERT_EQ(map->Size(), 100);
    // The undisturbed walk is the yardstick. The limit of 200, twice the map's size, turns a walk
    // that never ends into a failed count instead of a hang.
    int32_t alone = 0;
    for (DsMapPair* pair = map->FindFirst(); pair != nullptr && alone < 200; pair = map->FindNext(&pair->key)) ++alone;
    EXPECT_EQ(alone, 99);
    int32_t visited = 0;
    for (DsMapPair* pair = map->FindFirst(); pair != nullptr && visited < 200; pair = map->FindNext(&pair->key)) {
        ++visited;
        // The loop reads pair->key after this call, so applying a map must neither free nor move
        // the entries of that map.
        EXPECT_EQ(Builtin("gpu_set_state", {R(handle)}).console, "");
    }
    EXPECT_EQ(visited, alone);
}
