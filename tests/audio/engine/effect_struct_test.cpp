// Effect structs and their DSP instances: parameters through the tables, the gain glide, the
// bit-crusher's holding and quantising, and one struct in two bus slots.
#include "audio/engine/effect_struct.h"
#include "audio/layer/audio_bus.h"
#include "audio/layer/audio_effect.h"
#include "core/objects/struct_value.h"

#include "core/gc/collector_test_support.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace zorove_al;

namespace {

// Runs each test with a collector and a live bus graph. A struct holds the parameters and a list
// of its DSP instances; putting it in a bus slot adds an instance, and SetParam on the struct
// reaches every instance in the list. The main bus is a collector root, so the collector is set up
// before the buses and torn down after them. GainEffect and BitcrusherEffect are also tested
// alone, on plain sample arrays without a struct or a bus.
class EffectStructs : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        AudioBusManager::Create();
    }
    void TearDown() override
    {
        AudioBusManager::Destroy();
        CollectorTest::TearDown();
    }
};

TEST_F(EffectStructs, ParametersComeFromOptionsOrDefaultsAndAreClampedToTheirTable)
{
    // The first argument picks the effect: 0 is the bit-crusher, 1 the delay, 2 the gain, 3 and 4
    // the filters.
    const AudioEffectStruct* plain = AudioEffectStruct_Create(2, nullptr);
    EXPECT_FLOAT_EQ(plain->GetParam(1), 0.5f) << "the gain effect's default";
    RValue options;
    Struct_Create(&options);
    Struct_AddReal(&options, "gain", 2);
    // A misspelt option is passed over: its 9 must not end up in the gain.
    Struct_AddReal(&options, "gian", 9);
    const AudioEffectStruct* loud = AudioEffectStruct_Create(2, options.object);
    EXPECT_FLOAT_EQ(loud->GetParam(1), 2.0f);
    RValueFree(&options);
    AudioEffectStruct* delay = AudioEffectStruct_Create(1, nullptr);
    delay->SetParam(1, 1e9f);
    EXPECT_FLOAT_EQ(delay->GetParam(1), 5.0f);
    AudioEffectStruct* crusher = AudioEffectStruct_Create(0, nullptr);
    crusher->SetParam(2, 0.7f);
    EXPECT_FLOAT_EQ(crusher->GetParam(2), 1.0f) << "clamped to the row's minimum, then whole";
    crusher->SetParam(3, 7.7f);
    EXPECT_FLOAT_EQ(crusher->GetParam(3), 7.0f) << "an integer row rounds down";
    crusher->SetParam(0, 5.0f);
    EXPECT_FLOAT_EQ(crusher->GetParam(0), 1.0f) << "bypass is a whole number from 0 to 1";
    crusher->SetParam(4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(crusher->GetParam(4))) << "a NaN is stored as it is";
    // Types outside the table, above or below, give null and not a default effect.
    EXPECT_EQ(AudioEffectStruct_Create(7, nullptr), nullptr);
    EXPECT_EQ(AudioEffectStruct_Create(-1, nullptr), nullptr);
}

TEST_F(EffectStructs, AFilterCutoffStaysBelowHalfTheOutputRate)
{
    // Without a device the output rate is 48000.
    struct Row {
        float written;
        float stored;
    };
    // The upper limit of 20000 lies under 24000, half the output rate. 800.5 shows that a cutoff
    // keeps its fraction, unlike the integer rows.
    const Row rows[] = {{30000.0f, 20000.0f}, {5.0f, 10.0f}, {800.5f, 800.5f}};
    for (const int type : {3, 4}) {
        AudioEffectStruct* filter = AudioEffectStruct_Create(type, nullptr);
        for (const Row& row : rows) {
            filter->SetParam(1, row.written);
            EXPECT_FLOAT_EQ(filter->GetParam(1), row.stored) << type << " " << row.written;
        }
    }
}

TEST_F(EffectStructs, AGainEffectGlidesAndKeepsGlidingWhileBypassed)
{
    // The array is indexed like SetParam: 0 is bypass, 1 the gain.
    const float params[] = {0, 1};
    GainEffect gain(params);
    gain.SetParam(1, 0.0f);
    std::vector<float> block(200, 1.0f);
    gain.Process(block.data(), 1, 200);
    // The gain moves before the first sample is scaled, so with a target of 0 sample i is
    // 0.9741598 to the power i + 1.
    EXPECT_NEAR(block[0], 0.9741598f, 1e-6f);
    EXPECT_NEAR(block[189], std::pow(0.9741598f, 190.0f), 1e-5f);
    EXPECT_NEAR(block[189], 0.007f, 0.001f);
    gain.SetParam(1, std::numeric_limits<float>::quiet_NaN());
    // GetGain reports the target, not the gliding value, which is still about 0.005 after 200
    // frames.
    EXPECT_FLOAT_EQ(gain.GetGain(), 0.0f) << "a NaN is ignored";
    GainEffect bypassed(params);
    bypassed.SetParam(0, 1);
    bypassed.SetParam(1, 0.0f);
    std::vector<float> passed(400, 1.0f);
    bypassed.Process(passed.data(), 1, 400);
    EXPECT_FLOAT_EQ(passed[399], 1.0f);
    bypassed.SetParam(0, 0);
    // After 401 steps the glide stands near 0.00003. Had it paused during the bypass, this sample
    // would be about 0.974.
    std::vector<float> after(1, 1.0f);
    bypassed.Process(after.data(), 1, 1);
    EXPECT_LT(after[0], 1e-4f) << "the glide went on while bypassed";
}

