/*
 * Checks how input travels from the window layer to the values scripts read. Key, mouse, touch and
 * character events change a pending state, IO_Update publishes it, and the IO_ accessors read the
 * published copy. Tests therefore feed events, update once and then look; those about accessors
 * alone write PublishedInput directly. Several script setters and clears have to act on both
 * copies, because a change to the published one alone is overwritten by the next update, and many
 * tests update a second time to tell the two apart.
 */
#include "shell/input/input_test_support.h"

#include "draw/views/room_mouse.h"

#include <string>
#include <utility>

namespace {

const std::string kGrinningUtf8 = "\xF0\x9F\x98\x80";  // U+1F600, four UTF-8 bytes

// The characters only reach the pending text; IO_GetKeyboardString shows them after the next
// IO_Update.
void Type(const std::u32string& text)
{
    for (char32_t c : text) WinInput_Char(c);
}

// Runs a whole update and not just a read, so it also advances the frame counter and the key and
// button edges.
std::string TypedText()
{
    IO_Update();
    return IO_GetKeyboardString();
}

using InputStateTest = InputTest;

}  // namespace

TEST_F(InputStateTest, AccessorsAnswerNothingOutsideTheirRange)
{
    // Every slot is filled first, so a zero or false below comes from the range check and not from
    // an empty slot. Buttons run from 1 to 5 and devices from 0 to 9.
    for (int slot = 0; slot < kButtonSlotCount; ++slot) PublishedInput.buttonDown[slot] = 1;
    for (int device = 0; device < kPointerDeviceCount; ++device) PublishedInput.pointerX[device] = 9;
    PublishedInput.keyDown[0] = PublishedInput.keyDown[255] = 1;

    EXPECT_EQ(IO_GetPointerX(10), 0);
    EXPECT_EQ(IO_GetPointerX(-1), 0);
    EXPECT_EQ(IO_GetPointerX(9), 9);
    EXPECT_TRUE(IO_KeyDown(255));
    EXPECT_FALSE(IO_KeyDown(256));
    EXPECT_FALSE(IO_KeyDown(-1));
    EXPECT_TRUE(IO_ButtonDown(5, 9));
    const std::pair<int, int> outside[] = {{0, 0}, {6, 0}, {1, 10}, {1, -1}, {-1, 0}};
    for (auto [button, device] : outside) {
        EXPECT_FALSE(IO_ButtonDown(button, device)) << button << "," << device;
    }

    // Button 6 and device 10 are out of range and change nothing, so device 0 still reads 0.
    IO_SetMouseButton(6, 0);
    IO_SetMouseButton(2, 10);
    IO_SetLastMouseButton(0, 0);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetLastMouseButton(0), 0);
    IO_SetMouseButton(4, 3);
    EXPECT_EQ(IO_GetMouseButton(3), 4);
}

TEST_F(InputStateTest, TheRoomMouseReadsThePublishedPointerPosition)
{
    // A device other than 0, with different x and y, would show up a mixed-up index or axis.
    PublishedInput.pointerX[2] = 40;
    PublishedInput.pointerY[2] = 30;

    EXPECT_EQ(GR_GetMouseRoomX(2), 40.0f);
    EXPECT_EQ(GR_GetMouseRoomY(2), 30.0f);
}

TEST_F(InputStateTest, AKeySetByAScriptHoldsUntilTheNextUpdate)
{
    IO_SetKey(kKeyA);
    // 300 is no key, so the call is ignored and the A key set before it stays.
    IO_SetKey(300);
    EXPECT_EQ(IO_GetKey(), kKeyA);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), 0) << "the pending key replaces it";

    WinInput_KeyDown(kKeyA, 0, false);
    // The pending A press would otherwise become the current and last key at the update. Setting
    // the last key stores 90 where the update keeps it and drops that pending key.
    IO_SetLastKey(90);
    IO_Update();
    EXPECT_EQ(IO_GetLastKey(), 90);
    EXPECT_EQ(IO_GetKey(), 0) << "setting the last key drops the pending key";
}

