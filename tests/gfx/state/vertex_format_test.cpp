// Vertex formats built through the vertex_format_* builtins: layouts, ids, the refusals with
// their texts, and the input elements the batcher draws with.
#include "core/builtins/builtin_function_table.h"
#include "gfx/state/vertex_format.h"
#include "script/code/function_lookup.h"

#include <gmock/gmock.h>
#include "error_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Builds vertex formats through the vertex_format_* builtins and checks the stored layout, the ids
// and the console texts. FormatBuiltin finds a builtin by name, calls it and returns its result
// with the captured console as a FormatCall. The builtins share one format under construction:
// vertex_format_begin opens it, the add calls append elements, and vertex_format_end closes it and
// returns the id by which VertexFormat_Find reaches it. The fixture ends and deletes a format a
// test leaves open, since the next begin would otherwise be refused.
struct FormatCall {
    double result;
    uint32_t kind;
    std::string console;
};

FormatCall FormatBuiltin(const char* name, std::vector<double> numbers = {})
{
    // The builtins are registered once per process, at the first call, because the table is shared
    // by all the tests.
    static bool registered = false;
    if (!registered) VertexFormat_Register();
    registered = true;
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const char* found = nullptr;
    BuiltinFn function = nullptr;
    int32_t count = 0;
    Function_GetEntry(id, &found, &function, &count);
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        args[i].real = numbers[i];
        args[i].flags = 0;
        args[i].kind = ValueKind_Number;
    }
    RValue result;
    // Cleared and marked undefined beforehand, so a builtin that sets no result yields a fixed
    // value and not leftover stack contents.
    result.i64 = 0;
    result.flags = 0;
    result.kind = ValueKind_Undefined;
    const std::string console = ErrorsOf([&] { function(result, nullptr, nullptr, int(args.size()), args.data()); });
    return {result.real, RValueKind(&result), console};
}

class VertexFormatBuiltins : public ::testing::Test {
protected:
    // No format is left under construction between tests.
    void TearDown() override
    {
        // Tests that closed their format get a refusal here, which is ignored; the id bit tells a
        // finished format from that.
        int32_t id = int32_t(FormatBuiltin("vertex_format_end").result);
        if (id & kCustomVertexFormatBit) VertexFormat_Delete(id);
    }

    // For the cases where ending must succeed: a message on the console fails the test, and the
    // caller owns the returned id and deletes it.
    int32_t End()
    {
        FormatCall end = FormatBuiltin("vertex_format_end");
        EXPECT_EQ(end.console, "");
        return int32_t(end.result);
    }
};

TEST_F(VertexFormatBuiltins, ElementsLieOneAfterAnother)
{
    // Begin returns -1 on success as well as on refusal, so the console text is what tells the two
    // apart.
    EXPECT_EQ(FormatBuiltin("vertex_format_begin").result, -1);
    FormatBuiltin("vertex_format_add_position");
    FormatBuiltin("vertex_format_add_colour");
    FormatBuiltin("vertex_format_add_texcoord");
    int32_t id = End();
    const VertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->elementCount, 3);
    EXPECT_EQ(format->elements[0].offset, 0);
    EXPECT_EQ(format->elements[1].offset, 8);
    EXPECT_EQ(format->elements[2].offset, 12);
    // Two floats, a colour and two floats: 8 + 4 + 8 = 20 bytes, which gives the offsets 0, 8 and
    // 12.
    EXPECT_EQ(format->stride, 20);
    // One bit per element, so three elements give 7. The usage mask has the bit of each usage
    // number instead: position 1, colour 2 and texture coordinate 4 give 2 + 4 + 16 = 0x16.
    EXPECT_EQ(format->elementMask, 7u);
    EXPECT_EQ(format->usageMask, 0x16u);
    VertexFormat_Delete(id);
}

TEST_F(VertexFormatBuiltins, IdsCountEndedFormatsAndAreNeverReused)
{
    FormatBuiltin("vertex_format_begin");
    // A format without elements can be ended too and uses up an id like any other.
    int32_t first = End();
    FormatBuiltin("vertex_format_begin");
    FormatBuiltin("vertex_format_add_normal");
    int32_t second = End();
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(first & kCustomVertexFormatBit);
    VertexFormat_Delete(first);
    VertexFormat_Delete(second);
    FormatBuiltin("vertex_format_begin");
    // Both earlier formats are gone by now, yet the count goes on, so a stale id cannot come to
    // mean a newer format.
    EXPECT_EQ(End(), second + 1);
    VertexFormat_Delete(second + 1);
}

