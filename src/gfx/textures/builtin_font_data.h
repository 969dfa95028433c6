// The built-in fonts' data, generated at build time from DejaVu Sans Mono (tools/builtin_fonts):
// a PNG page each and the glyph records on it, in ascending character order, without kerning.
#pragma once

#include <cstddef>
#include <cstdint>

struct BuiltinGlyph {
    uint16_t character;
    int16_t x, y, w, h, shift, offset;
};

struct BuiltinFontData {
    const char* name;
    float size;
    bool bold;
    uint32_t firstChar;
    int32_t lastChar;
    int32_t width, height;  // of the page
    const uint8_t* png;
    size_t pngSize;
    const BuiltinGlyph* glyphs;
    size_t glyphCount;
};

// The font of the new runtime (DejaVu Sans Mono Bold, 11 points, characters 32 to 127) and the
// legacy "debug" font (DejaVu Sans Mono, 10 points, characters 32 to 136 on a 256 x 128 page);
// characters the face lacks show its white box.
extern const BuiltinFontData BuiltinFont_NewRuntime;
extern const BuiltinFontData BuiltinFont_Debug;