TEST_F(InputStateTest, TheLastCharacterSetByAScriptIsWidenedWithItsSign)
{
    // The argument is a signed character, so -1 widens to 0xFFFFFFFF and not to 0xFF; 'q' is
    // positive and keeps its value.
    IO_SetLastChar(-1);
    EXPECT_EQ(IO_GetLastChar(), 0xFFFFFFFFu);
    IO_Update();
    EXPECT_EQ(IO_GetLastChar(), 0xFFFFFFFFu) << "the pending character was set as well";
    IO_SetLastChar('q');
    EXPECT_EQ(IO_GetLastChar(), static_cast<uint32_t>('q'));
}

TEST_F(InputStateTest, ClearEmptiesKeyboardAndMouseButKeepsTouchContacts)
{
    WinInput_KeyDown(kKeyA, 0, false);
    WinInput_MouseDown(1, 0, 0);
    Pointer_Down(1, 0, 0);  // takes slot 1: the mouse holds slot 0
    Type(U"ab");
    IO_Update();
    ASSERT_TRUE(IO_ButtonDown(1, 1));

    // Both copies are emptied, with no release edge left behind. The contact on device 1 stays
    // down, as the finger has not been lifted.
    IO_Clear();
    EXPECT_FALSE(IO_KeyDown(kKeyA));
    EXPECT_FALSE(IO_ButtonDown(1, 0));
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_TRUE(IO_ButtonDown(1, 1));

    IO_Update();
    EXPECT_FALSE(IO_KeyDown(kKeyA)) << "the pending state was cleared too";
    EXPECT_FALSE(IO_KeyReleased(kKeyA));
    EXPECT_FALSE(IO_ButtonDown(1, 0));
    EXPECT_EQ(IO_GetLastMouseButton(0), 0);
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_TRUE(IO_ButtonDown(1, 1));
    Type(U"c");
    EXPECT_EQ(TypedText(), "c") << "typing starts a new text";
}

TEST_F(InputStateTest, FocusLossReleasesHeldKeysAndButtonsButKeepsTheText)
{
    WinInput_KeyDown(kKeyA, 0, false);
    WinInput_MouseDown(2, 0, 0);
    Type(U"hi");
    IO_Update();

    // Unlike IO_Clear these leave the typed text alone. The forced release shows no released edge
    // either: down, pressed and released are all false after the update.
    IO_ResetKeyboard();
    IO_ResetMouseDevice(0);
    IO_Update();
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{false, false, false}));
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(ButtonEdges(2, 0), (Edges{false, false, false}));
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "hi");

    WinInput_KeyDown(kKeyA, 0, false);
    IO_Update();
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{true, true, false})) << "pressing again after refocus is a new press";
}

TEST_F(InputStateTest, ClearingOneKeyOrButtonClearsItsPendingEdgesToo)
{
    // Nothing has been published yet, so the press exists only as a pending edge; if the clear
    // missed it, the update would report a key pressed but never seen held.
    WinInput_KeyDown(kKeyA, 0, false);
    WinInput_MouseDown(3, 0, 0);
    IO_ClearKey(kKeyA);
    IO_ClearMouseButton(3, 0);
    // Key 256 and button 6 lie just past their ranges and must be ignored.
    IO_ClearKey(256);
    IO_ClearMouseButton(6, 0);
    IO_Update();
    EXPECT_EQ(KeyEdges(kKeyA), (Edges{false, false, false}));
    EXPECT_EQ(ButtonEdges(3, 0), (Edges{false, false, false}));
}

TEST_F(InputStateTest, TypingEditsTheTextAndBackspaceRemovesTheLastCharacter)
{
    Type(U"hello");
    EXPECT_EQ(TypedText(), "hello");
    Type(U"\b\b");
    EXPECT_EQ(TypedText(), "hel");
    EXPECT_EQ(IO_GetLastChar(), 8u);
    // Tab, carriage return and escape leave the text as it is but still count as the last
    // character, hence 27 from the escape.
    Type(U"\t\r\x1b");
    EXPECT_EQ(TypedText(), "hel") << "control characters add nothing";
    EXPECT_EQ(IO_GetLastChar(), 27u);
    // Five backspaces on three characters: the last two find the text empty and do nothing to it.
    Type(U"\b\b\b\b\b");
    EXPECT_EQ(TypedText(), "");
    EXPECT_EQ(IO_GetLastChar(), 8u) << "a backspace on an empty text still counts as the last character";
}

