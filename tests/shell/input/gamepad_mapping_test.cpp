// Mapping lines read and written back, the database's order, and the mapped values of a raw pad.
#include "shell/input/gamepad_mapping.h"

#include "core/builtins/builtin_function_table.h"
#include "shell/input/gamepad_builtins.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr const char* kGuid = "03000000aa0000000b00000000000000";

// Puts the GUID and a name in front, since a mapping line is GUID, name, then key:value fields,
// each closed by a comma.
std::unique_ptr<GamepadMapping> Parse(const std::string& fields)
{
    return GamepadMapping_Parse(std::string(kGuid) + ",Test Pad," + fields);
}

// Gives the value one standard input takes from raw readings. The raw struct just borrows the
// vectors' storage, which lasts until the return because they are parameters taken by value.
float Mapped(const std::string& fields, int input, std::vector<float> axes, std::vector<float> buttons,
             std::vector<uint32_t> hats = {})
{
    const auto mapping = Parse(fields);
    const RawPadValues raw{axes.data(), int(axes.size()), buttons.data(), int(buttons.size()), hats.data(), int(hats.size())};
    return getMappedPadValueForMappingInput(*mapping, input, raw);
}

constexpr int kLeftTrigger = 6;
constexpr int kDpUp = 12;

TEST(GamepadMapping, MappedValuesFollowTheFirstBoundCandidate)
{
    // With both halves of leftx bound, the first candidate decides: button 13, the negative half,
    // leaves 0, while button 14 gives 1. The hat binding h0.1 tests bit 1, so 9 and 3 match and 4
    // does not. "+a2" cuts the negative half to 0, and button 5 on a pad of two buttons reads 0.
    struct Case {
        const char* fields;
        int input;
        std::vector<float> axes;
        std::vector<float> buttons;
        std::vector<uint32_t> hats;
        float value;
    } cases[] = {
        {"leftx:a0,", MappingInput_LeftX, {-0.4f}, {}, {}, -0.4f},
        {"+leftx:b14,-leftx:b13,", MappingInput_LeftX, {}, std::vector<float>(15, 0.0f), {}, 0.0f},
        {"+leftx:b14,-leftx:b13,", MappingInput_LeftX, {}, [] { std::vector<float> b(15); b[13] = 1; return b; }(), {}, 0.0f},
        {"+leftx:b14,-leftx:b13,", MappingInput_LeftX, {}, [] { std::vector<float> b(15); b[14] = 1; return b; }(), {}, 1.0f},
        {"lefttrigger:+a2,", kLeftTrigger, {0, 0, -0.5f}, {}, {}, 0.0f},
        {"lefttrigger:+a2,", kLeftTrigger, {0, 0, 0.5f}, {}, {}, 0.5f},
        {"dpup:h0.1,", kDpUp, {}, {}, {9}, 1.0f},
        {"dpup:h0.1,", kDpUp, {}, {}, {3}, 1.0f},
        {"dpup:h0.1,", kDpUp, {}, {}, {4}, 0.0f},
        {"a:b5,", MappingInput_A, {}, {1, 1}, {}, 0.0f},
        {"", MappingInput_A, {}, {1}, {}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Mapped(c.fields, c.input, c.axes, c.buttons, c.hats), c.value) << c.fields << " input " << c.input;
}

TEST(GamepadMapping, IndicesOutsideAByteLeaveTheInputUnbound)
{
    // The values fail in different ways: a negative index, one just over 255, one too large for 32
    // bits, a hat without a mask, a mask over 255, an unknown letter, and a sign or letter with no
    // number.
    for (const char* value : {"b-1", "b256", "a99999999999", "h0", "h0.300", "z3", "+", "a"}) {
        std::unique_ptr<GamepadMapping> mapping;
        const std::string errors = ErrorsOf([&] { mapping = Parse(std::string("a:") + value + ",b:b1,"); });
        ASSERT_TRUE(mapping) << value;
        EXPECT_EQ(mapping->bindings[MappingInput_A].type, Binding_Unbound) << value;
        EXPECT_EQ(mapping->bindings[MappingInput_A].index, -1) << value;
        EXPECT_EQ(mapping->bindings[1].type, Binding_Button) << "the next field still reads";
        EXPECT_NE(errors.find("Unable to parse gamepad mapping value - "), std::string::npos) << value;
    }
}

TEST(GamepadMapping, TextComesBackPlainAfterThePlatform)
{
    // Writing back follows the inputs' own order, not the line's, so a and dpup come before leftx.
    // The platform is lower-cased, the unknown key is dropped, and the - and ~ around a1 are lost.
    const auto mapping = Parse("leftx:-a1~,platform:Linux,dpup:h0.1,a:b0,unknown:b3,");
    EXPECT_EQ(GamepadMapping_ToText(*mapping), std::string(kGuid) + ",Test Pad,platform:linux,a:b0,dpup:h0.1,leftx:a1,");
    EXPECT_EQ(GamepadMapping_Parse("no commas here"), nullptr);
    EXPECT_EQ(GamepadMapping_Parse("guid,name-without-end"), nullptr);
}

TEST(GamepadMapping, NewerLinesWinOverBuiltInOnes)
{
    const std::string guid = "03000000de0000000a01000000000000";
    // The comment and the blank line count for nothing, so one mapping is reported.
    const std::string builtIn = guid + ",Built In,a:b0,platform:Windows,\r\n# comment\n\n";
    EXPECT_EQ(GamepadMappings_ParseText(builtIn.data(), builtIn.size()), 1);
    const std::string file = guid + ",From File,a:b1,platform:Windows,";
    EXPECT_EQ(GamepadMappings_ParseText(file.data(), file.size()), 1);
    EXPECT_EQ(GamepadMappings_Find(guid)->name, "From File");
    GamepadMappings_Add(GamepadMapping_Parse(guid + ",From Script,a:b2,platform:Windows,"));
    // The look-up ignores letter case, so the upper-case GUID finds the mapping added last.
    EXPECT_EQ(GamepadMappings_Find("03000000DE0000000A01000000000000")->name, "From Script");
    // These expectations hold on Windows, where lines for that platform are kept and the Linux one
    // is left out.
    const std::string linux = "03000000de0000000b01000000000000,Other Platform,platform:Linux,";
    GamepadMappings_ParseText(linux.data(), linux.size());
    EXPECT_EQ(GamepadMappings_Find("03000000de0000000b01000000000000"), nullptr) << "only the running platform's";
}

// A process that loads a second game registers the module again; the database keeps one copy.
TEST(GamepadMapping, ASecondRegistrationAddsNoMappings)
{
    Gamepad_RegisterBuiltins();
    const std::string filled = GamepadMappings_AllText();
    EXPECT_NE(filled.find("3 In 1 Conversion Box"), std::string::npos);
    Gamepad_RegisterBuiltins();
    // The whole database is compared as text, so neither a duplicate nor a changed order would
    // pass.
    EXPECT_EQ(GamepadMappings_AllText(), filled);
    Function_FreeTable();
}

TEST(GamepadMapping, AMappedPadKeepsItsUnmappedRawInputsAfterTheStandardOnes)
{
    const auto mapping = Parse("a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,back:b6,start:b7,leftstick:b8,"
                               "rightstick:b9,leftx:a0,lefty:a1,");
    // Ten of the twelve raw buttons are mapped, leaving 10 and 11: 17 standard ones + 2 = 19. Two
    // of the three axes are mapped, leaving one: 4 + 1 = 5. The extras follow in raw order, so raw
    // button 10 lands at 17.
    std::vector<float> rawButtons(12), rawAxes(3);
    rawButtons[10] = 1.0f;
    rawButtons[6] = 1.0f;
    rawAxes[2] = 0.25f;
    const RawPadValues raw{rawAxes.data(), 3, rawButtons.data(), 12, nullptr, 0};
    std::vector<float> buttons, axes;
    GamepadMapping_Apply(*mapping, raw, &buttons, &axes);
    ASSERT_EQ(buttons.size(), 19u);
    EXPECT_EQ(buttons[16], 1.0f) << "back";
    EXPECT_EQ(buttons[17], 1.0f) << "raw button 10";
    EXPECT_EQ(buttons[18], 0.0f) << "raw button 11";
    ASSERT_EQ(axes.size(), 5u);
    EXPECT_FLOAT_EQ(axes[4], 0.25f) << "raw axis 2";
}

}  // namespace
