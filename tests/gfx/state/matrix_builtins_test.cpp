// The matrix and matrix-stack builtins called as scripts call them: through the builtin table,
// with script arrays, checking results and the error texts of misuse.
#include "gfx/support/builtin_call_support.h"
#include "gfx/support/graphics_test_support.h"

#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::HasSubstr;
using ::testing::Pointwise;

// Calls the matrix builtins by name through Builtin(), whose Call carries both the result and the
// console text, so a misuse test can check the message and the undefined result together. The
// stateless builders, multiply and vertex transform are tested directly, with Numbers() turning
// script arrays into floats. The stack keeps its contents from one call to the next, so its
// fixture clears it around each test. The view, projection and world slots are tested on the
// RecordingGraphics fixture and also read back through GR_GetMatrix.
RValue IdentityArray() { return Array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }

// The same sixteen numbers as IdentityArray(), in the form Numbers() returns, so a result can be
// compared with plain vector equality.
const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Checks table positions, not just presence. The ten common names are registered twice and each
// run is followed by two flush entries, so a run takes 12 places and the stack names start at 2 x
// 12 = 24 past the first matrix_get.
TEST(MatrixBuiltins, RegisterTheStackOnlyForTheNewRuntime)
{
    RegisterModules();
    const char* const always[] = {"matrix_get",
                                  "matrix_set",
                                  "matrix_build_identity",
                                  "matrix_build",
                                  "matrix_build_lookat",
                                  "matrix_build_projection_ortho",
                                  "matrix_build_projection_perspective",
                                  "matrix_build_projection_perspective_fov",
                                  "matrix_multiply",
                                  "matrix_transform_vertex"};
    const char* const stack[] = {"matrix_stack_push",  "matrix_stack_pop", "matrix_stack_set",
                                 "matrix_stack_clear", "matrix_stack_top", "matrix_stack_is_empty"};
    int32_t first = -1, second = -1;
    // Every later read is relative to this index, so the test stops here if the lookup fails.
    // matrix_get is in the table twice, and the offsets below hold only if the earlier entry is
    // the one found.
    ASSERT_TRUE(Function_Find("matrix_get", &first));
    for (int i = 0; i < 10; ++i) {
        const char* name = nullptr;
        BuiltinFn function = nullptr;
        // Starts at a value that neither expected count equals, so an entry that leaves it unset
        // can't pass the count check on the stack names.
        int32_t count = -2;
        Function_GetEntry(first + i, &name, &function, &count);
        EXPECT_STREQ(name, always[i]);
        // the second registration follows the first one's two flushes, with no stack in between
        Function_GetEntry(first + 12 + i, &name, &function, &count);
        EXPECT_STREQ(name, always[i]);
    }
    ASSERT_TRUE(Function_Find("matrix_stack_push", &second));
    EXPECT_EQ(second, first + 24);
    for (int i = 0; i < 6; ++i) {
        const char* name = nullptr;
        BuiltinFn function = nullptr;
        int32_t count = -2;
        Function_GetEntry(second + i, &name, &function, &count);
        EXPECT_STREQ(name, stack[i]);
        // Only matrix_stack_set, at position 2, is registered with one argument. Push is
        // registered with 0 although it also takes an optional matrix, as the push tests below
        // show.
        EXPECT_EQ(count, i == 2 ? 1 : 0);
    }
}

TEST(MatrixBuiltins, BuildGivesIdentityRotationAndScaleOnColumns)
{
    EXPECT_EQ(Numbers(Builtin("matrix_build_identity", {}).result), kIdentity);
    EXPECT_EQ(Numbers(Builtin("matrix_build",
                              {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(1), RValue_Real(1)})
                          .result),
              kIdentity);
    // The nine arguments are position, rotation in degrees and scale. A turn of 90 about z gives
    // the rows (0, -1, 0, 0) and (1, 0, 0, 0); an x scale of 2 then doubles column 0, so the 1
    // becomes 2 and the -1 stays. Scaling rows instead would give -2 and 1.
    std::vector<float> rotated = Numbers(
        Builtin("matrix_build", {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(90), RValue_Real(2), RValue_Real(1), RValue_Real(1)})
            .result);
    // The iterators below reach eight elements in, so a wrong size has to end the test first.
    ASSERT_EQ(rotated.size(), 16u);
    EXPECT_THAT(std::vector<float>(rotated.begin(), rotated.begin() + 8),
                Pointwise(FloatNear(1e-6), std::vector<float>{0, -1, 0, 0, 2, 0, 0, 0}));
    Call wrong = Builtin("matrix_build", {RValue_Real(1), RValue_Real(2)});
    EXPECT_THAT(wrong.console, HasSubstr("Illegal argument count or type"));
    EXPECT_EQ(RValueKind(&wrong.result), ValueKind_Undefined);
}

