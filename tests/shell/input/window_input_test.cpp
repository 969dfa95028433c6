// Keyboard, text, mouse, wheel, touch and focus events pushed into SDL, checked in the state a
// script would read once the tick has published it.
#include "shell/window/window_test_support.h"
#include "shell/input/input_test_support.h"

#include "temp_folder.h"

#include <string>
#include <vector>

namespace {


using WindowInputTest = WindowTest;

// Follows one key through press, hold, release and rest, comparing the published edges with the
// direct query, which has no edges and only tells whether the key is down.
TEST_F(WindowInputTest, AKeyStrokeIsPublishedAsOneEdgeEach)
{
    Key(SDL_SCANCODE_A, true);
    Frame();
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{true, true, false}));
    EXPECT_TRUE(WinInput_KeyDirect(kKeyA));
    EXPECT_TRUE(WinInput_KeyDirect(1));
    // The third argument marks the event as auto-repeat, the way SDL delivers a held key.
    Key(SDL_SCANCODE_A, true, true);
    Key(SDL_SCANCODE_A, true, true);
    Frame();
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{true, false, false})) << "auto-repeat is no new press";
    Key(SDL_SCANCODE_A, false);
    Frame();
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{false, false, true}));
    EXPECT_FALSE(WinInput_KeyDirect(kKeyA));
    EXPECT_FALSE(WinInput_KeyDirect(1));
    Frame();
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{false, false, false}));
}

TEST_F(WindowInputTest, ModifierKeysAreRecordedAsTheirGenericAndTheirSideKey)
{
    struct Case {
        SDL_Scancode scancode;
        int generic;
        int side;
    };
    const Case cases[] = {
        {SDL_SCANCODE_LSHIFT, 16, 160}, {SDL_SCANCODE_RSHIFT, 16, 161}, {SDL_SCANCODE_LCTRL, 17, 162},
        {SDL_SCANCODE_RCTRL, 17, 163},  {SDL_SCANCODE_LALT, 18, 164},   {SDL_SCANCODE_RALT, 18, 165},
    };
    // One physical key must show up under two codes: left shift, for example, sets both 16 and
    // 160.
    for (const Case& c : cases) {
        // Starts each case without the edges of the one before; otherwise the generic code shared
        // by two cases could carry over.
        StartInput(false, false, "");
        Key(c.scancode, true);
        Frame();
        EXPECT_EQ(KeyEdges(c.generic), (Edges{true, true, false})) << c.side;
        EXPECT_EQ(KeyEdges(c.side), (Edges{true, true, false})) << c.side;
        EXPECT_TRUE(WinInput_KeyDirect(c.generic)) << c.side;
        // Flipping the lowest bit gives the opposite side, since each pair starts at an even code:
        // 160 becomes 161 and 163 becomes 162.
        EXPECT_EQ(KeyEdges(c.side ^ 1).down, false) << c.side;
        Key(c.scancode, false);
        Frame();
        EXPECT_EQ(KeyEdges(c.generic), (Edges{false, false, true})) << c.side;
        EXPECT_EQ(KeyEdges(c.side), (Edges{false, false, true})) << c.side;
        EXPECT_FALSE(WinInput_KeyDirect(c.generic)) << c.side;
    }
}

TEST_F(WindowInputTest, TheDirectQueryHoldsTheGenericModifierWhileEitherSideIsDown)
{
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_RSHIFT, true);
    // Clearing 16 on any shift release would be wrong here, because the right shift still holds
    // it. The generic code may only fall once both sides are up.
    Key(SDL_SCANCODE_LSHIFT, false);
    Frame();
    EXPECT_TRUE(WinInput_KeyDirect(16));
    EXPECT_FALSE(WinInput_KeyDirect(160));
    EXPECT_TRUE(WinInput_KeyDirect(161));
    Key(SDL_SCANCODE_RSHIFT, false);
    Frame();
    EXPECT_FALSE(WinInput_KeyDirect(16));
}

