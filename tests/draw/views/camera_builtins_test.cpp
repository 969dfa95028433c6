// The camera_* builtins as scripts call them: cameras made from a view rectangle, matrices that
// follow a moved view, refused matrix arrays, the renderer's flipped projection, the target as a
// reference, and the argument-count reports.
#include "gfx/support/graphics_test_support.h"

#include "core/arrays/array_results.h"
#include "core/runtime/runner_state.h"
#include "core/values/value_copy.h"
#include "draw/registered_builtin.h"
#include "draw/views/camera_builtins.h"
#include "draw/views/camera_manager.h"
#include "error_capture.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Looks the builtin up by its script name, as a script call would. An unknown name gives the
// number 0 instead of a call through null, so the test goes on and fails on its expectations. The
// caller releases the result if it holds an array.
RValue CallCamera(const char* name, std::vector<RValue> args)
{
    int32_t count = 0;
    BuiltinFn function = RegisteredBuiltin(name, &count);
    if (function == nullptr) return RValue_Real(0);
    return CallBuiltinFunction(function, args);
}

// For builtins that take and return plain numbers. The kind is checked on every call, setters
// included, so a result of another kind is reported under the builtin's name.
double CallReal(const char* name, std::initializer_list<double> numbers)
{
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(RValue_Real(n));
    const RValue result = CallCamera(name, args);
    EXPECT_EQ(RValueKind(&result), ValueKind_Number) << name;
    return result.real;
}

std::vector<double> Elements(const RValue& array)
{
    std::vector<double> elements;
    // A result that is not an array, such as the -1 for an unknown camera, becomes an empty list,
    // so its number is never read as an array pointer.
    if (RValueKind(&array) != ValueKind_Array) return elements;
    for (int32_t i = 0; i < array.array->length; ++i) elements.push_back(array.array->elements[i].real);
    return elements;
}

std::vector<double> MatrixOf(const char* getter, double camera)
{
    RValue result = CallCamera(getter, {RValue_Real(camera)});
    std::vector<double> elements = Elements(result);
    // The numbers have been copied out by now, so the array the getter made can go.
    RValueRelease(&result);
    return elements;
}

// Makes an array of count equal numbers, which lets a test choose a length that is not 16. The
// caller must release it.
RValue ArrayOf(int32_t count, double value)
{
    RValue array{};
    CreateArray(&array, 0);
    for (int32_t i = 0; i < count; ++i) {
        const RValue element = RValue_Real(value);
        Array_PushValue(array.array, &element);
    }
    return array;
}

class CameraBuiltins : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        int32_t index = -1;
        // The function table outlives a single test, so the builtins are registered only if an
        // earlier test has not done it already.
        if (!Function_Find("camera_create", &index)) Camera_RegisterBuiltins();
    }
    void TearDown() override
    {
        CameraManager.DestroyAll();
        // Reporting an error can leave a room code pending; clearing it keeps that from reaching
        // the next test.
        PendingRoomCode = RoomCode_None;
        RecordingGraphics::TearDown();
    }
};

}  // namespace

TEST_F(CameraBuiltins, AViewCameraTakesTheDefaultsAndAnOrthographicProjectionOfItsSize)
{
    // The four numbers are left, top, width and height. The rest is not given, which is why the
    // checks below see the defaults: no target, speeds of -1 and no border.
    const double camera = CallReal("camera_create_view", {0, 0, 640, 480});
    EXPECT_EQ(CallReal("camera_get_view_angle", {camera}), 0);
    EXPECT_EQ(CallReal("camera_get_view_target", {camera}), -1);
    EXPECT_EQ(CallReal("camera_get_view_speed_x", {camera}), -1);
    EXPECT_EQ(CallReal("camera_get_view_speed_y", {camera}), -1);
    EXPECT_EQ(CallReal("camera_get_view_border_x", {camera}), 0);
    EXPECT_EQ(CallReal("camera_get_view_border_y", {camera}), 0);
    EXPECT_EQ(CallReal("camera_get_view_width", {camera}), 640);
    const std::vector<double> projection = MatrixOf("camera_get_proj_mat", camera);
    ASSERT_EQ(projection.size(), 16u);
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(projection[5], -2.0f / 480) << "the renderer's projection, y downwards";
    // Element 11 carries z into the w that clip positions are divided by; at 0, depth does not
    // change the size of what is drawn.
    EXPECT_EQ(projection[11], 0) << "orthographic";
}

TEST_F(CameraBuiltins, AMovedViewGivesTheRebuiltViewMatrix)
{
    const double camera = CallReal("camera_create_view", {0, 0, 320, 240});
    // The second camera is made where the first one is moved to, with the same size. Their
    // matrices must match exactly, which shows that the getter rebuilds a moved view before
    // answering.
    const double reference = CallReal("camera_create_view", {100, 50, 320, 240});
    CallReal("camera_set_view_pos", {camera, 100, 50});
    EXPECT_EQ(MatrixOf("camera_get_view_mat", camera), MatrixOf("camera_get_view_mat", reference));
}

