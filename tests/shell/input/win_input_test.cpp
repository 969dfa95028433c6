/*
 * Feeds input messages straight into the WinInput and Pointer handlers and checks what scripts can
 * then read through the IO getters. Most tests follow the same path: handlers gather what
 * happened, IO_Update publishes it for one frame, and the next IO_Update drops the one-frame edges
 * again, so the checks must sit between two updates. Pointer records and touch positions are the
 * exception and change as soon as the message is handled. The modifier and direct-query tests also
 * set keys in the window layer, a second source of key state that messages alone do not fill.
 */
#include "shell/input/input_test_support.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kKeyB = 66;
constexpr int kShift = 16;
constexpr int kLeftShift = 160;
constexpr int kRightShift = 161;

// What the window delivers between two updates, then what the frame must publish.
struct Frame {
    // Runs before the frame's single IO_Update; an empty function stands for a tick without input,
    // which shows whether an edge wrongly lasts into a second frame.
    std::function<void()> messages;
    // Read as {down, pressed, released}: a fresh press is {true, true, false}, a key merely held
    // is {true, false, false}.
    Edges expected;
};

struct Scenario {
    const char* name;
    std::vector<Frame> frames;
};

void Down(int key) { WinInput_KeyDown(key, 0, false); }
// The last argument marks auto-repeat. It keeps the key down but must not raise a pressed edge,
// even when no real press came before it.
void Repeat(int key) { WinInput_KeyDown(key, 0, true); }
void Up(int key) { WinInput_KeyUp(key, 0); }

using WinInputTest = InputTest;

}  // namespace

// Edges gather over a whole tick while the down state is the last one seen. Down then Up in one
// tick therefore gives {false, true, true}, and Up then Down on a held key gives {true, true,
// true}.
TEST_F(WinInputTest, KeyEdgesArePublishedInExactlyOneFrame)
{
    const Scenario scenarios[] = {
        {"press, hold, release",
         {{[] { Down(kKeyA); }, {true, true, false}},
          {[] {}, {true, false, false}},
          {[] { Up(kKeyA); }, {false, false, true}},
          {[] {}, {false, false, false}}}},
        {"press and release within one tick",
         {{[] { Down(kKeyA); Up(kKeyA); }, {false, true, true}}, {[] {}, {false, false, false}}}},
        {"auto-repeat sets nothing new",
         {{[] { Down(kKeyA); }, {true, true, false}},
          {[] { Repeat(kKeyA); Repeat(kKeyA); }, {true, false, false}},
          {[] { Down(kKeyA); }, {true, false, false}}}},
        {"a repeat as the first message is no press",
         {{[] { Repeat(kKeyA); }, {true, false, false}}}},
        {"release and press again within one tick",
         {{[] { Down(kKeyA); }, {true, true, false}},
          {[] { Up(kKeyA); Down(kKeyA); }, {true, true, true}},
          {[] {}, {true, false, false}}}},
    };
    for (const Scenario& scenario : scenarios) {
        // Restarting per scenario matters because some end with the key held: a leftover down
        // state would swallow the press that opens the last scenario.
        StartInput(false, false, "");
        for (std::size_t i = 0; i < scenario.frames.size(); ++i) {
            scenario.frames[i].messages();
            // Exactly one update per frame; a second one here would clear the edges before they
            // are compared.
            IO_Update();
            EXPECT_EQ(KeyEdges(kKeyA), scenario.frames[i].expected) << scenario.name << ", frame " << i;
        }
    }
}

