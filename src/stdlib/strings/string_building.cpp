#include "stdlib/strings/string_building.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"
#include "stdlib/calls/script_callback.h"
#include "stdlib/ranges/walk_range.h"
#include "stdlib/strings/substring_matches.h"
#include "stdlib/text/utf8_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// string_format's widths come from scripts; each part is capped so the text stays bounded.
constexpr int64_t kMaxFormatDigits = 1000;

// The texts "{0}", "{1}", ... built once and kept for the life of the process.
std::vector<std::string>& PlaceholderTexts(int32_t count)
{
    static std::vector<std::string> texts;
    while (static_cast<int32_t>(texts.size()) < count) texts.push_back("{" + std::to_string(texts.size()) + "}");
    return texts;
}

void SetResultText(RValue& result, const std::string& text) { RValueSetString(&result, text.c_str()); }

const char* NextUtf8Character(const char* at)
{
    UTF8_DecodeNext(&at);
    return at;
}

// The text of one value as ArgString gives it.
const char* ArgTextOf(const RValue* value) { return ArgString(value, 0); }

bool IsArray(const RValue* value) { return RValueKind(value) == ValueKind_Array; }

int32_t LengthOf(const RValue* array) { return array->array != nullptr ? array->array->length : 0; }

// The element texts of a range of an array, in range order.
void AddRangeTexts(HeldTexts* texts, const RValue* array, double offset, double count, bool countGiven)
{
    const int32_t length = LengthOf(array);
    const WalkRange range = WalkRange_Of(length, offset, countGiven ? count : length, length);
    for (int64_t i = 0; i < range.count; ++i) texts->Add(&array->array->elements[range.At(i)]);
}

// The texts with the delimiter between each two, sized first and written once into the result;
// a text longer than the longest string is refused before any of it is written, reported as the
// memory manager reports a block it cannot give, and the result is empty.
void SetJoined(RValue& result, std::span<const std::string_view> texts, std::string_view delimiter)
{
    uint64_t bytes = texts.empty() ? 0 : uint64_t{delimiter.size()} * (texts.size() - 1);
    for (std::string_view text : texts) bytes += text.size();
    char* built = SharedText_NewText(bytes);
    if (built == nullptr) return SetResultText(result, "");
    char* end = built;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) end = std::copy(delimiter.begin(), delimiter.end(), end);
        end = std::copy(texts[i].begin(), texts[i].end(), end);
    }
    RValueSetStringOwned(&result, built, size_t(bytes));
}

void SetFormatted(RValue& result, const char* format, const HeldTexts& texts)
{
    size_t length = 0;
    char* built = String_FormatPlaceholders(format, texts.Views(), &length);
    if (built == nullptr) return SetResultText(result, "");
    RValueSetStringOwned(&result, built, length);
}

void F_String(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc <= 0) return SetResultText(result, "");
    if (RValueKind(&args[0]) == ValueKind_String && argc >= 2) {
        HeldTexts texts;
        for (int i = 1; i < argc; ++i) texts.Add(&args[i]);
        return SetFormatted(result, RValueStringText(&args[0]), texts);
    }
    ScopedTextBuffer text;
    RValueToText(&text.buffer, &args[0]);
    SetResultText(result, text.buffer.data != nullptr ? std::string(text.buffer.data, size_t(text.buffer.length)) : "");
}

void F_StringExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (RValueKind(&args[0]) != ValueKind_String) return ScriptError("string_ext :: argument 0 is not a string");
    if (!IsArray(&args[1])) return ScriptError("string_ext :: argument 1 is not an array");
    HeldTexts texts;
    AddRangeTexts(&texts, &args[1], 0, 0, false);
    SetFormatted(result, RValueStringText(&args[0]), texts);
}

// The number right-aligned in a field of `total` digits before the point and `decimals` after
// it; the width is computed in 64 bits with each part capped, and the text is sized for the
// longest number, since 1e308 alone needs 309 digits.
void F_StringFormat(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (RValueKind(&args[0]) == ValueKind_String) {
        RValueAssign(&result, &args[0]);
        return;
    }
    const double number = ArgReal(args, 0);
    const int64_t total = std::clamp<int64_t>(ArgInt32(args, 1), 0, kMaxFormatDigits);
    const int64_t requested = ArgInt32(args, 2);
    const int64_t decimals = std::clamp<int64_t>(requested, 0, kMaxFormatDigits);
    const int width = static_cast<int>(total + decimals + (requested >= 1 ? 1 : 0));
    // A double's fixed-point text has at most 309 digits before the point, a sign and the point;
    // the common short fields are written on the stack.
    const size_t bound = static_cast<size_t>(std::max<int64_t>(width, 311 + decimals)) + 1;
    char small[512];
    std::vector<char> large(bound > sizeof small ? bound : 0);
    char* text = large.empty() ? small : large.data();
    std::snprintf(text, bound, "%*.*f", width, static_cast<int>(decimals), number);
    RValueSetString(&result, text);
}