TEST_F(WindowInputTest, TypedTextKeepsWholeCodePointsAndTheLastCharacter)
{
    // The characters take one, two, three and four bytes in UTF-8, so handling that works byte by
    // byte would split at least one of them.
    Text("h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // h, e acute, euro sign, a face outside the 16-bit range
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The four bytes F0 9F 98 80 decode to this single value. The last character is a full code
    // point, not half of a UTF-16 pair.
    EXPECT_EQ(IO_GetLastChar(), 0x1F600u);
}

// SDL sends no text event for these keys, so their characters have to come from the key event
// itself. Both Enter keys give 13.
TEST_F(WindowInputTest, KeysWithoutTextGiveTheirControlCharacters)
{
    struct Case {
        SDL_Scancode scancode;
        uint32_t code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_ESCAPE, 27}};
    for (const Case& c : cases) {
        StartInput(false, false, "");
        // Text comes first so that the last character has to change from b to the control code
        // while the string stays as it was.
        Text("ab");
        Stroke(c.scancode);
        Frame();
        EXPECT_EQ(IO_GetLastChar(), c.code) << c.scancode;
        EXPECT_STREQ(IO_GetKeyboardString(), "ab") << "control characters add no text";
    }
}

TEST_F(WindowInputTest, BackspaceDeletesOncePerPressAndPerRepeat)
{
    Text("abcd");
    // The press alone deletes the d. The next frame holds two repeats and a release, and only the
    // repeats delete, which leaves "a".
    Key(SDL_SCANCODE_BACKSPACE, true);
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "abc");
    EXPECT_EQ(IO_GetLastChar(), 8u);
    Key(SDL_SCANCODE_BACKSPACE, true, true);
    Key(SDL_SCANCODE_BACKSPACE, true, true);
    Key(SDL_SCANCODE_BACKSPACE, false);
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
}

// SDL counts the middle button as 2 and the right one as 3, while scripts expect right as 2 and
// middle as 3, so passing the number through would swap them.
TEST_F(WindowInputTest, MouseButtonsAreNumberedLeftRightMiddleAndTheTwoExtras)
{
    struct Case {
        uint8_t sdlButton;
        int button;
    };
    const Case cases[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 3}, {SDL_BUTTON_X1, 4},
                          {SDL_BUTTON_X2, 5}};
    for (const Case& c : cases) {
        StartInput(false, false, "");
        Button(c.sdlButton, true, 30, 40);
        Frame();
        EXPECT_EQ(ButtonEdges(c.button, 0), (Edges{true, true, false})) << c.button;
        EXPECT_EQ(IO_GetMouseButton(0), c.button);
        // Checks the four other buttons too, which catches a press that lands on the right button
        // and on a second one.
        for (int other = 1; other <= 5; ++other) {
            if (other == c.button) continue;
            EXPECT_FALSE(IO_ButtonDown(other, 0)) << c.button << " also set " << other;
        }
        Button(c.sdlButton, false, 30, 40);
        Frame();
        EXPECT_EQ(ButtonEdges(c.button, 0), (Edges{false, false, true})) << c.button;
    }
}

TEST_F(WindowInputTest, ButtonsBeyondTheFifthAreDropped)
{
    Button(6, true);
    Button(9, true);
    Frame();
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetLastMouseButton(0), 0);
    // A dropped button must not count towards the capture either, or the mouse would stay captured
    // with no known button held.
    EXPECT_EQ(MainWindow.captureCount, 0);
}

TEST_F(WindowInputTest, MotionMovesTheMouseAndAClickKeepsItsPosition)
{
    Motion(12, 34);
    Frame();
    EXPECT_EQ(IO_GetPointerX(0), 12);
    EXPECT_EQ(IO_GetPointerY(0), 34);
    int left = 0, top = 0;
    // The expected screen position is the window's origin plus the client position: with the
    // window at 100, 200 the cursor would be at 112, 234.
    SDL_GetWindowPosition(SdlGlWindow_SdlWindow(PlatformWindow_GlWindow(MainWindow.handle)), &left, &top);
    EXPECT_EQ(PublishedInput.cursorScreenX, left + 12);
    EXPECT_EQ(PublishedInput.cursorScreenY, top + 34);
    Button(SDL_BUTTON_LEFT, true, 50, 60);
    // Pumping without a full frame is enough, because the pointer record is written while the
    // message is handled.
    PumpMessages();
    EXPECT_EQ(PointerTable[0].state, kPointerStateDown);
    EXPECT_EQ(PointerTable[0].x, 50);
    EXPECT_EQ(PointerTable[0].pointerId, 0);
}