TEST(MatrixBuiltins, MultiplyMovesFirstThenScales)
{
    // The translation sits in elements 12 to 14. Translating first and scaling by 2 turns (1, 2,
    // 3) into (2, 4, 6), while the opposite order would leave (1, 2, 3) in the last row.
    RValue translate = Array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    RValue scale = Array({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    std::vector<float> product = Numbers(Builtin("matrix_multiply", {translate, scale}).result);
    ASSERT_EQ(product.size(), 16u);
    EXPECT_THAT(std::vector<float>(product.begin() + 12, product.end()), ElementsAre(2, 4, 6, 1));

    // One row for each way to fail: too few arguments, too many, a number in place of the second
    // array, and an array of the wrong length. The three-element array passes as an array and is
    // refused only for its size.
    const struct {
        std::vector<RValue> args;
        const char* error;
    } misuse[] = {
        {{translate}, "Illegal argument count expected 2 got 1"},
        {{translate, scale, scale}, "Illegal argument count expected 2 got 3"},
        {{translate, RValue_Real(3)}, "Illegal argument type expected array"},
        {{Array({1, 2, 3}), scale}, "Illegal matrix expected array with 16 elements"},
    };
    for (const auto& m : misuse) {
        Call call = Builtin("matrix_multiply", m.args);
        EXPECT_THAT(call.console, HasSubstr(m.error));
        EXPECT_EQ(RValueKind(&call.result), ValueKind_Undefined);
    }
}

TEST(MatrixBuiltins, TransformVertexReturnsThreeOrFourCoordinatesAndRefusesShortInput)
{
    RValue moved =
        Builtin("matrix_build", {RValue_Real(10), RValue_Real(20), RValue_Real(30), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(1), RValue_Real(1)})
            .result;
    // With three coordinates w counts as 1, so the translation is added (1 + 10 = 11) and only x,
    // y and z come back.
    EXPECT_THAT(Numbers(Builtin("matrix_transform_vertex", {moved, RValue_Real(1), RValue_Real(1), RValue_Real(1)}).result),
                ElementsAre(11, 21, 31));
    // A fourth coordinate is used as w and makes the result four long. With w = 0 the translation
    // row drops out, so the point comes back unmoved.
    EXPECT_THAT(Numbers(Builtin("matrix_transform_vertex", {moved, RValue_Real(1), RValue_Real(1), RValue_Real(1), RValue_Real(0)}).result),
                ElementsAre(1, 1, 1, 0));
    // The first row has the right number of arguments but no matrix, the second a matrix that is
    // too short, and the third a good matrix with one coordinate missing.
    const struct {
        std::vector<RValue> args;
        const char* error;
    } misuse[] = {
        {{RValue_Real(1), RValue_Real(1), RValue_Real(1), RValue_Real(1)}, "Illegal argument type"},
        {{Array({1, 0, 0, 0, 0, 1}), RValue_Real(1), RValue_Real(1), RValue_Real(1)}, "Illegal matrix"},
        {{moved, RValue_Real(1), RValue_Real(1)}, "Illegal argument count or type"},
    };
    for (const auto& m : misuse) {
        Call call = Builtin("matrix_transform_vertex", m.args);
        EXPECT_THAT(call.console, HasSubstr(m.error));
        EXPECT_EQ(RValueKind(&call.result), ValueKind_Undefined);
    }
}

// Zero sizes are handled in two ways that scripts can tell apart: the orthographic builder quietly
// returns identity, while the perspective builders print an error and return undefined.
TEST(MatrixBuiltins, DegenerateProjections)
{
    Call ortho = Builtin("matrix_build_projection_ortho", {RValue_Real(0), RValue_Real(100), RValue_Real(1), RValue_Real(10)});
    EXPECT_EQ(Numbers(ortho.result), kIdentity);
    EXPECT_EQ(ortho.console, "");
    // Each zero is tried on its own beside a valid partner, because either one alone must be
    // enough for the refusal.
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    } refused[] = {
        {"matrix_build_projection_perspective",
         {RValue_Real(0), RValue_Real(100), RValue_Real(1), RValue_Real(10)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective",
         {RValue_Real(100), RValue_Real(0), RValue_Real(1), RValue_Real(10)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov",
         {RValue_Real(0), RValue_Real(1), RValue_Real(1), RValue_Real(10)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_build_projection_perspective_fov",
         {RValue_Real(60), RValue_Real(0), RValue_Real(1), RValue_Real(10)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
    };
    for (const auto& r : refused) {
        Call call = Builtin(r.name, r.args);
        EXPECT_THAT(call.console, HasSubstr(r.error));
        EXPECT_EQ(RValueKind(&call.result), ValueKind_Undefined);
    }
    // The script passes the angle in degrees. For 90 the y scale is 1 / tan(45) = 1, and an aspect
    // of 2 halves the x scale to 0.5.
    std::vector<float> fov =
        Numbers(Builtin("matrix_build_projection_perspective_fov", {RValue_Real(90), RValue_Real(2), RValue_Real(1), RValue_Real(100)}).result);
    ASSERT_EQ(fov.size(), 16u);
    EXPECT_NEAR(fov[0], 0.5f, 1e-6);
    EXPECT_NEAR(fov[5], 1.0f, 1e-6);
}

TEST(MatrixBuiltins, LookAtFromArguments)
{
    // The arguments are eye, target and up. The eye looks straight along +z with y up, so the
    // rotation part is identity and the last row is the negated eye position, (-10, -20, 5).
    std::vector<float> view = Numbers(Builtin("matrix_build_lookat", {RValue_Real(10), RValue_Real(20), RValue_Real(-5), RValue_Real(10), RValue_Real(20),
                                                                      RValue_Real(0), RValue_Real(0), RValue_Real(1), RValue_Real(0)})
                                          .result);
    EXPECT_THAT(view, ElementsAreArray({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -10.0f,
                                        -20.0f, 5.0f, 1.0f}));
}

class MatrixStackBuiltins : public ::testing::Test {
protected:
    // Clearing before the test removes whatever earlier calls left on the shared stack, and
    // clearing after it keeps this test's entries from later ones.
    void SetUp() override { Builtin("matrix_stack_clear", {}); }
    void TearDown() override { Builtin("matrix_stack_clear", {}); }

    static bool IsEmpty() { return Builtin("matrix_stack_is_empty", {}).result.real == 1.0; }
    static std::vector<float> Top() { return Numbers(Builtin("matrix_stack_top", {}).result); }
};

// The bottom entry doesn't count as a push, so 50 pushes fit on top of it.
TEST_F(MatrixStackBuiltins, FiftyPushesFitAndTheFiftyFirstIsRefused)
{
    EXPECT_TRUE(IsEmpty());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Builtin("matrix_stack_push", {}).console, "") << i;
    EXPECT_FALSE(IsEmpty());
    EXPECT_THAT(Builtin("matrix_stack_push", {}).console, HasSubstr("matrix_stack_push() - stack is full"));
    // Exactly 50 pops must empty the stack again. Had the refused push raised the depth, one entry
    // would still be left here.
    for (int i = 0; i < 50; ++i) Builtin("matrix_stack_pop", {});
    EXPECT_TRUE(IsEmpty());
}

TEST_F(MatrixStackBuiltins, PushWithAMatrixMultipliesItOnTheLeftOfTheTop)
{
    RValue scale = Array({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    RValue translate = Array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    // Set replaces the current top, here the bottom entry, so the push that follows has something
    // other than identity to multiply with.
    Builtin("matrix_stack_set", {scale});
    Builtin("matrix_stack_push", {translate});
    std::vector<float> top = Top();
    // The new top is translate x scale, giving a last row of 1 x 2, 2 x 2 and 3 x 2. With the
    // factors swapped it would stay (1, 2, 3).
    EXPECT_THAT(std::vector<float>(top.begin() + 12, top.end()), ElementsAre(2, 4, 6, 1));
    Builtin("matrix_stack_pop", {});
    // The push left the entry beneath it untouched, so the pop brings back the plain scale.
    EXPECT_EQ(Top(), Numbers(scale));
}

// A non-array and an array of the wrong length have separate messages, and an empty array counts
// as wrong length. Both the depth and the top must be as they were after the clear.
TEST_F(MatrixStackBuiltins, ARefusedPushChangesNothing)
{
    Call notMatrix = Builtin("matrix_stack_push", {RValue_Real(4)});
    EXPECT_THAT(notMatrix.console, HasSubstr("matrix_stack_push() - argument must be matrix"));
    Call invalid = Builtin("matrix_stack_push", {Array({})});
    EXPECT_THAT(invalid.console, HasSubstr("matrix_stack_push() - matrix not valid"));
    Call shortMatrix = Builtin("matrix_stack_push", {Array({1, 2, 3})});
    EXPECT_THAT(shortMatrix.console, HasSubstr("matrix_stack_push() - matrix not valid"));
    EXPECT_TRUE(IsEmpty());
    EXPECT_EQ(Top(), kIdentity);
}

// Set works on entry 0 without any push, so the pop below finds nothing to remove and puts
// identity there instead.
TEST_F(MatrixStackBuiltins, PopBelowTheBottomResetsEntryZero)
{
    RValue scale = Array({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    Builtin("matrix_stack_set", {scale});
    EXPECT_EQ(Top(), Numbers(scale));
    Builtin("matrix_stack_pop", {});
    EXPECT_EQ(Top(), kIdentity);
    EXPECT_TRUE(IsEmpty());
    // One push is enough to make the stack non-empty, which shows that the extra pop didn't take
    // the depth below zero.
    Builtin("matrix_stack_push", {});
    EXPECT_FALSE(IsEmpty());
    Builtin("matrix_stack_clear", {});
    EXPECT_TRUE(IsEmpty());
}

TEST_F(MatrixStackBuiltins, SetRefusesAnythingButOneMatrix)
{
    // A missing argument, a number and a second matrix share one message, while a single array of
    // the wrong length gets another. The two-matrix row uses valid matrices, so only the count can
    // be at fault.
    const struct {
        std::vector<RValue> args;
        const char* error;
    } misuse[] = {
        {{}, "matrix_stack_set() - expects matrix"},
        {{RValue_Real(1)}, "matrix_stack_set() - expects matrix"},
        {{IdentityArray(), IdentityArray()}, "matrix_stack_set() - expects matrix"},
        {{Array({})}, "matrix_stack_set() - Illegal matrix"},
        {{Array({1, 2})}, "matrix_stack_set() - Illegal matrix"},
    };
    for (const auto& m : misuse) EXPECT_THAT(Builtin("matrix_stack_set", m.args).console, HasSubstr(m.error));
    // None of the refused calls may have written to the top, which the fixture cleared to
    // identity.
    EXPECT_EQ(Top(), kIdentity);
}

class MatrixSlotBuiltins : public RecordingGraphics {};

TEST_F(MatrixSlotBuiltins, SetAndGetTheThreeScriptSlots)
{
    for (int slot = MatrixSlot_View; slot <= MatrixSlot_World; ++slot) {
        std::vector<float> values(16);
        // The values differ in every slot and element, for example 205 for element 5 of slot 2, so
        // a mix-up of slots or positions shows up.
        for (int i = 0; i < 16; ++i) values[i] = float(slot * 100 + i);
        EXPECT_EQ(Builtin("matrix_set", {RValue_Real(slot), Array(values)}).console, "");
        EXPECT_EQ(Numbers(Builtin("matrix_get", {RValue_Real(slot)}).result), values);
        // Reads the slot from the graphics side as well, so set and get can't agree merely by
        // sharing a store of their own.
        EXPECT_EQ(GR_GetMatrix(slot).m[5], float(slot * 100 + 5));
    }
}

TEST_F(MatrixSlotBuiltins, SlotsOutsideViewProjectionAndWorldAreIllegal)
{
    // -1 and 3 lie directly outside the valid range 0 to 2, so an off-by-one at either end is
    // caught.
    for (double slot : {-1.0, 3.0, 4.0, 100.0}) {
        Call get = Builtin("matrix_get", {RValue_Real(slot)});
        EXPECT_THAT(get.console, HasSubstr("Illegal matrix type"));
        EXPECT_EQ(RValueKind(&get.result), ValueKind_Undefined);
        EXPECT_THAT(Builtin("matrix_set", {RValue_Real(slot), IdentityArray()}).console, HasSubstr("Illegal matrix type"));
    }
    // Slot 0 is valid, which leaves the second argument as the only reason for these two refusals.
    EXPECT_THAT(Builtin("matrix_set", {RValue_Real(0), RValue_Real(1)}).console,
                HasSubstr("Illegal argument type, expecting matrix"));
    EXPECT_THAT(Builtin("matrix_set", {RValue_Real(0), Array({1, 2, 3})}).console, HasSubstr("Illegal matrix"));
}

}  // namespace