// Mouse buttons differ from keys here: a press undone within the same tick publishes {false,
// false, true}, where a key would also report pressed. A second down message for a held button
// raises no new press.
TEST_F(WinInputTest, MouseEdgesArePublishedInExactlyOneFrameAndAClickWithinATickIsOnlyReleased)
{
    const Scenario scenarios[] = {
        {"press, hold, release",
         {{[] { WinInput_MouseDown(2, 0, 0); }, {true, true, false}},
          {[] { WinInput_MouseDown(2, 0, 0); }, {true, false, false}},
          {[] { WinInput_MouseUp(2, 0, 0); }, {false, false, true}},
          {[] {}, {false, false, false}}}},
        {"click within one tick",
         {{[] { WinInput_MouseDown(2, 0, 0); WinInput_MouseUp(2, 0, 0); }, {false, false, true}},
          {[] {}, {false, false, false}}}},
    };
    for (const Scenario& scenario : scenarios) {
        StartInput(false, false, "");
        for (std::size_t i = 0; i < scenario.frames.size(); ++i) {
            scenario.frames[i].messages();
            IO_Update();
            EXPECT_EQ(ButtonEdges(2, 0), scenario.frames[i].expected) << scenario.name << ", frame " << i;
            // Button 1 is never touched, so any edge on it means that button 2 was written to the
            // wrong slot.
            EXPECT_EQ(ButtonEdges(1, 0), (Edges{false, false, false})) << scenario.name << ", frame " << i;
        }
    }
}

TEST_F(WinInputTest, ButtonNumbersFollowTheLastPressAndTheWheelIsOneFrameEdge)
{
    WinInput_MouseDown(3, 0, 0);
    WinInput_MouseDown(5, 0, 0);
    // Starts false so that the later check proves the wheel call itself set it.
    bool handled = false;
    WinInput_WheelUp(handled);
    WinInput_WheelUp(handled);
    // Three turns before one update still give a single yes-or-no edge; the number of steps is not
    // published.
    WinInput_WheelUp(handled);
    EXPECT_TRUE(handled);
    IO_Update();
    EXPECT_EQ(IO_GetMouseButton(0), 5);
    EXPECT_EQ(IO_GetLastMouseButton(0), 5);
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));

    // Button 3 is still held, yet the current button drops to 0 instead of falling back to 3. Keys
    // behave differently: IO_GetKey returns to an earlier key that is still down.
    WinInput_MouseUp(5, 0, 0);
    IO_Update();
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetLastMouseButton(0), 5);
    EXPECT_TRUE(IO_ButtonDown(3, 0));
    EXPECT_FALSE(IO_WheelUp(0));
}

TEST_F(WinInputTest, ButtonsOutsideOneToFiveAreDropped)
{
    // Values on both sides of the valid range 1 to 5. The release is sent too, because a stray
    // release would leave a mark even where the press had been ignored.
    for (int button : {0, 6, 7, -1}) {
        WinInput_MouseDown(button, 0, 0);
        WinInput_MouseUp(button, 0, 0);
    }
    IO_Update();
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetLastMouseButton(0), 0);
    // Walks the whole array rather than the slots of valid buttons, so a misplaced write to a
    // neighbouring slot shows up as well.
    for (int slot = 0; slot < kButtonSlotCount; ++slot) {
        EXPECT_EQ(PublishedInput.buttonReleased[slot], 0) << slot;
        EXPECT_EQ(PublishedInput.buttonDown[slot], 0) << slot;
    }
}

TEST_F(WinInputTest, TheLeftButtonKeepsPointerRecordZeroAndTheMousePositionIsPublished)
{
    WinInput_MouseMove(40, 50);
    WinInput_MouseDown(1, 40, 50);
    // The left press marks the record at once, with no update in between. Its id stays 0, so a
    // record in use by the mouse is recognised by its state and not by its id.
    EXPECT_EQ(PointerTable[0].state, kPointerStateDown);
    EXPECT_EQ(PointerTable[0].pointerId, 0);
    EXPECT_EQ(IO_GetPointerX(0), 0) << "positions wait for the update";

    // The screen position comes from the window layer and is independent of the client position
    // carried by the mouse message.
    WindowDevices_SetCursorPosition({1040, 650});
    // Two moves arrive before the update and the later one wins: 41, 52 is published and 40, 50 is
    // never seen.
    WinInput_MouseMove(41, 52);
    IO_Update();
    EXPECT_EQ(IO_GetPointerX(0), 41);
    EXPECT_EQ(IO_GetPointerY(0), 52);
    EXPECT_EQ(PublishedInput.mouseClientX, 41);
    EXPECT_EQ(PublishedInput.mouseClientY, 52);
    EXPECT_EQ(PublishedInput.cursorScreenX, 1040);
    EXPECT_EQ(PublishedInput.cursorScreenY, 650);
    EXPECT_EQ(PointerTable[0].x, 41);
    EXPECT_EQ(PointerTable[0].y, 52);

    // The release clears the state immediately but still stores where it happened, so the record
    // keeps 43 after it has been given up.
    WinInput_MouseUp(1, 43, 54);
    EXPECT_EQ(PointerTable[0].state, 0u);
    EXPECT_EQ(PointerTable[0].x, 43);
}