TEST_F(VertexFormatBuiltins, AddsWithoutABeginAreRefusedByTheirOwnNames)
{
    // Spelling variants share one text: the color form reports itself as colour, and the texcoord
    // form as textcoord.
    const struct {
        const char* name;
        const char* text;
    } adds[] = {
        {"vertex_format_add_position", "vertex_format_add_position(): haven't started a new format."},
        {"vertex_format_add_position_3d", "vertex_format_add_position_3d(): haven't started a new format."},
        {"vertex_format_add_color", "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_colour", "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_normal", "vertex_format_add_normal(): haven't started a new format."},
        {"vertex_format_add_textcoord", "vertex_format_add_textcoord(): haven't started a new format."},
        {"vertex_format_add_texcoord", "vertex_format_add_textcoord(): haven't started a new format."},
    };
    for (const auto& add : adds) EXPECT_THAT(FormatBuiltin(add.name).console, HasSubstr(add.text)) << add.name;
    // The arguments form a valid type and usage, so the absent begin is the one reason for the
    // refusal.
    EXPECT_THAT(FormatBuiltin("vertex_format_add_custom", {1, 1}).console,
                HasSubstr("vertex_format_add_custom(): haven't started a new format."));
    EXPECT_THAT(FormatBuiltin("vertex_format_end").console,
                HasSubstr("vertex_format_end(): Can't end format, you haven't started one yet."));
}

TEST_F(VertexFormatBuiltins, ThirtyTwoElementsFitAndTheThirtyThirdIsRefused)
{
    FormatBuiltin("vertex_format_begin");
    // Thirty-two is also the number of bits in elementMask, which a full format uses up
    // completely.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(FormatBuiltin("vertex_format_add_normal").console, "") << i;
    EXPECT_THAT(FormatBuiltin("vertex_format_add_normal").console,
                HasSubstr("vertex_format_add_normal(): Too many elements"));
    EXPECT_THAT(FormatBuiltin("vertex_format_add_custom", {1, 1}).console,
                HasSubstr("vertex_format_add_custom(): Too many elements"));
    int32_t id = End();
    // 32 normals of 12 bytes make 384; the two refused adds left neither bytes nor elements
    // behind.
    EXPECT_EQ(VertexFormat_Find(id)->stride, 384);
    EXPECT_EQ(VertexFormat_Find(id)->elementCount, 32);
    EXPECT_EQ(VertexFormat_Find(id)->elementMask, 0xFFFFFFFFu);
    VertexFormat_Delete(id);
}

TEST_F(VertexFormatBuiltins, CustomElementsCheckTypeThenUsage)
{
    FormatBuiltin("vertex_format_begin");
    const struct {
        double type, usage;
        const char* text;  // null: accepted
    } customs[] = {
        {7, 1, "vertex_format_add_custom(): illegal types"},
        {0, 1, "vertex_format_add_custom(): illegal types"},
        {-1, 99, "vertex_format_add_custom(): illegal types"},
        {1, 15, "vertex_format_add_custom(): illegal usage"},
        {1, 0, "vertex_format_add_custom(): illegal usage"},
        {1, 5, nullptr},
        {6, 6, nullptr},
        {4, 14, nullptr},
    };
    for (const auto& c : customs) {
        std::string console = FormatBuiltin("vertex_format_add_custom", {c.type, c.usage}).console;
        if (c.text) {
            EXPECT_THAT(console, HasSubstr(c.text));
        } else {
            EXPECT_EQ(console, "");
        }
    }
    int32_t id = End();
    const VertexFormat* format = VertexFormat_Find(id);
    // The five refused calls added nothing, and the format stayed open for the valid ones after
    // them.
    ASSERT_EQ(format->elementCount, 3);
    EXPECT_EQ(format->elements[0].usage, VertexUsage_TexCoord);  // blend weight stored as texture coordinate
    EXPECT_EQ(format->elements[1].usage, VertexUsage_TexCoord);
    // The first two elements take 4 bytes apiece, so the third starts at 8, and its 16 bytes bring
    // the stride to 24.
    EXPECT_EQ(format->elements[2].offset, 8);
    EXPECT_EQ(format->stride, 24);
    VertexFormat_Delete(id);
}