TEST_F(WindowInputTest, TheCaptureLastsUntilTheLastButtonIsReleased)
{
    // The count runs 1, 2 and back to 1, so releasing the left button must not end the capture
    // that the right one still needs.
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_LEFT, false);
    PumpMessages();
    EXPECT_EQ(MainWindow.captureCount, 1);
    Button(SDL_BUTTON_RIGHT, false);
    // The surplus release must stop at 0. A count of -1 would make the next press bring it only to
    // 0, and that press would hold no capture.
    Button(SDL_BUTTON_RIGHT, false);
    PumpMessages();
    EXPECT_EQ(MainWindow.captureCount, 0) << "a release without a press leaves the count at 0";
}

TEST_F(WindowInputTest, TheWheelIsPublishedByTheSignOfItsTurn)
{
    struct Case {
        const char* name;
        // Each entry is sent as its own wheel event, all before the same frame.
        std::vector<float> turns;
        bool flipped;
        bool up, down;
    };
    const Case cases[] = {
        {"one step up", {1.0f}, false, true, false},
        {"one step down", {-1.0f}, false, false, true},
        {"a small high-resolution step", {0.25f}, false, true, false},
        {"flipped", {1.0f}, true, false, true},
        {"three steps in one tick", {1.0f, 1.0f, 1.0f}, false, true, false},
    };
    for (const Case& c : cases) {
        StartInput(false, false, "");
        // A flipped event reports the opposite direction, so its sign has to be turned round
        // before it is judged.
        for (float turn : c.turns) Wheel(turn, c.flipped);
        Frame();
        EXPECT_EQ(IO_WheelUp(0), c.up) << c.name;
        EXPECT_EQ(IO_WheelDown(0), c.down) << c.name;
        Frame();
        EXPECT_FALSE(IO_WheelUp(0) || IO_WheelDown(0)) << c.name << ": the turn holds one frame";
    }
    // The third argument is the horizontal part; with a vertical turn of 0, neither wheel edge may
    // be set.
    Wheel(0.0f, false, 1.0f);
    Frame();
    EXPECT_FALSE(IO_WheelUp(0) || IO_WheelDown(0)) << "a sideways turn";
}

TEST_F(WindowInputTest, FingersBecomeSmallPointerIdsInThePointerTable)
{
    // Too large for 32 bits, so the id cannot simply be cut down; fingers are given small ids in
    // the order they touch.
    const SDL_FingerID first = 0x7FFF000012345678;
    const SDL_FingerID second = 3;
    // SDL gives finger positions as fractions of the window, so 0.5 across is half of kWidth and
    // 1.0 down is kHeight itself.
    Finger(SDL_FINGERDOWN, first, 0.5f, 0.25f);
    Finger(SDL_FINGERDOWN, second, 0.0f, 1.0f);
    PumpMessages();
    // No mouse button is held, so the first finger gets record 0. Its id is 1 because 0 marks a
    // record without a contact.
    EXPECT_EQ(PointerTable[0].pointerId, 1);
    EXPECT_EQ(PointerTable[0].x, kWidth / 2);
    EXPECT_EQ(PointerTable[0].y, kHeight / 4);
    EXPECT_EQ(PointerTable[1].pointerId, 2);
    EXPECT_EQ(PointerTable[1].y, kHeight);
    Finger(SDL_FINGERMOTION, first, 0.75f, 0.5f);
    Finger(SDL_FINGERUP, second, 0.0f, 1.0f);
    Finger(SDL_FINGERMOTION, 99, 0.1f, 0.1f);
    PumpMessages();
    EXPECT_EQ(PointerTable[0].state, kPointerStateMoved);
    EXPECT_EQ(PointerTable[0].x, kWidth * 3 / 4);
    EXPECT_EQ(PointerTable[1].state, 0u);
    EXPECT_EQ(PointerTable[1].pointerId, 0);
    EXPECT_EQ(PointerTable[2].state, 0u) << "a finger never seen going down is dropped";
    // A new finger takes over both the small id 2 and record 1 that the lifted one left behind.
    Finger(SDL_FINGERDOWN, 42, 0.0f, 0.0f);
    PumpMessages();
    EXPECT_EQ(PointerTable[1].pointerId, 2) << "a lifted finger's id is free again";
}