void F_StringConcat(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 1) return ScriptError("string_contact :: needs at least 1 argument to operate on");
    HeldTexts texts;
    for (int i = 0; i < argc; ++i) texts.Add(&args[i]);
    SetJoined(result, texts.Views(), "");
}

void F_StringConcatExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 1 || !IsArray(&args[0])) return ScriptError("string_build_ext :: argument 0 is not an array");
    HeldTexts texts;
    AddRangeTexts(&texts, &args[0], argc > 1 ? ArgReal(args, 1) : 0, argc > 2 ? ArgReal(args, 2) : 0, argc > 2);
    SetJoined(result, texts.Views(), "");
}

void F_StringJoin(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 2) return SetResultText(result, "");
    HeldTexts texts;
    for (int i = 0; i < argc; ++i) texts.Add(&args[i]);
    SetJoined(result, texts.Views().subspan(1), texts.Views()[0]);
}

void F_StringJoinExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 2) return SetResultText(result, "");
    if (!IsArray(&args[1])) return ScriptError("string_build_ext :: argument 1 is not an array");
    HeldTexts texts;
    texts.Add(&args[0]);
    AddRangeTexts(&texts, &args[1], argc > 2 ? ArgReal(args, 2) : 0, argc > 3 ? ArgReal(args, 3) : 0, argc > 3);
    SetJoined(result, texts.Views().subspan(1), texts.Views()[0]);
}

// The pieces of the text between matches of the delimiters (tried in order at each character
// start), at most `most` splits. Each delimiter's occurrences come from one pass over the text, so
// a long, self-similar delimiter costs the text's length rather than its product with the
// delimiter's; the scan goes to the earliest occurrence of any, the first listed among those at
// one offset, and passes over one that starts inside a character.
std::vector<std::string> Split(const char* text, const std::vector<std::string>& delimiters, bool removeEmpty,
                               int64_t most)
{
    std::vector<std::string> pieces;
    const std::string_view whole(text);
    const char* end = text + whole.size();
    const char* pieceStart = text;
    auto keep = [&](const char* pieceEnd) {
        if (pieceEnd != pieceStart || !removeEmpty) pieces.emplace_back(pieceStart, pieceEnd);
    };
    struct Occurrences {
        size_t length;
        SubstringMatches matches;
        size_t next;
    };
    std::vector<Occurrences> finders;
    finders.reserve(delimiters.size());
    for (const std::string& delimiter : delimiters) {
        if (delimiter.empty() || delimiter.size() > whole.size()) continue;
        finders.push_back({delimiter.size(), SubstringMatches(whole, delimiter), 0});
        finders.back().next = finders.back().matches.Next();
    }
    int64_t splits = 0;
    for (const char* at = text; splits < most;) {
        const auto scanned = static_cast<size_t>(at - text);
        Occurrences* earliest = nullptr;
        for (Occurrences& finder : finders) {
            while (finder.next < scanned) finder.next = finder.matches.Next();
            if (finder.next != SubstringMatches::npos && (earliest == nullptr || finder.next < earliest->next)) earliest = &finder;
        }
        if (earliest == nullptr) break;
        const char* found = text + earliest->next;
        while (at < found) at = NextUtf8Character(at);
        if (at != found) continue;
        keep(at);
        at += earliest->length;
        pieceStart = at;
        ++splits;
    }
    keep(end);
    return pieces;
}