TEST_F(WinInputTest, KeyboardKeyFallsBackToTheEarlierKeyStillHeld)
{
    Down(kKeyA);
    Down(kKeyB);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), kKeyB);
    // With A and B held, releasing B makes A current again, while the last key stays B because
    // falling back is not a new press.
    Up(kKeyB);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), kKeyA);
    EXPECT_EQ(IO_GetLastKey(), kKeyB);
    Up(kKeyA);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), 0);

    // The same rule within one tick: A goes up before the update, so only B is left to be
    // reported.
    Down(kKeyA);
    Down(kKeyB);
    Up(kKeyA);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), kKeyB);
}

TEST_F(WinInputTest, ShiftSidesFollowTheWindowLayerGatedByTheGenericShift)
{
    Down(kShift);
    // No message names the left shift. Its published state is the window layer's answer, taken
    // only while the generic shift is down.
    WindowDevices_SetKeyDown(kLeftShift, true);
    IO_Update();
    EXPECT_EQ(KeyEdges(kShift), (Edges{true, true, false}));
    EXPECT_EQ(KeyEdges(kLeftShift), (Edges{true, true, false}));
    EXPECT_EQ(KeyEdges(kRightShift), (Edges{false, false, false}));

    // The window layer still reports the key, but the pressed edge must not be raised again on
    // every update.
    IO_Update();
    EXPECT_EQ(KeyEdges(kLeftShift), (Edges{true, false, false}));

    Up(kShift);
    WindowDevices_SetKeyDown(kLeftShift, false);
    IO_Update();
    EXPECT_EQ(KeyEdges(kShift), (Edges{false, false, true}));
    EXPECT_EQ(KeyEdges(kLeftShift), (Edges{false, false, true}));
    IO_Update();
    EXPECT_EQ(KeyEdges(kLeftShift), (Edges{false, false, false}));
}

TEST_F(WinInputTest, AShiftSideHeldAcrossAFocusLossStaysUpUntilShiftIsPressedAgain)
{
    Down(kShift);
    WindowDevices_SetKeyDown(kRightShift, true);
    IO_Update();
    ASSERT_TRUE(IO_KeyDown(kRightShift));

    // Plays the part of the focus loss. The window layer is deliberately left saying that right
    // shift is down.
    IO_ResetKeyboard();
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(kRightShift));
    EXPECT_FALSE(IO_KeyPressed(kRightShift));
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(kRightShift)) << "the window layer alone does not hold it";

    // A new generic press opens the gate again, and the side key held all along then counts as
    // freshly pressed.
    Down(kShift);
    IO_Update();
    EXPECT_EQ(KeyEdges(kRightShift), (Edges{true, true, false}));
}

TEST_F(WinInputTest, TheKeyMapRedirectsAndCanSendAKeyNowhere)
{
    IO_SetKeyMap(kKeyA, kKeyB);
    // The map is applied once and not followed further: A lands on B, not on 300. A key sent to
    // 300 is outside the key range and vanishes.
    IO_SetKeyMap(kKeyB, 300);
    EXPECT_EQ(IO_MapKey(kKeyA), kKeyB);
    EXPECT_EQ(IO_MapKey(300), 300);
    EXPECT_EQ(IO_MapKey(-4), -4);
    Down(kKeyA);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(kKeyB));
    EXPECT_FALSE(IO_KeyDown(kKeyA));

    // The release of A passes through the map too and so releases B. The press of B is dropped,
    // otherwise B would read as down in this frame.
    Up(kKeyA);
    Down(kKeyB);
    IO_Update();
    EXPECT_EQ(KeyEdges(kKeyB), (Edges{false, false, true})) << "key B itself now goes nowhere";

    IO_ResetKeyMap();
    EXPECT_EQ(IO_MapKey(kKeyB), kKeyB);
}