TEST_F(InputStateTest, FourByteCharactersTypeAndReadBackWhole)
{
    // Characters of one, four, two and three UTF-8 bytes. The two backspaces below remove the last
    // two whole, five bytes in all, so the text is edited by character and not by byte.
    Type(U"a\U0001F600\u00E9\u20AC");
    EXPECT_EQ(TypedText(), "a" + kGrinningUtf8 + "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(IO_GetLastChar(), 0x20ACu);
    Type(U"\b\b");
    EXPECT_EQ(TypedText(), "a" + kGrinningUtf8);
}

TEST_F(InputStateTest, CodesThatAreNoCharacterReadAsReplacementCharacters)
{
    // Both ends of the surrogate range, the first value past U+10FFFF and the largest 32-bit
    // value. Each becomes one U+FFFD, which is three bytes in UTF-8.
    for (uint32_t code : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) WinInput_Char(code);
    EXPECT_EQ(TypedText(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(InputStateTest, AFullTextOfFourByteCharactersFitsTheKeyboardString)
{
    std::string text;
    // 2000 characters are 8000 bytes, of which the first 1024 characters, 4096 bytes, are kept.
    // The limit counts characters, so the returned string needs room for four bytes each and the
    // final zero.
    for (int i = 0; i < 2000; ++i) text += kGrinningUtf8;
    IO_SetKeyboardString(text.c_str());
    EXPECT_EQ(PublishedInput.textLength, kTypedTextMaxLength);
    const std::string read = IO_GetKeyboardString();
    EXPECT_EQ(read.size(), 4u * kTypedTextMaxLength);
    EXPECT_EQ(read, text.substr(0, read.size()));
    EXPECT_EQ(TypedText(), read) << "the pending text holds the same";
}

TEST_F(InputStateTest, SettingTheStringKeepsItsFirst1024CharactersAndNullEmptiesIt)
{
    IO_SetKeyboardString(std::string(2000, 'x').c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
    IO_SetKeyboardString(nullptr);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(PublishedInput.textLength, 0);
    IO_SetKeyboardString("\xF0\x9F");
    EXPECT_STREQ(IO_GetKeyboardString(), "\xEF\xBF\xBD") << "a sequence cut by the end is one replacement";
}

TEST_F(InputStateTest, TypingPastTheLimitRestartsFromTheMostRecentCharacter)
{
    std::u32string typed;
    for (int i = 0; i < 1030; ++i) typed += static_cast<char32_t>(U'A' + i % 26);
    // 1023 characters still fit. The 1024th restarts the text from the character before it, so "I"
    // (index 1022) and "J" (index 1023) remain.
    Type(typed.substr(0, 1023));
    EXPECT_EQ(TypedText().size(), 1023u);
    Type(typed.substr(1023, 1));
    std::string expected{static_cast<char>(typed[1022]), static_cast<char>(typed[1023])};
    EXPECT_EQ(TypedText(), expected);
    EXPECT_EQ(PublishedInput.textLength, 2);

    // A script may set the full 1024 characters, which typing never reaches. The next typed code,
    // even a backspace, first cuts the text to its last "y" and then removes that one.
    IO_SetKeyboardString(std::string(1024, 'y').c_str());
    Type(U"\b");
    EXPECT_EQ(TypedText(), "") << "the restart to one character comes before the backspace";
}

TEST_F(InputStateTest, EveryUpdateCountsOneInputFrame)
{
    // Updates without any event count too.
    const int32_t before = PublishedInput.frameCounter;
    IO_Update();
    IO_Update();
    EXPECT_EQ(PublishedInput.frameCounter, before + 2);
}

// A key one test leaves held is not held in the next, whichever fixture that one has: each test
// starts from the input of a new process. Unshuffled, the second runs right after the first.
TEST_F(InputStateTest, ATestMayEndWithAKeyHeld)
{
    WinInput_KeyDown(kKeyA, 0, false);
    IO_Update();
    ASSERT_TRUE(IO_KeyDown(kKeyA));
}

// Has no fixture, so no InputTest set-up runs first to hide a key left over in either the
// published or the pending copy.
TEST(FreshInputState, NoKeyIsHeldWhenATestStarts)
{
    int held = PublishedInput.anyKeyDown;
    for (int key = 0; key < kKeyCount; ++key) held += PublishedInput.keyDown[key] + PendingWindowInput.keyDown[key];
    EXPECT_EQ(held, 0);
}
