// The table from SDL's keys to virtual-key codes, over the key ranges games read.
#include "platform/window/window_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// A run of consecutive scancodes that should map to equally consecutive virtual-key codes,
// starting at firstKey.
struct Range {
    const char* name;
    SDL_Scancode first;
    int count;
    int firstKey;
};

TEST(VirtualKeyTable, KeyRangesMapInOrder)
{
    // SDL places 0 after 9, while the virtual-key codes place it before 1, so the zeros are left
    // to the single keys below. F13 starts a range of its own because its scancode does not follow
    // F12's.
    const Range ranges[] = {
        {"letters", SDL_SCANCODE_A, 26, 65},    {"digits 1-9", SDL_SCANCODE_1, 9, 49},
        {"F1-F12", SDL_SCANCODE_F1, 12, 112},   {"F13-F24", SDL_SCANCODE_F13, 12, 124},
        {"keypad 1-9", SDL_SCANCODE_KP_1, 9, 97},
    };
    for (const Range& range : ranges) {
        for (int i = 0; i < range.count; ++i) {
            const int scancode = range.first + i;
            // No layout key is given, so the scancode alone decides: the letter at i = 4 is
            // SDL_SCANCODE_E and must give 69, 'E'.
            const VirtualKey key = VirtualKey_FromSdl(scancode, SDLK_UNKNOWN);
            EXPECT_EQ(key.key, range.firstKey + i) << range.name << " " << i;
            EXPECT_EQ(key.sideKey, 0) << range.name << " " << i;
        }
    }
}

TEST(VirtualKeyTable, SingleKeysTheirCodesAndTheExtendedMark)
{
    struct Case {
        SDL_Scancode scancode;
        int key;
        bool extended;
        // The code that tells left from right, or 0 for a key without sides. Both shifts share 16,
        // with 160 for the left and 161 for the right.
        int side;
    };
    // The extended mark separates keys that share a code: Return and the keypad's Enter are both
    // 13, and only Enter is extended. Right control and right alt carry it, but right shift does
    // not. The last two rows have no code and give 0.
    const Case cases[] = {
        {SDL_SCANCODE_0, 48, false, 0},          {SDL_SCANCODE_KP_0, 96, false, 0},
        {SDL_SCANCODE_KP_MULTIPLY, 106, false, 0}, {SDL_SCANCODE_KP_PLUS, 107, false, 0},
        {SDL_SCANCODE_KP_MINUS, 109, false, 0},  {SDL_SCANCODE_KP_PERIOD, 110, false, 0},
        {SDL_SCANCODE_KP_DIVIDE, 111, true, 0},  {SDL_SCANCODE_KP_ENTER, 13, true, 0},
        {SDL_SCANCODE_RETURN, 13, false, 0},     {SDL_SCANCODE_BACKSPACE, 8, false, 0},
        {SDL_SCANCODE_TAB, 9, false, 0},         {SDL_SCANCODE_ESCAPE, 27, false, 0},
        {SDL_SCANCODE_SPACE, 32, false, 0},      {SDL_SCANCODE_LEFT, 37, true, 0},
        {SDL_SCANCODE_UP, 38, true, 0},          {SDL_SCANCODE_RIGHT, 39, true, 0},
        {SDL_SCANCODE_DOWN, 40, true, 0},        {SDL_SCANCODE_PAGEUP, 33, true, 0},
        {SDL_SCANCODE_PAGEDOWN, 34, true, 0},    {SDL_SCANCODE_END, 35, true, 0},
        {SDL_SCANCODE_HOME, 36, true, 0},        {SDL_SCANCODE_INSERT, 45, true, 0},
        {SDL_SCANCODE_DELETE, 46, true, 0},      {SDL_SCANCODE_LSHIFT, 16, false, 160},
        {SDL_SCANCODE_RSHIFT, 16, false, 161},   {SDL_SCANCODE_LCTRL, 17, false, 162},
        {SDL_SCANCODE_RCTRL, 17, true, 163},     {SDL_SCANCODE_LALT, 18, false, 164},
        {SDL_SCANCODE_RALT, 18, true, 165},      {SDL_SCANCODE_NUMLOCKCLEAR, 144, true, 0},
        {SDL_SCANCODE_SEMICOLON, 186, false, 0}, {SDL_SCANCODE_GRAVE, 192, false, 0},
        {SDL_SCANCODE_KP_EQUALS, 0, false, 0},   {SDL_SCANCODE_UNKNOWN, 0, false, 0},
    };
    for (const Case& c : cases) {
        const VirtualKey key = VirtualKey_FromSdl(c.scancode, SDLK_UNKNOWN);
        EXPECT_EQ(key.key, c.key) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(key.extended, c.extended) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(key.sideKey, c.side) << SDL_GetScancodeName(c.scancode);
    }
}

TEST(VirtualKeyTable, LettersFollowTheLayoutAndOtherKeysTheirPlace)
{
    // On a French layout the key in the place of Q types A; the digit row types no digits.
    EXPECT_EQ(VirtualKey_FromSdl(SDL_SCANCODE_Q, SDLK_a).key, 'A');
    // The layout's key here is no letter, so the place of the key decides and the digit is kept.
    EXPECT_EQ(VirtualKey_FromSdl(SDL_SCANCODE_1, SDLK_AMPERSAND).key, '1');
    EXPECT_EQ(VirtualKey_FromSdl(SDL_SCANCODE_A, 0x444).key, 'A') << "a letter outside a-z keeps its place";
}

// Takes the nearest value beyond each end of SDL's scancodes; both must give 0 instead of reading
// outside the table.
TEST(VirtualKeyTable, ScancodesOutsideTheTableHaveNoCode)
{
    EXPECT_EQ(VirtualKey_FromSdl(-1, SDLK_UNKNOWN).key, 0);
    EXPECT_EQ(VirtualKey_FromSdl(SDL_NUM_SCANCODES, SDLK_UNKNOWN).key, 0);
}

}  // namespace
