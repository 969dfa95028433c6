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
std::vector<std::string> RangeTexts(const RValue* array, double offset, double count, bool countGiven)
{
    const int32_t length = LengthOf(array);
    const WalkRange range = WalkRange_Of(length, offset, countGiven ? count : length, length);
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(range.count));
    for (int64_t i = 0; i < range.count; ++i) {
        const int64_t index = range.At(i);
        texts.emplace_back(ArgTextOf(&array->array->elements[index]));
    }
    return texts;
}

// A built text longer than the longest string is refused as the memory manager refuses a block it
// cannot give: reported, and the result is empty.
bool FitsTheLongestText(uint64_t bytes)
{
    if (bytes <= uint64_t{INT32_MAX}) return true;
    MemoryManager_ReportFailure(bytes);
    return false;
}

std::string Joined(const std::vector<std::string>& texts, const char* delimiter)
{
    uint64_t bytes = 0;
    for (const std::string& text : texts) bytes += text.size() + std::strlen(delimiter);
    if (!FitsTheLongestText(bytes)) return {};
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += delimiter;
        joined += texts[i];
    }
    return joined;
}

void F_String(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc <= 0) return SetResultText(result, "");
    if (RValueKind(&args[0]) == ValueKind_String && argc >= 2) {
        // Sized once: each growth is an allocation through the memory manager.
        std::vector<std::string> texts;
        texts.reserve(static_cast<size_t>(argc - 1));
        for (int i = 1; i < argc; ++i) texts.emplace_back(ArgString(args, i));
        std::vector<const char*> pointers;
        pointers.reserve(texts.size());
        for (const std::string& text : texts) pointers.push_back(text.c_str());
        return SetResultText(result, String_FormatPlaceholders(RValueStringText(&args[0]), pointers.data(), argc - 1));
    }
    ScopedTextBuffer text;
    RValueToText(&text.buffer, &args[0]);
    SetResultText(result, text.buffer.data != nullptr ? std::string(text.buffer.data, size_t(text.buffer.length)) : "");
}

void F_StringExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (RValueKind(&args[0]) != ValueKind_String) return ScriptError("string_ext :: argument 0 is not a string");
    if (!IsArray(&args[1])) return ScriptError("string_ext :: argument 1 is not an array");
    const std::vector<std::string> texts = RangeTexts(&args[1], 0, 0, false);
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    SetResultText(result, String_FormatPlaceholders(RValueStringText(&args[0]), pointers.data(), int32_t(pointers.size())));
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
    std::string built;
    for (int i = 0; i < argc; ++i) {
        const char* text = ArgString(args, i);
        if (!FitsTheLongestText(uint64_t{built.size()} + std::strlen(text))) return SetResultText(result, "");
        built += text;
    }
    SetResultText(result, built);
}

void F_StringConcatExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 1 || !IsArray(&args[0])) return ScriptError("string_build_ext :: argument 0 is not an array");
    const double offset = argc > 1 ? ArgReal(args, 1) : 0;
    const double count = argc > 2 ? ArgReal(args, 2) : 0;
    SetResultText(result, Joined(RangeTexts(&args[0], offset, count, argc > 2), ""));
}

void F_StringJoin(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i) texts.emplace_back(ArgString(args, i));
    SetResultText(result, argc < 2 ? "" : Joined(texts, ArgString(args, 0)));
}

void F_StringJoinExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 2) return SetResultText(result, "");
    if (!IsArray(&args[1])) return ScriptError("string_build_ext :: argument 1 is not an array");
    const std::string delimiter = ArgString(args, 0);
    const double offset = argc > 2 ? ArgReal(args, 2) : 0;
    const double count = argc > 3 ? ArgReal(args, 3) : 0;
    SetResultText(result, Joined(RangeTexts(&args[1], offset, count, argc > 3), delimiter.c_str()));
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

std::string String_FormatPlaceholders(const char* format, const char* const* texts, int32_t count)
{
    if (count <= 0) return format;
    const std::vector<std::string>& placeholders = PlaceholderTexts(count);
    std::string built;
    built.reserve(std::strlen(format));
    const char* copied = format;
    for (const char* at = format; *at != '\0';) {
        int32_t found = -1;
        for (int32_t k = 0; k < count && found < 0; ++k) {
            if (std::strncmp(at, placeholders[size_t(k)].c_str(), placeholders[size_t(k)].size()) == 0) found = k;
        }
        if (found < 0) {
            at = NextUtf8Character(at);
            continue;
        }
        built.append(copied, at).append(texts[found]);
        at += placeholders[size_t(found)].size();
        copied = at;
    }
    return built.append(copied);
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
