/*
 * Turns an SDL key into a virtual-key code by a single array read, with one exception for letters.
 * A hand-written list of rows is spread at compile time into an array indexed by scancode, and the
 * lookup function reads that array at run time. TranslateKey in the message layer calls the lookup
 * for both presses and releases, and drops the event when the returned key is 0. Nothing here
 * changes after compilation, so the same scancode and keycode give the same answer on each call.
 */
#include "platform/window/window_keys.h"

#include <SDL.h>

#include <array>

namespace {

// One row of the list. Rows may stand in any order, because BuildTable places each by its
// scancode; if two rows named the same scancode, the later one would win. Two scancodes may share
// a key, as BACKSLASH and NONUSHASH do with 220, so the mapping can't be reversed.
struct Entry {
    SDL_Scancode scancode;
    // Must not be 0, which callers take to mean that the key has no code.
    uint8_t key;
    // Tells apart keys that share a code: RETURN and KP_ENTER both give 13 and differ only here.
    // Right shift is unmarked, so this flag can't serve as a test for the right side.
    bool extended;
    // Each pair needs an even left code with the right one just after it. SetKeyDown clears the
    // lowest bit to find the left key: 163 becomes 162, and 17 then stays down while 162 or 163
    // is.
    uint8_t sideKey;
};

constexpr bool kExtended = true;

// Keys absent here (keypad equals, the international and language keys, ...) have no code.
constexpr Entry kEntries[] = {
    {SDL_SCANCODE_BACKSPACE, 8, false, 0},
    {SDL_SCANCODE_TAB, 9, false, 0},
    {SDL_SCANCODE_CLEAR, 12, false, 0},
    {SDL_SCANCODE_RETURN, 13, false, 0},
    {SDL_SCANCODE_KP_ENTER, 13, kExtended, 0},
    {SDL_SCANCODE_LSHIFT, 16, false, 160},
    {SDL_SCANCODE_RSHIFT, 16, false, 161},
    {SDL_SCANCODE_LCTRL, 17, false, 162},
    {SDL_SCANCODE_RCTRL, 17, kExtended, 163},
    {SDL_SCANCODE_LALT, 18, false, 164},
    {SDL_SCANCODE_RALT, 18, kExtended, 165},
    {SDL_SCANCODE_PAUSE, 19, false, 0},
    {SDL_SCANCODE_CAPSLOCK, 20, false, 0},
    {SDL_SCANCODE_ESCAPE, 27, false, 0},
    {SDL_SCANCODE_SPACE, 32, false, 0},
    {SDL_SCANCODE_PAGEUP, 33, kExtended, 0},
    {SDL_SCANCODE_PAGEDOWN, 34, kExtended, 0},
    {SDL_SCANCODE_END, 35, kExtended, 0},
    {SDL_SCANCODE_HOME, 36, kExtended, 0},
    {SDL_SCANCODE_LEFT, 37, kExtended, 0},
    {SDL_SCANCODE_UP, 38, kExtended, 0},
    {SDL_SCANCODE_RIGHT, 39, kExtended, 0},
    {SDL_SCANCODE_DOWN, 40, kExtended, 0},
    {SDL_SCANCODE_SELECT, 41, false, 0},
    {SDL_SCANCODE_EXECUTE, 43, false, 0},
    {SDL_SCANCODE_PRINTSCREEN, 44, kExtended, 0},
    {SDL_SCANCODE_INSERT, 45, kExtended, 0},
    {SDL_SCANCODE_DELETE, 46, kExtended, 0},
    {SDL_SCANCODE_HELP, 47, false, 0},
    {SDL_SCANCODE_0, 48, false, 0},
    {SDL_SCANCODE_1, 49, false, 0},
    {SDL_SCANCODE_2, 50, false, 0},
    {SDL_SCANCODE_3, 51, false, 0},
    {SDL_SCANCODE_4, 52, false, 0},
    {SDL_SCANCODE_5, 53, false, 0},
    {SDL_SCANCODE_6, 54, false, 0},
    {SDL_SCANCODE_7, 55, false, 0},
    {SDL_SCANCODE_8, 56, false, 0},
    {SDL_SCANCODE_9, 57, false, 0},
    {SDL_SCANCODE_A, 65, false, 0},
    {SDL_SCANCODE_B, 66, false, 0},
    {SDL_SCANCODE_C, 67, false, 0},
    {SDL_SCANCODE_D, 68, false, 0},
    {SDL_SCANCODE_E, 69, false, 0},
    {SDL_SCANCODE_F, 70, false, 0},
    {SDL_SCANCODE_G, 71, false, 0},
    {SDL_SCANCODE_H, 72, false, 0},
    {SDL_SCANCODE_I, 73, false, 0},
    {SDL_SCANCODE_J, 74, false, 0},
    {SDL_SCANCODE_K, 75, false, 0},
    {SDL_SCANCODE_L, 76, false, 0},
    {SDL_SCANCODE_M, 77, false, 0},
    {SDL_SCANCODE_N, 78, false, 0},
    {SDL_SCANCODE_O, 79, false, 0},
    {SDL_SCANCODE_P, 80, false, 0},
    {SDL_SCANCODE_Q, 81, false, 0},
    {SDL_SCANCODE_R, 82, false, 0},
    {SDL_SCANCODE_S, 83, false, 0},
    {SDL_SCANCODE_T, 84, false, 0},
    {SDL_SCANCODE_U, 85, false, 0},
    {SDL_SCANCODE_V, 86, false, 0},
    {SDL_SCANCODE_W, 87, false, 0},
    {SDL_SCANCODE_X, 88, false, 0},
    {SDL_SCANCODE_Y, 89, false, 0},
    {SDL_SCANCODE_Z, 90, false, 0},
    {SDL_SCANCODE_LGUI, 91, kExtended, 0},
    {SDL_SCANCODE_RGUI, 92, kExtended, 0},
    {SDL_SCANCODE_APPLICATION, 93, kExtended, 0},
    {SDL_SCANCODE_SLEEP, 95, false, 0},
    {SDL_SCANCODE_KP_0, 96, false, 0},
    {SDL_SCANCODE_KP_1, 97, false, 0},
    {SDL_SCANCODE_KP_2, 98, false, 0},
    {SDL_SCANCODE_KP_3, 99, false, 0},
    {SDL_SCANCODE_KP_4, 100, false, 0},
    {SDL_SCANCODE_KP_5, 101, false, 0},
    {SDL_SCANCODE_KP_6, 102, false, 0},
    {SDL_SCANCODE_KP_7, 103, false, 0},
    {SDL_SCANCODE_KP_8, 104, false, 0},
    {SDL_SCANCODE_KP_9, 105, false, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 106, false, 0},
    {SDL_SCANCODE_KP_PLUS, 107, false, 0},
    {SDL_SCANCODE_SEPARATOR, 108, false, 0},
    {SDL_SCANCODE_KP_MINUS, 109, false, 0},
    {SDL_SCANCODE_KP_PERIOD, 110, false, 0},
    {SDL_SCANCODE_KP_DIVIDE, 111, kExtended, 0},
    {SDL_SCANCODE_F1, 112, false, 0},
    {SDL_SCANCODE_F2, 113, false, 0},
    {SDL_SCANCODE_F3, 114, false, 0},
    {SDL_SCANCODE_F4, 115, false, 0},
    {SDL_SCANCODE_F5, 116, false, 0},
    {SDL_SCANCODE_F6, 117, false, 0},
    {SDL_SCANCODE_F7, 118, false, 0},
    {SDL_SCANCODE_F8, 119, false, 0},
    {SDL_SCANCODE_F9, 120, false, 0},
    {SDL_SCANCODE_F10, 121, false, 0},
    {SDL_SCANCODE_F11, 122, false, 0},
    {SDL_SCANCODE_F12, 123, false, 0},
    {SDL_SCANCODE_F13, 124, false, 0},
    {SDL_SCANCODE_F14, 125, false, 0},
    {SDL_SCANCODE_F15, 126, false, 0},
    {SDL_SCANCODE_F16, 127, false, 0},
    {SDL_SCANCODE_F17, 128, false, 0},
    {SDL_SCANCODE_F18, 129, false, 0},
    {SDL_SCANCODE_F19, 130, false, 0},
    {SDL_SCANCODE_F20, 131, false, 0},
    {SDL_SCANCODE_F21, 132, false, 0},
    {SDL_SCANCODE_F22, 133, false, 0},
    {SDL_SCANCODE_F23, 134, false, 0},
    {SDL_SCANCODE_F24, 135, false, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144, kExtended, 0},
    {SDL_SCANCODE_SCROLLLOCK, 145, false, 0},
    {SDL_SCANCODE_AC_BACK, 166, kExtended, 0},
    {SDL_SCANCODE_AC_FORWARD, 167, kExtended, 0},
    {SDL_SCANCODE_AC_REFRESH, 168, kExtended, 0},
    {SDL_SCANCODE_AC_STOP, 169, kExtended, 0},
    {SDL_SCANCODE_AC_SEARCH, 170, kExtended, 0},
    {SDL_SCANCODE_AC_BOOKMARKS, 171, kExtended, 0},
    {SDL_SCANCODE_AC_HOME, 172, kExtended, 0},
    {SDL_SCANCODE_AUDIOMUTE, 173, kExtended, 0},
    {SDL_SCANCODE_VOLUMEDOWN, 174, kExtended, 0},
    {SDL_SCANCODE_VOLUMEUP, 175, kExtended, 0},
    {SDL_SCANCODE_AUDIONEXT, 176, kExtended, 0},
    {SDL_SCANCODE_AUDIOPREV, 177, kExtended, 0},
    {SDL_SCANCODE_AUDIOSTOP, 178, kExtended, 0},
    {SDL_SCANCODE_AUDIOPLAY, 179, kExtended, 0},
    {SDL_SCANCODE_MAIL, 180, kExtended, 0},
    {SDL_SCANCODE_MEDIASELECT, 181, kExtended, 0},
    {SDL_SCANCODE_COMPUTER, 182, kExtended, 0},
    {SDL_SCANCODE_CALCULATOR, 183, kExtended, 0},
    {SDL_SCANCODE_SEMICOLON, 186, false, 0},
    {SDL_SCANCODE_EQUALS, 187, false, 0},
    {SDL_SCANCODE_COMMA, 188, false, 0},
    {SDL_SCANCODE_MINUS, 189, false, 0},
    {SDL_SCANCODE_PERIOD, 190, false, 0},
    {SDL_SCANCODE_SLASH, 191, false, 0},
    {SDL_SCANCODE_GRAVE, 192, false, 0},
    {SDL_SCANCODE_LEFTBRACKET, 219, false, 0},
    {SDL_SCANCODE_BACKSLASH, 220, false, 0},
    {SDL_SCANCODE_NONUSHASH, 220, false, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 221, false, 0},
    {SDL_SCANCODE_APOSTROPHE, 222, false, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 226, false, 0},
};

constexpr std::array<VirtualKey, SDL_NUM_SCANCODES> BuildTable()
{
    // The empty braces give each slot the defaults of VirtualKey, so a scancode without a row
    // keeps key 0.
    std::array<VirtualKey, SDL_NUM_SCANCODES> table{};
    // A scancode outside the array would fail the build, since this runs in a constant expression.
    for (const Entry& entry : kEntries) table[entry.scancode] = {entry.key, entry.extended, entry.sideKey};
    return table;
}

constexpr std::array<VirtualKey, SDL_NUM_SCANCODES> kTable = BuildTable();

}  // namespace

// The keycode is tried before the scancode, so a letter is found even when its scancode is unknown
// or out of range.
VirtualKey VirtualKey_FromSdl(int scancode, int32_t keycode)
{
    // On a French layout the key at the Q position sends keycode a, 97, which gives 65 + 0 = 65
    // and not the 81 its position has in the table. The letter rows still matter for layouts whose
    // keys send keycodes outside a to z.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return {static_cast<uint8_t>('A' + (keycode - SDLK_a)), false, 0};
    // Guards the array read below; the empty result has key 0, so the caller sends no message.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return {};
    return kTable[scancode];
}
