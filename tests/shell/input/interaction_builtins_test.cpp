/*
 * Runs the interaction builtins the way a script does, by name through the function table, and
 * checks the values they return. Keys and buttons are sent as SDL input and take effect at the
 * next Frame(), so each check comes after one. The table is rebuilt for every test, because what
 * gets registered depends on NewRuntime at that moment. No dialog can be seen here, so the dialog
 * tests cover the answers given when nobody responds.
 */
#include "shell/input/interaction_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "script/code/function_lookup.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "shell/builtin_by_name.h"
#include "shell/input/high_score.h"
#include "shell/window/window_test_support.h"
#include "shell/input/input_test_support.h"

#include "error_capture.h"

#include <initializer_list>
#include <string>

namespace {

constexpr int kKeyEnter = 13;

class InteractionTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The table is emptied before registering, so it holds just this module's builtins and
        // none from an earlier test.
        Function_FreeTable();
        Interaction_RegisterBuiltins();
        HighScore_Init();
    }

    void TearDown() override
    {
        Function_FreeTable();
        // Registration reads this global, so leaving it set would change which builtins the next
        // test gets.
        NewRuntime = false;
        WindowTest::TearDown();
    }

    // Also checks the kind, since real means nothing for another kind. A number owns no memory and
    // needs no free.
    static double Number(const char* name, std::initializer_list<RValue> arguments = {})
    {
        const RValue result = Call(name, arguments);
        EXPECT_EQ(RValueKind(&result), ValueKind_Number) << name;
        return result.real;
    }

    static std::string Text(const char* name, std::initializer_list<RValue> arguments = {})
    {
        RValue result = Call(name, arguments);
        EXPECT_EQ(RValueKind(&result), ValueKind_String) << name;
        // The text belongs to the result, so it is copied out before RValueFree; a null text reads
        // as empty.
        const char* text = RValueStringText(&result);
        std::string copy = text != nullptr ? text : "";
        RValueFree(&result);
        return copy;
    }
};

TEST_F(InteractionTest, KeyChecksReadThePublishedKeysWithZeroAndOneAsNoKeyAndAnyKey)
{
    // With nothing held, "no key" (0) is true and "any key" (1) is false; holding A swaps the two.
    EXPECT_EQ(Number("keyboard_check", {RValue_Real(0)}), 1);
    EXPECT_EQ(Number("keyboard_check", {RValue_Real(1)}), 0);
    EXPECT_TRUE(Keyboard_Check(0));
    Key(SDL_SCANCODE_A, true);
    Frame();
    struct Case {
        int key;
        double held;
    };
    // 66 is a real key that is up, while 300 and -1 are outside the key range and answer 0. The
    // builtin and both direct functions have to agree on every case.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{kKeyA, 1}, Case{66, 0}, Case{300, 0}, Case{-1, 0}}) {
        EXPECT_EQ(Number("keyboard_check", {RValue_Real(c.key)}), c.held) << c.key;
        EXPECT_EQ(Keyboard_Check(c.key), c.held != 0) << c.key;
        EXPECT_EQ(Keyboard_CheckDirect(c.key), c.held != 0) << c.key;
    }
    EXPECT_EQ(Number("keyboard_check_pressed", {RValue_Real(1)}), 1);
    EXPECT_EQ(Number("keyboard_check_released", {RValue_Real(1)}), 0);
    // No event arrives in this frame: A is still held, but its pressed edge lasts one frame only.
    Frame();
    EXPECT_EQ(Number("keyboard_check_pressed", {RValue_Real(1)}), 0) << "the press was the last tick's";
}

TEST_F(InteractionTest, MouseChecksTakeZeroAsNoButtonAndMinusOneAsAnyButton)
{
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    struct Case {
        int button;
        double held;
    };
    // Mouse codes differ from key codes: -1 means any button, 0 means none and 1 is the left
    // button itself. Button 6 does not exist and reads as not held.
    for (const Case& c : {Case{-1, 1}, Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{6, 0}}) {
        EXPECT_EQ(Number("mouse_check_button", {RValue_Real(c.button)}), c.held) << c.button;
        RValue result{};
        // The function takes a device, and nothing is pressed on device 3. Only "no button" is
        // true there, and even -1 answers 0.
        Mouse_CheckButton(result, c.button, 3);
        EXPECT_EQ(result.real, c.button == 0 ? 1 : 0) << "device 3 holds nothing: " << c.button;
    }
    EXPECT_EQ(Number("mouse_check_button_pressed", {RValue_Real(-1)}), 1);
}

