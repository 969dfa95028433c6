// The builtins that turn values into text and texts into arrays or back: string() with numbered
// placeholders, string_ext, string_format, concatenation, joining, splitting and string_foreach.
// Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The texts of values gathered for building one text: a string is held by a reference to its
// record, its bytes not copied, so that an array holding one long text many times over is
// measured before any byte is built from it; any other value is held as its text.
class HeldTexts {
public:
    HeldTexts() = default;
    ~HeldTexts();
    HeldTexts(const HeldTexts&) = delete;
    HeldTexts& operator=(const HeldTexts&) = delete;

    // A value other than a string is held as ArgString's text of it.
    void Add(const RValue* value);
    void AddText(std::string text);
    std::span<const std::string_view> Views() const { return views_; }

private:
    std::vector<RValue> strings_;
    std::deque<std::string> others_;
    std::vector<std::string_view> views_;
};

// The format with {0} .. {n-1} replaced by the texts (other braces stay, substituted texts are not
// scanned again) as a new managed text of SharedText_NewText, its length in `length`. The result
// is sized by a first pass and written once by a second; null, reported as an allocation failure,
// when it passes the longest text.
char* String_FormatPlaceholders(const char* format, std::span<const std::string_view> texts, size_t* length);

// string, in the maths module's order.
void String_RegisterConversionBuiltin();
// string_format.
void String_RegisterFormatBuiltin();
// string_ext.
void String_RegisterExtBuiltin();
// string_split .. string_foreach, in the maths module's order.
void String_RegisterBuildingBuiltins();