TEST_F(WinInputTest, TouchContactsBecomeDevicesOneToNine)
{
    WinInput_MouseDown(1, 0, 0);  // the mouse holds slot 0
    Pointer_Down(11, 100, 200);
    // Contacts take the first free record and the record's index is the device number, so 11
    // becomes device 1 and 12 becomes device 2.
    Pointer_Down(12, 300, 400);
    EXPECT_EQ(IO_GetPointerX(1), 100) << "touch positions are published at once";
    EXPECT_EQ(IO_GetPointerY(2), 400);
    IO_Update();
    EXPECT_EQ(ButtonEdges(1, 1), (Edges{true, true, false}));
    EXPECT_EQ(ButtonEdges(1, 2), (Edges{true, true, false}));

    Pointer_Update(12, 310, 410);
    // Id 99 never went down; neither its move nor its release may disturb the two live contacts.
    Pointer_Update(99, 1, 1);
    Pointer_Up(99, 1, 1);
    IO_Update();
    EXPECT_EQ(ButtonEdges(1, 2), (Edges{true, false, false}));
    EXPECT_EQ(IO_GetPointerX(2), 310);
    EXPECT_EQ(PointerTable[2].state, kPointerStateMoved);

    Pointer_Up(11, 105, 205);
    IO_Update();
    EXPECT_EQ(ButtonEdges(1, 1), (Edges{false, false, true}));
    EXPECT_EQ(IO_GetPointerX(1), 105);
    EXPECT_EQ(PointerTable[1].pointerId, 0);
    EXPECT_EQ(ButtonEdges(1, 2), (Edges{true, false, false}));
}

TEST_F(WinInputTest, PointerIdZeroAndTheContactPastTheTableAreDropped)
{
    Pointer_Down(0, 5, 5);
    EXPECT_EQ(PointerTable[0].state, 0u);
    // Id n lands in record n - 1 and the last id finds no room. Its later update, with x at 1000,
    // must not reach any record.
    for (int id = 1; id <= kPointerSlotCount + 1; ++id) Pointer_Down(id, id, id);
    EXPECT_EQ(PointerTable[kPointerSlotCount - 1].pointerId, kPointerSlotCount);
    Pointer_Update(kPointerSlotCount + 1, 1000, 1000);
    for (const PointerRecord& record : PointerTable) EXPECT_NE(record.x, 1000);
}

TEST_F(WinInputTest, DirectQueriesReadTheWindowLayer)
{
    EXPECT_FALSE(WinInput_KeyDirect(1));
    // None of these four lies in the scanned range, so the any-key query stays false although 5
    // and 255 answer true when asked for by number.
    for (int key : {0, 5, 7, 255}) WindowDevices_SetKeyDown(key, true);
    EXPECT_FALSE(WinInput_KeyDirect(1)) << "the any-key scan covers 8 to 254";
    EXPECT_TRUE(WinInput_KeyDirect(255));
    EXPECT_TRUE(WinInput_KeyDirect(5));
    EXPECT_FALSE(WinInput_KeyDirect(0));
    WindowDevices_SetKeyDown(37, true);
    EXPECT_TRUE(WinInput_KeyDirect(1));
    EXPECT_TRUE(WinInput_KeyDirect(37));
    EXPECT_FALSE(WinInput_KeyDirect(38));
    EXPECT_FALSE(WinInput_KeyDirect(256));
    EXPECT_FALSE(WinInput_KeyDirect(-1));
    EXPECT_FALSE(IO_KeyDown(37)) << "the published state does not see the direct state";
}

TEST(WinInputSeed, TheFirstUpdateOfTheProcessTakesOverWhatWasPublishedBeforeIt)
{
    // Only a fresh process has not merged yet, so the check runs in one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, since a failed expectation there would not reach
    // the parent. Two updates run so that the values must survive the ordinary update after the
    // merging one.
    EXPECT_EXIT(
        {
            IO_SetKey(kKeyA);
            IO_SetMouseButton(4, 0);
            PublishedInput.keyDown[kKeyB] = 1;
            IO_Update();
            IO_Update();
            const bool kept = IO_GetKey() == kKeyA && IO_GetMouseButton(0) == 4 && IO_KeyDown(kKeyB);
            std::exit(kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