TEST_F(VertexFormatBuiltins, BeginRefusesArgumentsAndASecondFormat)
{
    // The refused call opens nothing. Its result equals that of a successful begin, so the text is
    // checked as well.
    FormatCall withArgument = FormatBuiltin("vertex_format_begin", {1});
    EXPECT_EQ(withArgument.result, -1);
    EXPECT_THAT(withArgument.console, HasSubstr("vertex_format_begin(): Illegal argument count"));
    FormatBuiltin("vertex_format_begin");
    // The format opened just before stays open; TearDown ends it.
    FormatCall second = FormatBuiltin("vertex_format_begin");
    EXPECT_EQ(second.result, -1);
    EXPECT_THAT(second.console,
                HasSubstr("vertex_format_begin(): Can't start a new format, still creating another one."));
}

TEST_F(VertexFormatBuiltins, InputElementsCountEarlierElementsOfTheSameUsage)
{
    FormatBuiltin("vertex_format_begin");
    FormatBuiltin("vertex_format_add_position_3d");
    FormatBuiltin("vertex_format_add_texcoord");
    FormatBuiltin("vertex_format_add_custom", {1, 4});
    // This element takes usage 2 ahead of the colour, so the colour gets semantic index 1. The two
    // also differ in GPU format, integer against normalised, although both are 4 bytes wide.
    FormatBuiltin("vertex_format_add_custom", {6, 2});
    FormatBuiltin("vertex_format_add_colour");
    FormatBuiltin("vertex_format_add_custom", {4, 8});
    int32_t id = End();
    const VertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format->inputElements, nullptr);
    const struct {
        int32_t usage;
        uint32_t index;
        GpuFormat format;
        uint32_t offset;
    } expected[] = {{1, 0, GpuFormat_R32G32B32_Float, 0}, {4, 0, GpuFormat_R32G32_Float, 12},
                    {4, 1, GpuFormat_R32_Float, 20},      {2, 0, GpuFormat_R8G8B8A8_UInt, 24},
                    {2, 1, GpuFormat_R8G8B8A8_UNorm, 28}, {8, 0, GpuFormat_R32G32B32A32_Float, 32}};
    for (int i = 0; i < 6; ++i) {
        const VertexInputElement& e = format->inputElements[i];
        EXPECT_EQ(e.usage, expected[i].usage) << i;
        EXPECT_EQ(e.semanticIndex, expected[i].index) << i;
        EXPECT_EQ(e.format, expected[i].format) << i;
        EXPECT_EQ(e.offset, expected[i].offset) << i;
    }
    VertexFormat_Delete(id);
}

TEST_F(VertexFormatBuiltins, DeletingAMissingFormatDoesNothingQuietly)
{
    FormatBuiltin("vertex_format_begin");
    int32_t id = End();
    EXPECT_EQ(FormatBuiltin("vertex_format_delete", {double(id)}).console, "");
    EXPECT_EQ(VertexFormat_Find(id), nullptr);
    // The second delete of the same id finds nothing and must stay as silent as the first.
    EXPECT_EQ(FormatBuiltin("vertex_format_delete", {double(id)}).console, "");
    // -1 has all its bits set, including the one that marks custom formats, so that bit alone does
    // not make an id valid.
    EXPECT_EQ(FormatBuiltin("vertex_format_delete", {-1}).console, "");
    // Far outside the range of any integer id, so the number must be turned down without a message
    // too.
    EXPECT_EQ(FormatBuiltin("vertex_format_delete", {1e300}).console, "");
}

TEST_F(VertexFormatBuiltins, FreeAllEmptiesTheTable)
{
    FormatBuiltin("vertex_format_begin");
    int32_t id = End();
    // Empties the table without being given an id, so the id returned by End must no longer be
    // found.
    VertexFormat_FreeAll();
    EXPECT_EQ(VertexFormat_Find(id), nullptr);
}

}  // namespace
