// Effects on room layers: game start attaches the effects room files name and those layer names
// ask for, with their stored parameters; the effects step runs each effect once a frame even when
// a definition and its run-time copy share it; methods reach the effect layers; game end takes
// every effect off.
#include "rooms/layers/layer_test_support.h"

#include "core/values/value_conversion.h"
#include "draw/effects/effect_instances.h"
#include "draw/effects/effects_manager.h"
#include "draw/effects/layer_effect_values.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/shaders.h"

namespace {

int64_t FakeNow = 0;
int64_t Now() { return FakeNow; }
void Sleep(int64_t) {}

class LayerEffects : public LayerTest {
public:
    void SetUp() override
    {
        LayerTest::SetUp();
        GR_Frame_SetClock({Now, Sleep});
    }
    void TearDown() override
    {
        FX_EndGame();
        Room_FreeAll();
        Shader_FreeAll();
        LayerTest::TearDown();
    }

    // A room of the table holding these layers, as the room chunk makes them.
    CRoom* TableRoom(std::vector<Layer> layers)
    {
        Game game = GameWith(std::move(layers));
        for (const char* name : {"_filter_wave_shader", "tint_shader"})
            game.shaders.push_back(datafile::Shader{name, 2, {}, datafile::ShaderStageSource{"#version 330 core\n"},
                                                    datafile::ShaderStageSource{"#version 330 core\n"}});
        Adopt(datafile::WriteDataFile(game));
        // Loaded after the image is adopted, which frees the shaders of the one before.
        DataImageReader reader(GameData.image, GameData.size, ReaderChunkOf(image_, "SHDR"));
        testing::internal::CaptureStdout();
        Shader_LoadChunk(reader);
        testing::internal::GetCapturedStdout();
        CRoom* room = Room_GetByIndex(Room_Add());
        RoomRecordClaims claims;
        room->LoadLayers(RoomReader(), LayerListOffset(), claims);
        return room;
    }

    static KWObjectBase* HostOf(CRoom* room, const char* layerName)
    {
        for (RoomLayer* layer = room->layers.first; layer; layer = layer->next)
            if (std::strcmp(layer->name, layerName) == 0) return FX_GetFilterHost(&layer->effect);
        return nullptr;
    }

    static double Member(KWObjectBase* host, const char* name)
    {
        RValue* member = host ? host->FindMemberByName(name) : nullptr;
        return member ? RValueToReal(member) : -999.0;
    }

};

TEST_F(LayerEffects, GameStartAttachesNamedAndStoredEffects)
{
    CRoom* room = TableRoom({
        Layer{.name = "filter_wave", .id = 1, .content = LayerEffect{}},
        Layer{.name = "Tinted", .id = 2, .effectType = "tint", .effectProperties = {{0, "strength", "2.5"}},
              .content = LayerEffect{}},
        Layer{.name = "Plain", .id = 3, .content = LayerEffect{}},
        Layer{.name = "effect_rain", .id = 4, .content = LayerEffect{}},
    });
    FX_Init();
    KWObjectBase* wave = HostOf(room, "filter_wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_STREQ(static_cast<FilterHost*>(wave)->shader->name, "_filter_wave_shader");
    EXPECT_EQ(Member(wave, "vlAffectsSingleLayerOnly"), 0.0);
    KWObjectBase* tint = HostOf(room, "Tinted");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(Member(tint, "strength"), 2.5);
    EXPECT_EQ(Member(tint, "vlAffectsSingleLayerOnly"), 0.0);  // an effect layer affects what lies below
    EXPECT_EQ(HostOf(room, "Plain"), nullptr);
    EXPECT_EQ(HostOf(room, "effect_rain"), nullptr);  // a scripted effect whose constructor script the game lacks
    EXPECT_EQ(room->effectLayers, (std::vector<int32_t>{1, 2}));

    FX_EndGame();
    EXPECT_EQ(HostOf(room, "filter_wave"), nullptr);
    EXPECT_TRUE(room->effectLayers.empty());
}

TEST_F(LayerEffects, AnEffectSharedWithARunTimeCopyStepsOnceAFrame)
{
    CRoom* definition = TableRoom({Layer{.name = "filter_wave", .id = 1, .content = LayerEffect{}}});
    FX_Init();
    CRoom& copy = NewRoom();
    copy.CopyLayers(definition);
    auto* host = static_cast<FilterHost*>(HostOf(&copy, "filter_wave"));
    ASSERT_EQ(host, static_cast<FilterHost*>(HostOf(definition, "filter_wave")));
    FakeNow = 1000;
    FX_Step(definition);
    FakeNow = 3000;
    FX_Step(&copy);  // a new frame
    EXPECT_EQ(host->elapsed, 2000);
    FakeNow = 9000;
    EffectInstance* instance = FX_GetEffectInstance(&LayerFindById(&copy, 1)->effect);
    instance->lastSteppedFrame = FX_FrameCount();  // already stepped in this frame
    FX_Step(&copy);
    EXPECT_EQ(host->elapsed, 2000);

    host->surface = 5;
    FX_CallMethodOnLayers("cleanup", &copy, false);
    EXPECT_EQ(host->surface, -1);
    LayerFindById(&copy, 1)->visible = false;
    host->surface = 5;
    FX_CallMethodOnLayers("cleanup", &copy, true);
    EXPECT_EQ(host->surface, 5);
}

}  // namespace
