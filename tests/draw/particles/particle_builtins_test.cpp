// The part_* builtins as scripts call them: the stores of the type setters, the slots that
// destroyed systems and emitters leave for reuse, and part_emitter_stream's console lines.
#include "draw/particles/particle_builtins.h"
#include "draw/particles/particles.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Looks the builtin up by name and calls it the way a script would: the numbers are boxed as
// reals, handed over as an array of pointers, and the answer is read back as a real. The result
// starts at 0, so a builtin that stores no result reads as 0 here. A name that is not registered
// fails the test under that name.
double CallParticleBuiltin(const char* name, std::initializer_list<double> arguments)
{
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue> values;
    for (double a : arguments) values.push_back(RValue_Real(a));
    // The pointers are collected in a second loop, once the values are complete. Taken while the
    // values were still being added, they could dangle, because a growing vector moves its
    // elements.
    std::vector<RValue*> pointers;
    for (RValue& value : values) pointers.push_back(&value);
    RValue result = RValue_Real(0);
    CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
    return result.real;
}

class ParticleBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        // One name stands for the whole set: when it is found, the builtins are taken as
        // registered and only the particle tables are set up anew for the test.
        int32_t index;
        if (!Function_Find("part_type_create", &index)) Particles_RegisterBuiltins();
        Particles_Init();
    }
    void TearDown() override { Particles_Shutdown(); }
};

// Two alphas are spread over three stored ones: 1 stays the first, 0 becomes the third, and the
// middle one is their mean, (1 + 0) / 2 = 0.5. That value is exact in a float, so a plain equality
// check is enough.
TEST_F(ParticleBuiltins, AlphaTwoPutsTheMeanAtMidLife)
{
    const double t = CallParticleBuiltin("part_type_create", {});
    CallParticleBuiltin("part_type_alpha2", {t, 1, 0});
    const CParticleType& type = *ParticleType_Get(int32_t(t));
    EXPECT_EQ(type.alpha1, 1);
    EXPECT_EQ(type.alpha2, 0.5f);
    EXPECT_EQ(type.alpha3, 0);
}

// A type holds both a sprite and a shape, and -1 in the sprite field means that none is set.
// Setting a shape has to put the -1 back, or the sprite 3 set before would remain in the type.
TEST_F(ParticleBuiltins, AShapeAfterASpriteDrawsTheShapeAgain)
{
    const double t = CallParticleBuiltin("part_type_create", {});
    CallParticleBuiltin("part_type_sprite", {t, 3, 1, 0, 0});
    EXPECT_EQ(ParticleType_Get(int32_t(t))->sprite, 3);
    CallParticleBuiltin("part_type_shape", {t, 4});
    EXPECT_EQ(ParticleType_Get(int32_t(t))->sprite, -1);
    EXPECT_EQ(ParticleType_Get(int32_t(t))->shape, 4);
}

// The six colour bounds all differ, so a kept value also shows which field it came from. The clear
// resets the colour mode to 0 and the first colour to white, while the blend flag and the fields
// holding 4, 5 and 6 keep what was set.
TEST_F(ParticleBuiltins, AClearKeepsTheBlendAndTheLastThreeChannelBounds)
{
    const double t = CallParticleBuiltin("part_type_create", {});
    CallParticleBuiltin("part_type_blend", {t, 1});
    CallParticleBuiltin("part_type_colour_rgb", {t, 1, 2, 3, 4, 5, 6});
    CallParticleBuiltin("part_type_clear", {t});
    const CParticleType& type = *ParticleType_Get(int32_t(t));
    EXPECT_TRUE(type.additive);
    EXPECT_EQ(type.colourMode, 0);
    EXPECT_EQ(type.colour1, 0xFFFFFFu);
    EXPECT_EQ(type.colourParam4, 4u);
    EXPECT_EQ(type.colourParam5, 5u);
    EXPECT_EQ(type.colourParam6, 6u);
}

// One table of slots under test, named by the builtins that fill and empty it. With withinSystem
// set, both builtins take the system's index as their first argument, since emitters are numbered
// inside their system.
struct SlotCase {
    const char* create;
    const char* destroy;
    bool withinSystem;
};

class SlotReuse : public ParticleBuiltins, public testing::WithParamInterface<SlotCase> {};

// Works with relative indices only, because the system made first already takes a slot of its own
// in the part_system_create case. If the three creations give 1, 2 and 3, destroying 2 makes the
// next creation answer 2 and the one after it 4.
TEST_P(SlotReuse, ADestroyedSlotIsTakenFirst)
{
    const double system = CallParticleBuiltin("part_system_create", {});
    auto create = [&] { return GetParam().withinSystem ? CallParticleBuiltin(GetParam().create, {system}) : CallParticleBuiltin(GetParam().create, {}); };
    auto destroy = [&](double index) {
        if (GetParam().withinSystem) CallParticleBuiltin(GetParam().destroy, {system, index});
        else CallParticleBuiltin(GetParam().destroy, {index});
    };
    // The declarators are initialised from left to right, so third is sure to be the newest slot,
    // and third + 1 is the end of the table once the hole is filled.
    const double first = create(), second = create(), third = create();
    destroy(second);
    EXPECT_EQ(create(), second);
    EXPECT_EQ(create(), third + 1);
    EXPECT_NE(first, second);
}