TEST_F(WindowInputTest, LosingTheFocusForgetsHeldKeysAndButtons)
{
    Key(SDL_SCANCODE_A, true);
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    // Without a key that is really down, the checks after the focus loss would prove nothing.
    ASSERT_TRUE(IO_KeyDown(kKeyA));
    // No release events follow; the focus event alone has to clear the published state and the
    // direct state.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Frame();
    EXPECT_FALSE(IO_KeyDown(kKeyA));
    EXPECT_FALSE(IO_ButtonDown(1, 0));
    EXPECT_FALSE(WinInput_KeyDirect(kKeyA));
    EXPECT_FALSE(MainWindow.focus);
    EXPECT_FALSE(PlatformWindow_IsActive(MainWindow.handle));
    // The pause flag is worked out by this call and then read, so it must run again after every
    // focus change.
    UpdatePauseEventFlag();
    EXPECT_TRUE(PauseEventFlag());
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Frame();
    EXPECT_TRUE(MainWindow.focus);
    EXPECT_TRUE(PlatformWindow_IsActive(MainWindow.handle));
    UpdatePauseEventFlag();
    EXPECT_FALSE(PauseEventFlag());
}

TEST_F(WindowInputTest, TheOffscreenWindowCountsAsActive)
{
    // Asked before any focus event has been sent, so this is the state a window starts with.
    EXPECT_TRUE(PlatformWindow_IsActive(MainWindow.handle));
}

TEST_F(WindowInputTest, KeyPressAndReleaseReachOnlyTheRunnersOwnInput)
{
    // Only the low eight bits name the key; the extra 0x100 has to be masked off before the key is
    // recorded.
    WinInput_KeyPress(0x100 | kKeyA);
    EXPECT_TRUE(WinInput_KeyDirect(kKeyA)) << "the direct query sees the key at once";
    Frame();
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{true, true, false}));
    WinInput_KeyRelease(kKeyA);
    Frame();
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{false, false, true}));
    // No physical side exists for a simulated shift, yet side codes are published only for a
    // definite side, so 16 also sets 160.
    WinInput_KeyPress(16);
    Frame();
    EXPECT_EQ(KeyEdges(16), (Edges{true, true, false}));
    EXPECT_EQ(KeyEdges(160), (Edges{true, true, false})) << "generic shift stands for the left one";
}

TEST_F(WindowInputTest, SettingNumLockSendsTheNumLockKey)
{
    // The starting state belongs to the machine, so the test works relative to it and puts it back
    // at the end.
    const bool before = WinInput_GetNumLock();
    WinInput_SetNumLock(!before);
    EXPECT_EQ(WinInput_GetNumLock(), !before);
    Frame();
    // The key is pressed and released within one tick, hence both edges with the key already up
    // again.
    EXPECT_EQ(KeyEdges(144), (Edges{false, true, true}));
    WinInput_SetNumLock(!before);
    Frame();
    EXPECT_EQ(KeyEdges(144), (Edges{false, false, false})) << "no key when it is already so";
    WinInput_SetNumLock(before);
    EXPECT_EQ(WinInput_GetNumLock(), before);
}

TEST_F(WindowInputTest, ArrowKeysRecordedThroughTheWindowSteerThePlayback)
{
    const TempFolder folder("window_input");
    const std::string path = (folder / "arrows.rec").string();
    // The first flag turns recording on and the second one playback; both runs use the same file.
    StartInput(true, false, path);
    Key(SDL_SCANCODE_RIGHT, true);
    Frame();
    // Right is held for two frames and released in the third, which is the true, true, false
    // expected from the playback.
    Frame();
    Key(SDL_SCANCODE_RIGHT, false);
    Frame();
    StartInput(false, true, path);
    const bool expected[] = {true, true, false};
    for (bool down : expected) {
        // Pressing a different arrow live on each frame tells the two sources apart: 39 can only
        // come from the file, and 40 would betray the keyboard.
        Key(SDL_SCANCODE_DOWN, true);  // the live keyboard is not looked at during playback
        Frame();
        EXPECT_EQ(WinInput_KeyDirect(39), down);
        EXPECT_FALSE(WinInput_KeyDirect(40));
    }
}

}  // namespace
