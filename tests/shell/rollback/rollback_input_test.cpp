// Rollback input: the bit layout, the definitions a game declares, and every player's input read
// back with pressed and released from the previous frame's bytes.
#include "shell/objects/object_test_support.h"

#include "core/arrays/array_results.h"
#include "core/objects/struct_value.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "shell/rollback/rollback_input.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the path of rollback input from a declared struct to a list of key codes sorted by code,
// from there to packed bits, and back to a struct for one player. Each code takes a fixed number
// of bits, and the sorted order decides its position in a player's bytes. To read input, a test
// defines the keys, sets up the player count, writes the synchronized bytes, rolls the history and
// then asks for a player. The definitions are shared between tests, so TearDown clears them.
class RollbackInput : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        LoadObjects({Named("thing")});
    }
    void TearDown() override
    {
        RollbackInput_Free();
        // A definition replaces the one before it, so an empty struct is declared to drop this
        // test's keys. Anything it prints is captured and ignored.
        RValue empty = Definition({});
        ErrorsShown shown;
        ErrorsOf([&] { DefineRollbackInput(&empty); });
        RValueFree(&empty);
        ObjectTest::TearDown();
    }

    // A struct of (label, code) members; a label given twice becomes an array of its codes.
    static RValue Definition(const std::vector<std::pair<std::string, std::vector<double>>>& members)
    {
        RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        Struct_Create(&value);
        for (const auto& [label, codes] : members) {
            // Exactly one code is stored as a plain number. No codes at all takes the array path
            // too, which is how a test gets an empty array.
            if (codes.size() == 1) {
                Struct_AddReal(&value, label.c_str(), codes[0]);
                continue;
            }
            RValue array;
            CreateArray(&array, 0);
            for (double code : codes) {
                const RValue element = RValue_Real(code);
                ArrayAppend(&array, &element);
            }
            Struct_AddValue(&value, label.c_str(), &array);
            RValueFree(&array);
        }
        // The caller owns the struct and must free it.
        return value;
    }

    static std::string Define(const std::vector<std::pair<std::string, std::vector<double>>>& members)
    {
        RValue value = Definition(members);
        ErrorsShown shown;
        std::string printed = ErrorsOf([&] { DefineRollbackInput(&value); });
        RValueFree(&value);
        return printed;
    }

    // A missing member gives -999, a value no test expects, so it fails a comparison instead of
    // passing as 0.
    static double Member(RValue* value, const char* name)
    {
        RValue* member = Struct_FindMember(value, name);
        return member != nullptr ? RValueToReal(member) : -999;
    }
};

TEST(RollbackInputBits, PackMostSignificantFirstAtConsecutivePositions)
{
    // In the last case 3616 is 00111000100000 in 14 bits. Its first eight digits set bits 2, 3 and
    // 4 of byte 0, giving 0x1C, and the ninth sets bit 0 of byte 1, giving 0x01.
    struct Case {
        int32_t position, width;
        uint32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, 1, 1, {0x01, 0x00}},
        {3, 1, 1, {0x08, 0x00}},
        {0, 9, 250, {0xBE, 0x00}},  // 011111010: its first bit at position 0, bit 0 of byte 0
        {7, 9, 500, {0x80, 0x2F}},  // 111110100 from bit 7 of byte 0 on
        {0, 14, 20000 & 0x3FFF, {0x1C, 0x01}},
    };
    for (const Case& c : cases) {
        // Names the failing case in one number: 7009 is position 7, width 9.
        SCOPED_TRACE(c.position * 1000 + c.width);
        std::vector<uint8_t> bytes(2, 0);
        RollbackInput_PutBits(bytes.data(), c.position, c.width, c.value);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(RollbackInput_GetBits(bytes.data(), c.position, c.width), c.value);
    }
    EXPECT_EQ(20000 & 0x3FFF, 3616) << "a window x of 20000 keeps its low 14 bits";
}

TEST(RollbackInputBits, WidthsByKeyCode)
{
    // Codes outside the special ranges take one bit, even one as large as 70000.
    const std::pair<int32_t, int32_t> cases[] = {{1, 1},       {32, 1},      {0x8001, 1},  {0x8007, 8}, {0x8008, 8},
                                                 {0x8011, 9},  {0x8014, 9},  {0xA000, 32}, {0xA001, 32}, {0xA002, 14},
                                                 {0xA003, 14}, {0xA004, 1},  {0xA005, 1},  {70000, 1}};
    for (const auto& [code, width] : cases) EXPECT_EQ(RollbackInput_Width(code), width) << code;
}

TEST_F(RollbackInput, DefinitionsAreSortedByKeyCodeAndSizedInBytes)
{
    // The codes of jump are given in descending order to show the sorting. Three keys of 1 bit and
    // one axis of 9 make the 12 bits.
    Define({{"jump", {38, 32}}, {"fire", {90}}, {"aim", {0x8011}}});
    const auto& list = RollbackInput_Definitions();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].code, 32);
    EXPECT_EQ(list[0].label, "jump");
    EXPECT_EQ(list[1].code, 38);
    EXPECT_EQ(list[2].label, "fire");
    EXPECT_EQ(list[3].code, 0x8011);
    EXPECT_EQ(RollbackInput_Size(), 2) << "12 bits take 2 bytes";
}