TEST_F(InteractionTest, MouseClearOfMinusOneClearsEveryButtonAndOfOneButtonOnlyThatOne)
{
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_RIGHT, true);
    Frame();
    // Clearing the left button leaves the right one held, so "any button" is still true until the
    // call with -1.
    Call("mouse_clear", {RValue_Real(1)});
    EXPECT_EQ(Number("mouse_check_button", {RValue_Real(1)}), 0);
    EXPECT_EQ(Number("mouse_check_button", {RValue_Real(-1)}), 1);
    Call("mouse_clear", {RValue_Real(-1)});
    EXPECT_EQ(Number("mouse_check_button", {RValue_Real(-1)}), 0);
    EXPECT_EQ(Number("mouse_check_button", {RValue_Real(0)}), 1);
}

TEST_F(InteractionTest, TheVirtualKeyboardBuiltinsExistOnlyUnderTheNewRuntime)
{
    int32_t id = -1;
    EXPECT_FALSE(Function_Find("keyboard_virtual_show", &id));
    // Setting NewRuntime does nothing to a table already filled, so it is emptied and registered
    // again. The id found is the index into BuiltinFunctions.entries.
    Function_FreeTable();
    NewRuntime = true;
    Interaction_RegisterBuiltins();
    EXPECT_TRUE(Function_Find("keyboard_virtual_show", &id));
    EXPECT_EQ(BuiltinFunctions.entries[id].argumentCount, 4);
}

// No box a person could see exists under the offscreen driver: questions print and answer No.
TEST_F(InteractionTest, WithoutABoxAQuestionPrintsAndAnswersNoAndTheDialogClearsTheInput)
{
    // Return is pressed in the same frame the question opens. The edge must be gone afterwards, or
    // the game would take the press that belonged to the dialog.
    Key(SDL_SCANCODE_RETURN, true);
    Frame();
    ASSERT_EQ(Number("keyboard_check_pressed", {RValue_Real(kKeyEnter)}), 1);
    testing::internal::CaptureStdout();
    const double answer = Number("show_question", {String("Quit?")});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, 0);
    EXPECT_NE(printed.find("Made with Vellum: Quit?\n"), std::string::npos) << printed;
    EXPECT_EQ(Number("keyboard_check_pressed", {RValue_Real(kKeyEnter)}), 0);
}

TEST_F(InteractionTest, DialogsNobodyCanSeeAnswerAsCancelled)
{
    // The cancelled answer is an empty string and not the default "nobody" passed in.
    EXPECT_EQ(Text("get_string", {String("Name?"), String("nobody")}), "");
    // Called directly, because Number() would fail on a result that is not a number. The default 3
    // is not returned either.
    const RValue integer = Call("get_integer", {String("Age?"), RValue_Real(3)});
    EXPECT_EQ(RValueKind(&integer), ValueKind_Undefined) << "no answer leaves the result as preset";
    EXPECT_EQ(Text("get_open_filename", {String("*.txt"), String("a.txt")}), "");
    EXPECT_EQ(Text("get_save_filename_ext", {String("*.txt"), String("a.txt"), String("/tmp"), String("Save")}), "");
    EXPECT_GE(Number("show_message_async", {String("hello")}), 0) << "the answer comes as an event";
    // The message may have queued its answer, which must not reach a later test.
    AsyncEvents_Clear();
}

TEST_F(InteractionTest, ShowErrorReportsItsTextLiterally)
{
    const ErrorsShown shown;
    // The "%s" has to come out unchanged; text used as a format string would look for an argument
    // that was never passed.
    const std::string printed = ErrorsOf([] { Call("show_error", {String("100%s done"), RValue_Real(1)}); });
    EXPECT_TRUE(ShowsError(printed, "100%s done")) << printed;
}

TEST_F(InteractionTest, HighScoresKeepTheTenBestInOrder)
{
    EXPECT_EQ(Text("highscore_name", {RValue_Real(1)}), "<nobody>");
    // Added as 50, 70 and 60, they rank 70, 60, 50, so ann moves from first to third place. Places
    // count from 1.
    Call("highscore_add", {String("ann"), RValue_Real(50)});
    Call("highscore_add", {String("bob"), RValue_Real(70)});
    Call("highscore_add", {String("cy"), RValue_Real(60)});
    EXPECT_EQ(Text("highscore_name", {RValue_Real(1)}), "bob");
    EXPECT_EQ(Text("highscore_name", {RValue_Real(2)}), "cy");
    EXPECT_EQ(Number("highscore_value", {RValue_Real(3)}), 50);
    EXPECT_EQ(Number("highscore_value", {RValue_Real(4)}), 0);
    // An unused place among the ten reads "<nobody>", while a place outside the ten reads as an
    // empty string.
    EXPECT_EQ(Text("highscore_name", {RValue_Real(11)}), "") << "no eleventh place";
    Call("highscore_clear");
    EXPECT_EQ(Text("highscore_name", {RValue_Real(1)}), "<nobody>");
    EXPECT_EQ(Number("highscore_value", {RValue_Real(1)}), 0);
}

}  // namespace
