#include "shell/input/input_state.h"

#include "shell/input/win_input.h"
#include "stdlib/text/utf8_text.h"

#include <cstring>

namespace {

// Four bytes for every code the text can hold, then the 0 byte.
char keyboardString[kTypedTextMaxLength * 4 + 1];

// A frame file or a script can hand in any 32-bit code; only characters are encoded.
uint32_t CharacterOrReplacement(uint32_t code)
{
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return (surrogate || code > 0x10FFFF) ? kUTF8ReplacementCharacter : code;
}

}  // namespace

const char* IO_GetKeyboardString()
{
    char* out = keyboardString;
    for (int i = 0; i < kTypedTextMaxLength && PublishedInput.text[i] != 0; ++i) {
        UTF8_Encode(&out, CharacterOrReplacement(PublishedInput.text[i]));
    }
    *out = 0;
    return keyboardString;
}

void IO_SetKeyboardString(const char* text)
{
    int length = 0;
    while (text && length < kTypedTextMaxLength) {
        const uint32_t code = UTF8_DecodeNext(&text);
        if (code == 0) break;
        PublishedInput.text[length++] = code;
    }
    PublishedInput.text[length] = 0;
    PublishedInput.textLength = length;
    std::memcpy(PendingWindowInput.text, PublishedInput.text, sizeof PublishedInput.text);
}