TEST_F(RollbackInput, RefusedDefinitionsKeepThePreviousList)
{
    Define({{"fire", {90}}});
    std::vector<std::pair<std::string, std::vector<double>>> wide;
    // Each code is distinct and one bit wide, so the total is 241 and only the width can be at
    // fault.
    for (int i = 0; i < 241; ++i) wide.push_back({"k" + std::to_string(i), {double(1000 + i)}});
    const std::string printed = Define(wide);
    EXPECT_TRUE(Mentions(printed, "Input definition is 241 bits, more than 240.")) << printed;
    // The earlier one-key list is still in force, so a refused definition changes nothing.
    ASSERT_EQ(RollbackInput_Definitions().size(), 1u);
    EXPECT_EQ(RollbackInput_Size(), 1);

    wide.pop_back();
    Define(wide);
    EXPECT_EQ(RollbackInput_Size(), 30) << "240 bits fit the core's 30 bytes";
}

TEST_F(RollbackInput, ARepeatedKeyIsReportedAndKept)
{
    // Unlike a definition that is too wide, a repeated code is only reported: both entries stay in
    // the list.
    const std::string printed = Define({{"left", {37}}, {"also_left", {37}}});
    EXPECT_TRUE(Mentions(printed, "Input definition contains constant 37 twice which is not allowed.")) << printed;
    EXPECT_EQ(RollbackInput_Definitions().size(), 2u);
    const std::string other = Define({{"bad", {}}});
    EXPECT_TRUE(other.empty()) << "an empty array adds nothing: " << other;
}

TEST_F(RollbackInput, PressedAndReleasedFollowThePreviousFrame)
{
    // Sorted by code, space (32) is at bit 0, up (38) at bit 1, the axis at bits 2 to 10 and the
    // window x at bits 11 to 24, which are the positions the lambda below writes.
    Define({{"jump", {38, 32}}, {"aim", {0x8011}}, {"wx", {0xA002}}});
    RollbackInput_SetUp(2);
    const int32_t size = RollbackInput_Size();
    ASSERT_EQ(size, 4) << "25 bits";
    auto frame = [&](bool space, bool up, uint32_t axis) {
        std::vector<uint8_t>& sync = RollbackInput_Synchronized();
        std::fill(sync.begin(), sync.end(), 0);
        // Players' bytes follow one another, size bytes each, so player 1 starts at byte 4.
        uint8_t* player1 = sync.data() + size;
        RollbackInput_PutBits(player1, 0, 1, space);
        RollbackInput_PutBits(player1, 1, 1, up);
        RollbackInput_PutBits(player1, 2, 9, axis);
        RollbackInput_PutBits(player1, 11, 14, 3616);
        // Rolling comes after the bytes are written and before they are read, so each call counts
        // as one new frame.
        RollInputHistory();
    };
    struct Step {
        bool space, up;
        double held, pressed, released;
    } steps[] = {
        // Both keys carry the label: a member is 1 when either key gives 1.
        {false, false, 0, 0, 0}, {true, false, 1, 1, 0}, {true, true, 1, 1, 0}, {true, true, 1, 0, 0},
        {false, true, 1, 0, 1},  {false, false, 0, 0, 1}, {false, false, 0, 0, 0},
    };
    // The steps depend on their order, since each is compared with the one before. In the third,
    // up goes down while space is held, so jump is pressed again; in the fifth, space is let go
    // while up stays down, so jump is both held and released.
    for (const Step& step : steps) {
        frame(step.space, step.up, 250);
        RValue input;
        RollbackGetInput(&input, 1, false);
        EXPECT_EQ(Member(&input, "jump"), step.held);
        EXPECT_EQ(Member(&input, "jump_pressed"), step.pressed);
        EXPECT_EQ(Member(&input, "jump_released"), step.released);
        EXPECT_EQ(Member(&input, "aim"), 0) << "an axis at rest packs 250";
        EXPECT_EQ(Member(&input, "wx"), 3616);
        RValueFree(&input);
    }
    // 0 is the low end of the axis and reads as -1, where 250 read as 0.
    frame(false, false, 0);
    RValue input;
    RollbackGetInput(&input, 1, false);
    EXPECT_EQ(Member(&input, "aim"), -1);
    RValueFree(&input);
    RollbackGetInput(&input, 0, false);
    EXPECT_EQ(Member(&input, "jump"), 0) << "player 0's bytes stay their own";
    RValueFree(&input);
}

TEST_F(RollbackInput, PlayersOutsideTheSessionGiveAnEmptyStruct)
{
    InstallDefaultInputs();
    EXPECT_EQ(RollbackInput_Size(), 2);
    RollbackInput_SetUp(2);
    // With two players the valid ids are 0 and 1, so these are the nearest ones outside.
    for (int32_t player : {-1, 2}) {
        RValue input{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        ErrorsShown shown;
        const std::string printed = ErrorsOf([&] { RollbackGetInput(&input, player, false); });
        EXPECT_TRUE(Mentions(printed, "Input player_id " + std::to_string(player) + " is out of range.")) << printed;
        EXPECT_EQ(Struct_FindMember(&input, "w"), nullptr);
        RValueFree(&input);
    }
}

}  // namespace