TEST_F(CameraBuiltins, AFreshCameraProjectsThroughTheIdentityFlippedInY)
{
    const double camera = CallReal("camera_create", {});
    // Element 5, the y scale, is -1 and the rest is the identity: the getter answers with the
    // projection as the renderer uses it.
    const std::vector<double> expected = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(MatrixOf("camera_get_proj_mat", camera), expected);
}

TEST_F(CameraBuiltins, ABadMatrixArrayIsReportedAndChangesNothing)
{
    const struct {
        RValue array;
        const char* message;
    } cases[] = {
        {ArrayOf(15, 2), "camera_set_view_mat() - must be 16 entries in array"},
        {RValue_Real(3), "camera_set_view_mat() - array invalid (has it been created properly?)"},
    };
    const ErrorsShown shown;
    const double camera = CallReal("camera_create_view", {0, 0, 320, 240});
    const std::vector<double> before = MatrixOf("camera_get_view_mat", camera);
    for (const auto& c : cases) {
        // The builtin gets a copy of the value only; the array itself still belongs to the cases
        // and is released after the loop.
        const std::string printed = ErrorsOf([&] { CallCamera("camera_set_view_mat", {RValue_Real(camera), c.array}); });
        EXPECT_TRUE(ShowsError(printed, c.message)) << printed;
        EXPECT_EQ(MatrixOf("camera_get_view_mat", camera), before);
    }
    // The cases are const and releasing needs a value it may change, hence the copy. The other
    // case holds a number and has nothing to release.
    RValue array = cases[0].array;
    RValueRelease(&array);
}

TEST_F(CameraBuiltins, ASixteenEntryArrayBecomesTheViewMatrix)
{
    const double camera = CallReal("camera_create_view", {0, 0, 320, 240});
    // Moving the view leaves a rebuild of its matrix pending. Were it still pending after the new
    // matrix is set, the read below would rebuild the view and lose the 2.
    CallReal("camera_set_view_pos", {camera, 10, 10});
    RValue array = ArrayOf(16, 0);
    array.array->elements[0].real = 2;
    CallCamera("camera_set_view_mat", {RValue_Real(camera), array});
    EXPECT_EQ(MatrixOf("camera_get_view_mat", camera)[0], 2) << "the dirty view was rebuilt before, not after";
    RValueRelease(&array);
}

TEST_F(CameraBuiltins, AnInstanceTargetReadsBackAsAReference)
{
    const double camera = CallReal("camera_create", {});
    CallReal("camera_set_view_target", {camera, 100007});
    // Called without CallReal, which would report a failure for a result that is not a number. The
    // target goes in as a number and comes back as a reference with the instance id in its low
    // bits.
    const RValue target = CallCamera("camera_get_view_target", {RValue_Real(camera)});
    ASSERT_EQ(RValueKind(&target), ValueKind_Ref);
    EXPECT_EQ(uint64_t(target.i64), 0x7FF8000000000000u | 100007u);
}

TEST_F(CameraBuiltins, AnIdThatNamesNoCameraAnswersMinusOne)
{
    const char* getters[] = {"camera_get_view_x", "camera_get_view_angle", "camera_get_view_mat",
        "camera_get_update_script", "camera_apply", "camera_destroy"};
    // No camera exists in this test, so 7 names none. CallReal also checks that the matrix getter
    // answers with a number here and not with an array.
    for (const char* getter : getters) EXPECT_EQ(CallReal(getter, {7}), -1) << getter;
}

TEST_F(CameraBuiltins, AWrongArgumentCountIsReportedWithTheBuiltinsName)
{
    const struct {
        const char* name;
        int32_t count;
        const char* message;
    } cases[] = {
        {"camera_apply", 2, "camera_apply() - wrong number of arguments"},
        {"camera_get_view_x", 0, "camera_get_view_x() - wrong number of arguments"},
        {"camera_create", 1, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", 3, "camera_create_view() - must have at least 4 arguments"},
    };
    const ErrorsShown shown;
    for (const auto& c : cases) {
        // Starts as zero, so the -1 expected below must come from the builtin itself.
        RValue result{};
        // The parentheses matter: they ask for count copies of zero, while braces would be tried
        // as a list of elements.
        const std::string printed = ErrorsOf([&] { result = CallCamera(c.name, std::vector<RValue>(c.count, RValue_Real(0))); });
        EXPECT_TRUE(ShowsError(printed, c.message)) << printed;
        EXPECT_EQ(result.real, -1) << c.name;
    }
}

TEST_F(CameraBuiltins, DestroyingTheActiveCameraLeavesNoneActive)
{
    const double camera = CallReal("camera_create", {});
    CallReal("camera_apply", {camera});
    // Made active through the manager directly, so the test does not depend on camera_apply doing
    // that.
    CameraManager.SetActive(int32_t(camera));
    EXPECT_EQ(CallReal("camera_get_active", {}), camera);
    CallReal("camera_destroy", {camera});
    EXPECT_EQ(CallReal("camera_get_active", {}), -1);
    // The id must be dead in the table as well, not merely inactive.
    EXPECT_EQ(CameraManager.GetCamera(int32_t(camera)), nullptr);
}