INSTANTIATE_TEST_SUITE_P(Tables, SlotReuse,
    testing::Values(SlotCase{"part_system_create", "part_system_destroy", false},
                    SlotCase{"part_type_create", "part_type_destroy", false},
                    SlotCase{"part_emitter_create", "part_emitter_destroy", true}));

// The new system holds a single emitter, so the index one past the system and the one past the
// emitter both name nothing. Each call gets one of them wrong, which brings out the two different
// messages, and the real emitter's stream number must still be 0 afterwards.
TEST_F(ParticleBuiltins, AStreamForAMissingSystemOrEmitterStoresNothingAndSaysWhy)
{
    const double system = CallParticleBuiltin("part_system_create", {});
    const double emitter = CallParticleBuiltin("part_emitter_create", {system});
    testing::internal::CaptureStdout();
    CallParticleBuiltin("part_emitter_stream", {system + 1, emitter, 0, 5});
    CallParticleBuiltin("part_emitter_stream", {system, emitter + 1, 0, 5});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("part_emitter_stream :: particle system does not exist!"), std::string::npos);
    EXPECT_NE(printed.find("part_emitter_stream :: specified emitter does not exist"), std::string::npos);
    EXPECT_EQ(ParticleSystem_Get(int32_t(system))->emitters[0].streamNumber, 0);
}

// Destroying an emitter leaves its entry in the system's list. The stream setter accepts that
// entry and stores 5 in it, while part_emitter_exists already answers 0, so the two do not use the
// same test for a valid emitter.
TEST_F(ParticleBuiltins, ADestroyedEmittersStreamCanStillBeSet)
{
    const double system = CallParticleBuiltin("part_system_create", {});
    const double emitter = CallParticleBuiltin("part_emitter_create", {system});
    CallParticleBuiltin("part_emitter_destroy", {system, emitter});
    CallParticleBuiltin("part_emitter_stream", {system, emitter, 0, 5});
    EXPECT_EQ(ParticleSystem_Get(int32_t(system))->emitters[0].streamNumber, 5);
    EXPECT_EQ(CallParticleBuiltin("part_emitter_exists", {system, emitter}), 0);
}

// Counts of lines in what the console printed.
size_t CountLines(const std::string& printed, const std::string& line)
{
    size_t count = 0;
    // The search goes on one character after each hit, so this counts occurrences of the text,
    // wherever they stand in a printed line.
    for (size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1)) ++count;
    return count;
}

// A missing system or type is said once for the whole request, whatever the count asked.
TEST_F(ParticleBuiltins, AMissingSystemOrTypeIsReportedOncePerCall)
{
    const double system = CallParticleBuiltin("part_system_create", {});
    const double type = CallParticleBuiltin("part_type_create", {});
    testing::internal::CaptureStdout();
    // The coloured variant reports a missing system under the name part_particles_create as well,
    // which is why that message is expected twice for these two calls.
    CallParticleBuiltin("part_particles_create", {system + 1, 0, 0, type, 50});
    CallParticleBuiltin("part_particles_create_colour", {system + 1, 0, 0, type, 255, 2147483647.0});
    // Here the system exists and only the type is missing. With a count of 2147483647, a report
    // for each particle could not pass as a single line.
    CallParticleBuiltin("part_particles_create", {system, 0, 0, type + 1, 2147483647.0});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountLines(printed, "part_particles_create :: particle system does not exist!"), 2u);
    EXPECT_EQ(CountLines(printed, "part_particles_create :: particle type does not exist!"), 1u);
    EXPECT_TRUE(ParticleSystem_Get(int32_t(system))->particles.empty());
}

// A burst past the system's cap is cut to the cap with one console line, at once.
TEST_F(ParticleBuiltins, ABurstPastTheCapIsCutWithOneLine)
{
    for (const char* name : {"part_particles_create", "part_particles_create_colour"}) {
        const double system = CallParticleBuiltin("part_system_create", {});
        const double type = CallParticleBuiltin("part_type_create", {});
        testing::internal::CaptureStdout();
        // The coloured variant takes its colour before the count, so the two builtins need
        // different argument lists for the same burst.
        if (std::string(name) == "part_particles_create") CallParticleBuiltin(name, {system, 0, 0, type, 2147483647.0});
        else CallParticleBuiltin(name, {system, 0, 0, type, 255, 2147483647.0});
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(CountLines(printed, "particle system can not hold"), 1u) << name;
        const size_t held = ParticleSystem_Get(int32_t(system))->particles.size();
        // The cap itself is not fixed by the test: it has to lie above one million and below the
        // count asked for.
        EXPECT_GT(held, 1000000u) << name;
        EXPECT_LT(held, 2147483647u) << name;
        // Each round fills a system up to its cap, so the system goes before the next round builds
        // another one as large.
        CallParticleBuiltin("part_system_destroy", {system});
    }
}

}  // namespace