// The array is filled from its last element down, so it is sized once.
void SetPieces(RValue& result, const std::vector<std::string>& pieces)
{
    Array_MakeEmpty(&result);
    for (size_t i = pieces.size(); i-- > 0;) {
        RValue piece{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValueInitString(&piece, pieces[i].c_str());
        Array_SetValue(&result, &piece, nullptr, static_cast<int32_t>(i));
        RValueFree(&piece);
    }
}

// A most-splits of 0 or less (and, for string_split, an empty delimiter) gives the first
// argument's value as the only element.
void SetWholeValue(RValue& result, const RValue* value)
{
    Array_MakeEmpty(&result);
    Array_SetValue(&result, value, nullptr, 0);
}

template <bool Several>
void F_StringSplit(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const std::string text = ArgString(args, 0);
    const bool removeEmpty = argc > 2 && ArgBool(args, 2);
    const int64_t most = argc > 3 ? ArgInt32(args, 3) : INT32_MAX;
    std::vector<std::string> delimiters;
    if (!Several) {
        delimiters.emplace_back(ArgString(args, 1));
    } else if (!IsArray(&args[1])) {
        Array_MakeEmpty(&result);
        return ScriptError("string_split_ext :: argument 1 is not an array");
    } else {
        for (int32_t i = 0; i < LengthOf(&args[1]); ++i) delimiters.emplace_back(ArgTextOf(&args[1].array->elements[i]));
    }
    if (most <= 0 || (!Several && delimiters[0].empty())) return SetWholeValue(result, &args[0]);
    SetPieces(result, Split(text.c_str(), delimiters, removeEmpty, most));
}

// The callback gets a new one-character string and its 1-based position. The text is copied
// first: the callback may free the string the argument borrowed.
void F_StringForeach(RValue&, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    const std::string text = ArgString(args, 0);
    const RValue* callback = ArgMethod(args, 1, true);
    if (callback == nullptr) return;
    const RValue method = *callback;
    std::vector<const char*> starts;
    for (const char* at = text.c_str(); *at != '\0'; at = NextUtf8Character(at)) starts.push_back(at);
    starts.push_back(text.c_str() + text.size());
    const int64_t length = static_cast<int64_t>(starts.size()) - 1;
    double position = argc > 2 ? ArgReal(args, 2) : 1;
    if (position > 0) position -= 1;
    const WalkRange range = WalkRange_Of(length, position, argc > 3 ? ArgReal(args, 3) : double(length), double(length));
    for (int64_t i = 0; i < range.count; ++i) {
        const int64_t index = range.At(i);
        // Slots, since the callback may raise an error that leaves the loop.
        RValueSlot character;
        RValueInitString(&character.value, std::string(starts[size_t(index)], starts[size_t(index) + 1]).c_str());
        RValue where = RValue_Real(static_cast<double>(index + 1));
        RValue* arguments[] = {&character.value, &where};
        RValueSlot ignored;
        ScriptCallback_Call(self, other, &ignored.value, 2, &method, arguments);
    }
}

}  // namespace

HeldTexts::~HeldTexts()
{
    for (RValue& value : strings_) RValueFree(&value);
}

void HeldTexts::Add(const RValue* value)
{
    if (RValueKind(value) != ValueKind_String) return AddText(ArgTextOf(value));
    RValue& held = strings_.emplace_back(*value);
    RValueCopy(&held, value);
    const char* text = RValueStringText(&held);
    views_.emplace_back(text != nullptr ? text : "");
}

void HeldTexts::AddText(std::string text) { views_.emplace_back(others_.emplace_back(std::move(text))); }

char* String_FormatPlaceholders(const char* format, std::span<const std::string_view> texts, size_t* length)
{
    const std::vector<std::string>& placeholders = PlaceholderTexts(int32_t(texts.size()));
    // Calls `piece` with each span of the format kept and each text substituted, in order.
    const auto pieces = [&](auto piece) {
        const char* copied = format;
        for (const char* at = format; *at != '\0';) {
            size_t found = texts.size();
            for (size_t k = 0; *at == '{' && k < texts.size() && found == texts.size(); ++k) {
                if (std::strncmp(at, placeholders[k].c_str(), placeholders[k].size()) == 0) found = k;
            }
            if (found == texts.size()) {
                at = NextUtf8Character(at);
                continue;
            }
            if (!piece(std::string_view(copied, size_t(at - copied))) || !piece(texts[found])) return;
            at += placeholders[found].size();
            copied = at;
        }
        piece(std::string_view(copied));
    };
    uint64_t bytes = 0;
    pieces([&](std::string_view text) {
        bytes += text.size();
        return bytes <= SharedText_MaxBytes;
    });
    char* built = SharedText_NewText(bytes);
    if (built == nullptr) return nullptr;
    char* end = built;
    pieces([&](std::string_view text) {
        end = std::copy(text.begin(), text.end(), end);
        return true;
    });
    *length = size_t(bytes);
    return built;
}

void String_RegisterConversionBuiltin() { Builtin_Register("string", F_String, -1); }

void String_RegisterFormatBuiltin() { Builtin_Register("string_format", WithArguments<3, F_StringFormat>, 3); }

void String_RegisterExtBuiltin() { Builtin_Register("string_ext", WithArguments<2, F_StringExt>, 2); }

void String_RegisterBuildingBuiltins()
{
    Builtin_Register("string_split", WithArguments<2, F_StringSplit<false>>, -1);
    Builtin_Register("string_split_ext", WithArguments<2, F_StringSplit<true>>, -1);
    Builtin_Register("string_join", F_StringJoin, -1);
    Builtin_Register("string_join_ext", F_StringJoinExt, -1);
    Builtin_Register("string_concat", F_StringConcat, -1);
    Builtin_Register("string_concat_ext", F_StringConcatExt, -1);
    Builtin_Register("string_foreach", WithArguments<2, F_StringForeach>, -1);
}