TEST_F(EffectStructs, TheBitcrusherQuantisesHoldsAndClips)
{
    struct Row {
        float input;
        float output;
    };
    // Index 2 is the number of frames a sample is held and index 3 the bit depth.
    const float fine[] = {0, 1, 1, 16, 1};
    BitcrusherEffect crusher(fine);
    // Positive samples are scaled by 32767 and negative ones by 32768, so both 1 and -1 can be
    // reached. 0.5 becomes 16383.5, rounds to 16384 and comes back as about 0.500015.
    const Row rows[] = {{0.5f, std::round(0.5f * 32767.0f) / 32767.0f},
                        {-0.3f, std::round(-0.3f * 32768.0f) / 32768.0f},
                        {2.0f, 1.0f},
                        {-2.0f, -1.0f}};
    // All rows share one crusher. With a hold of 1 each call captures afresh, so no row hears the
    // one before it.
    for (const Row& row : rows) {
        float sample = row.input;
        crusher.Process(&sample, 1, 1);
        EXPECT_FLOAT_EQ(sample, row.output) << row.input;
    }
    const float holding[] = {0, 1, 20, 16, 1};
    BitcrusherEffect holder(holding);
    std::vector<float> ramp(40);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 100.0f;
    holder.Process(ramp.data(), 1, 40);
    // Frames 0 to 19 repeat frame 0, and frame 20 takes its own input, 20/100.
    EXPECT_FLOAT_EQ(ramp[19], ramp[0]) << "held for 20 frames";
    EXPECT_NEAR(ramp[20], 0.2f, 1e-4f) << "captured again on the 21st";
    // One frame of nine channels. Quantising would turn 0.5 into about 0.500015, so an unchanged
    // 0.5 in channel 8 shows it was left alone.
    std::vector<float> wide(9, 0.5f);
    holder.Process(wide.data(), 9, 1);
    EXPECT_FLOAT_EQ(wide[8], 0.5f) << "channels from 8 on pass unchanged";
}

TEST_F(EffectStructs, OneStructInTwoSlotsHasTwoInstancesThatBothHearItsWrites)
{
    AudioEffectStruct* gain = AudioEffectStruct_Create(2, nullptr);
    // The root keeps the struct alive once both slots are emptied, since its list is still read
    // after that.
    GcAddRoot(gain);
    AudioBus* mainBus = AudioBusManager::GetMainBus();
    AudioBus_SetEffectSlot(mainBus, 0, gain);
    AudioBus_SetEffectSlot(mainBus, 3, gain);
    ASSERT_EQ(gain->dsps.size(), 2u);
    EXPECT_NE(mainBus->slots[0].dsp, mainBus->slots[3].dsp);
    gain->SetParam(1, 0.25f);
    EXPECT_FLOAT_EQ(static_cast<GainEffect*>(mainBus->slots[0].dsp)->GetGain(), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<GainEffect*>(mainBus->slots[3].dsp)->GetGain(), 0.25f);
    // The slot's old instance leaves the list and the new one joins at the end, so the count stays
    // 2.
    AudioBus_SetEffectSlot(mainBus, 0, gain);
    EXPECT_EQ(gain->dsps.size(), 2u) << "writing the struct back replaces its instance";
    EXPECT_EQ(mainBus->slots[0].dsp, gain->dsps.back()) << "with a fresh one";
    AudioBus_SetEffectSlot(mainBus, 8, gain);
    EXPECT_EQ(gain->dsps.size(), 2u) << "an index past the slots does nothing";
    AudioBus_SetEffectSlot(mainBus, 0, nullptr);
    AudioBus_SetEffectSlot(mainBus, 3, nullptr);
    EXPECT_TRUE(gain->dsps.empty());
    GcRemoveRoot(gain);
}

TEST_F(EffectStructs, AStructInABusSlotLivesAsLongAsTheBus)
{
    AudioEffectStruct* crusher = AudioEffectStruct_Create(0, nullptr);
    AudioBus_SetEffectSlot(AudioBusManager::GetMainBus(), 1, crusher);
    // The struct has no root of its own here, so only the mark through the bus slot carries it
    // through the collection.
    CollectFully();
    EXPECT_EQ(AudioBusManager::GetMainBus()->slots[1].effect, crusher) << "the main bus, a root, marks it";
    EXPECT_EQ(crusher->dsps.size(), 1u);
    AudioBus_SetEffectSlot(AudioBusManager::GetMainBus(), 1, nullptr);
}

}  // namespace
