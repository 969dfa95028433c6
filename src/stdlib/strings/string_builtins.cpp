#include "stdlib/strings/string_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "platform/text/case_mapping.h"
#include "stdlib/strings/substring_matches.h"
#include "stdlib/text/utf8_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void SetText(RValue& result, const char* text) { RValueSetString(&result, text); }
void SetText(RValue& result, const std::string& text) { RValueSetString(&result, text.c_str()); }
void SetText(RValue& result, const char* begin, const char* end) { RValueSetStringBytes(&result, begin, size_t(end - begin)); }

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

const char* NextCharacter(const char* at)
{
    UTF8_DecodeNext(&at);
    return at;
}

// Whether the eight bytes at `at` are ASCII characters (none of them a lead or continuation byte).
bool EightAscii(const char* at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

// Steps over up to `count` characters; `steps` tells how many it passed before the NUL stopped it.
// Runs of ASCII before the NUL are passed eight bytes at a time: string_copy and string_char_at
// walk to their position on every call.
const char* Skip(const char* text, int64_t count, int64_t* steps)
{
    const char* end = text + std::strlen(text);
    int64_t passed = 0;
    while (passed < count && text != end) {
        if (count - passed >= 8 && end - text >= 8 && EightAscii(text)) {
            text += 8;
            passed += 8;
            continue;
        }
        text = NextCharacter(text);
        ++passed;
    }
    *steps = passed;
    return text;
}

const char* Skip(const char* text, int64_t count)
{
    int64_t steps;
    return Skip(text, count, &steps);
}

// The position walk: the character at a 1-based position (below 1 acts as 1), or null when the
// text ends before it; the NUL itself when the position is just past the last character.
const char* CharacterAt(const char* text, int32_t position)
{
    const int64_t count = std::max<int64_t>(int64_t{position} - 1, 0);
    int64_t steps;
    const char* at = Skip(text, count, &steps);
    return steps < count ? nullptr : at;
}

void F_Chr(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    char encoded[5] = {};
    char* cursor = encoded;
    const auto codePoint = static_cast<uint32_t>(ArgInt32(args, 0));
    if (codePoint != 0) UTF8_Encode(&cursor, codePoint);
    *cursor = '\0';
    SetText(result, encoded);
}

void F_AnsiChar(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char text[2] = {static_cast<char>(ArgInt32(args, 0) & 0xFF), '\0'};
    SetText(result, text);
}

void F_Ord(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, UTF8_DecodeAt(ArgString(args, 0)));
}

void F_StringLength(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, UTF8_Length(ArgString(args, 0)));
}

void F_StringByteLength(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, static_cast<double>(std::strlen(ArgString(args, 0))));
}

// The index is clamped to the text's bytes; the empty text has none and answers 0.
void F_StringByteAt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = ArgString(args, 0);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    const int64_t index = std::clamp<int64_t>(int64_t{ArgInt32(args, 1)} - 1, 0, std::max<int64_t>(length - 1, 0));
    RValueSetReal(&result, static_cast<unsigned char>(text[index]));
}

void F_StringSetByteAt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::string text = ArgString(args, 0);
    const int64_t position = ArgInt32(args, 1);
    const int32_t byte = ArgInt32(args, 2);
    SetText(result, text);
    if (position < 1 || position > static_cast<int64_t>(text.size()))
        return ScriptError("string_set_byte_at : index beyond end of string");
    text[size_t(position - 1)] = static_cast<char>(byte & 0xFF);
    SetText(result, text);
}

void F_StringCharAt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* at = CharacterAt(ArgString(args, 0), ArgInt32(args, 1));
    if (at == nullptr) return SetText(result, "");
    SetText(result, at, NextCharacter(at));
}

void F_StringOrdAt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* at = CharacterAt(ArgString(args, 0), ArgInt32(args, 1));
    RValueSetReal(&result, at == nullptr ? -1.0 : static_cast<double>(UTF8_DecodeAt(at)));
}

void F_StringCopy(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = ArgString(args, 0);
    const int32_t index = ArgInt32(args, 1), count = ArgInt32(args, 2);
    const char* start = CharacterAt(text, index);
    if (start == nullptr) return SetText(result, "");
    SetText(result, start, Skip(start, std::max(count, 0)));
}

void F_StringDelete(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = ArgString(args, 0);
    const int32_t index = ArgInt32(args, 1), count = ArgInt32(args, 2);
    const char* start = index >= 1 && count >= 1 ? CharacterAt(text, index) : nullptr;
    if (start == nullptr) return SetText(result, text);
    SetText(result, std::string(text, start) + Skip(start, count));
}

// Every argument is read before the result's text is taken: a position that is no number raises
// its error there, which would leave the taken text behind.
void F_StringInsert(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string_view substring = ArgString(args, 0);
    const char* text = ArgString(args, 1);
    const int32_t position = ArgInt32(args, 2);
    const size_t length = std::strlen(text);
    char* built = SharedText_NewText(uint64_t{substring.size()} + length);
    if (built == nullptr) return SetText(result, "");
    const char* at = Skip(text, std::max<int64_t>(int64_t{position} - 1, 0));
    char* end = std::copy(text, at, built);
    end = std::copy(substring.begin(), substring.end(), end);
    std::copy(at, text + length, end);
    RValueSetStringOwned(&result, built, substring.size() + length);
}

bool MatchesAt(const char* at, const char* substring, size_t length) { return std::strncmp(at, substring, length) == 0; }

// The forward walk over character starts, counting them: an occurrence found by its bytes counts
// only where the walk stops on its first byte.
class CharacterWalk {
public:
    CharacterWalk(const char* at, int64_t position) : at_(at), position_(position) {}
    bool StopsAt(const char* target)
    {
        while (at_ < target && *at_ != '\0') {
            at_ = NextCharacter(at_);
            ++position_;
        }
        return at_ == target;
    }
    int64_t Position() const { return position_; }

private:
    const char* at_;
    int64_t position_;
};

// Searches forward from `at` (counted as `position`) for a match that ends inside the text.
double FindForward(const char* text, const char* at, int64_t position, const char* substring)
{
    const size_t textLength = std::strlen(text), length = std::strlen(substring);
    if (length > textLength) return 0;
    if (length == 0) return static_cast<double>(position);
    SubstringMatches matches({at, textLength - static_cast<size_t>(at - text)}, {substring, length});
    CharacterWalk walk(at, position);
    for (size_t found = matches.Next(); found != SubstringMatches::npos; found = matches.Next()) {
        if (walk.StopsAt(at + found)) return static_cast<double>(walk.Position());
    }
    return 0;
}

void F_StringPos(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* substring = ArgString(args, 0);
    const char* text = ArgString(args, 1);
    RValueSetReal(&result, FindForward(text, text, 1, substring));
}

void F_StringPosExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* substring = ArgString(args, 0);
    const char* text = ArgString(args, 1);
    const int32_t start = ArgInt32(args, 2);
    if (start < 0) return RValueSetReal(&result, 0);
    const int64_t position = std::max(start, 1);
    RValueSetReal(&result, FindForward(text, Skip(text, position - 1), position, substring));
}

// Searches backward from the byte offset `at` (counted as `position`) to the first byte. The
// backward walk visits `at`, then every byte before it that is not a continuation byte, and the
// first byte; the last match at one of those is found in one forward pass over the bytes a match
// ending by `at` + the length can lie in, and its position counted from `at` down.
double FindBackward(const char* text, int64_t at, int64_t position, const char* substring)
{
    const size_t length = std::strlen(substring);
    if (length == 0) return static_cast<double>(position);
    const size_t end = std::min(std::strlen(text), static_cast<size_t>(at) + length);
    SubstringMatches matches({text, end}, {substring, length});
    int64_t last = -1;
    for (size_t found = matches.Next(); found != SubstringMatches::npos; found = matches.Next()) {
        const auto offset = static_cast<int64_t>(found);
        if (offset == at || offset == 0 || !IsContinuation(text[offset])) last = offset;
    }
    if (last < 0) return 0;
    if (last < at) --position;
    for (int64_t offset = last + 1; offset < at; ++offset) position -= IsContinuation(text[offset]) ? 0 : 1;
    return static_cast<double>(position);
}

void F_StringLastPos(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* substring = ArgString(args, 0);
    const char* text = ArgString(args, 1);
    const int64_t textLength = static_cast<int64_t>(std::strlen(text));
    if (textLength == 0 || static_cast<int64_t>(std::strlen(substring)) > textLength) return RValueSetReal(&result, 0);
    int64_t last = textLength - 1;
    while (last > 0 && IsContinuation(text[last])) --last;
    RValueSetReal(&result, FindBackward(text, last, UTF8_Length(text), substring));
}

void F_StringLastPosExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* substring = ArgString(args, 0);
    const char* text = ArgString(args, 1);
    const int32_t start = ArgInt32(args, 2);
    if (start <= 0 || std::strlen(substring) > std::strlen(text)) return RValueSetReal(&result, 0);
    int64_t steps;
    const char* at = Skip(text, int64_t{start} - 1, &steps);
    RValueSetReal(&result, FindBackward(text, at - text, steps + 1, substring));
}

// Occurrences overlap: each character start where the substring begins counts.
void F_StringCount(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* substring = ArgString(args, 0);
    const char* text = ArgString(args, 1);
    const size_t length = std::strlen(substring);
    CharacterWalk walk(text, 0);
    if (length == 0) {
        walk.StopsAt(text + std::strlen(text));
        return RValueSetReal(&result, static_cast<double>(walk.Position()));
    }
    SubstringMatches matches(text, {substring, length});
    double count = 0;
    for (size_t found = matches.Next(); found != SubstringMatches::npos; found = matches.Next())
        count += walk.StopsAt(text + found) ? 1 : 0;
    RValueSetReal(&result, count);
}

void F_StringStartsWith(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = ArgString(args, 0);
    const char* prefix = ArgString(args, 1);
    RValueSetBool(&result, MatchesAt(text, prefix, std::strlen(prefix)));
}

void F_StringEndsWith(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = ArgString(args, 0);
    const char* suffix = ArgString(args, 1);
    const size_t textLength = std::strlen(text), length = std::strlen(suffix);
    RValueSetBool(&result, length <= textLength && std::memcmp(text + textLength - length, suffix, length) == 0);
}

// Visits the matches a replacement replaces: the first, or every one left to right without
// overlap; matches start only at character starts.
template <typename Visit>
void ForEachReplaced(std::string_view text, std::string_view substring, bool all, Visit visit)
{
    const char* copied = text.data();
    CharacterWalk walk(copied, 0);
    SubstringMatches matches(text, substring);
    for (size_t found = matches.Next(); found != SubstringMatches::npos; found = matches.Next()) {
        const char* at = text.data() + found;
        if (at < copied || !walk.StopsAt(at)) continue;
        if (!visit(at)) return;
        copied = at + substring.size();
        walk = CharacterWalk(copied, 0);
        if (!all) return;
    }
}

// The result is sized by one pass over the matches and written by a second straight into its
// string, so a result past the longest text is refused before a byte of it is written (a long
// text of one-letter matches and a long replacement can ask for terabytes), and one within it is
// written once. A refused replacement leaves the text as it was.
template <bool All>
void F_StringReplace(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string_view text = ArgString(args, 0);
    const std::string_view substring = ArgString(args, 1);
    const std::string_view replacement = ArgString(args, 2);
    if (substring.empty() || substring.size() > text.size()) return SetText(result, text.data(), text.data() + text.size());
    uint64_t bytes = text.size();
    ForEachReplaced(text, substring, All, [&](const char*) {
        bytes += replacement.size() - substring.size();
        return bytes <= SharedText_MaxBytes;
    });
    char* built = SharedText_NewText(bytes);
    if (built == nullptr) return SetText(result, text.data(), text.data() + text.size());
    char* end = built;
    const char* copied = text.data();
    ForEachReplaced(text, substring, All, [&](const char* at) {
        end = std::copy(copied, at, end);
        end = std::copy(replacement.begin(), replacement.end(), end);
        copied = at + substring.size();
        return true;
    });
    std::copy(copied, text.data() + text.size(), end);
    RValueSetStringOwned(&result, built, size_t(bytes));
}

// The copies are written by doubling what is already there, so a count near 2^31 of a short text
// costs a few dozen copies; a text without bytes repeats to nothing whatever the count.
void F_StringRepeat(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = ArgString(args, 0);
    const int32_t count = ArgInt32(args, 1);
    const size_t length = std::strlen(text);
    if (count < 1 || length == 0) return SetText(result, "");
    // Written straight into the result's text: a copy of a text near the limit would hold
    // twice its gigabytes and take twice its time.
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(count)} * length;
    char* built = SharedText_NewText(bytes);
    if (built == nullptr) return SetText(result, "");
    std::memcpy(built, text, length);
    for (uint64_t written = length; written < bytes;) {
        const uint64_t copied = std::min(written, bytes - written);
        std::memcpy(built + written, built, static_cast<size_t>(copied));
        written += copied;
    }
    RValueSetStringOwned(&result, built, static_cast<size_t>(bytes));
}

// Case mapping can change a character's byte count (U+023A lower-cases to the three-byte
// U+2C65), so the result grows as it is written, to at most half again the text.
template <uint32_t (*Map)(uint32_t)>
void F_StringCase(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* at = ArgString(args, 0);
    std::string built;
    built.reserve(std::strlen(at));
    while (*at != '\0') {
        char encoded[4];
        char* cursor = encoded;
        UTF8_Encode(&cursor, Map(UTF8_DecodeNext(&at)));
        built.append(encoded, cursor);
    }
    if (built.size() > SharedText_MaxBytes) {
        MemoryManager_ReportFailure(built.size() + 1);
        return SetText(result, "");
    }
    SetText(result, built);
}

bool IsAsciiLetter(unsigned char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }
bool IsAsciiDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }
bool IsAsciiLetterOrDigit(unsigned char byte) { return IsAsciiLetter(byte) || IsAsciiDigit(byte); }

// Only the first byte of a character is classified, so no character beyond ASCII is kept.
template <bool (*Keep)(unsigned char)>
void F_StringFilter(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::string built;
    for (const char* at = ArgString(args, 0); *at != '\0';) {
        const char* next = NextCharacter(at);
        if (Keep(static_cast<unsigned char>(*at))) built.append(at, next);
        at = next;
    }
    SetText(result, built);
}

// A "#" becomes the two bytes "\r\n" unless a backslash comes before it, which it then replaces;
// the result is sized by counting them first, so a text of "#" up to the limit is refused before
// the twice as long result is written.
void F_StringHashToNewline(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const std::string_view text = ArgString(args, 0);
    // Without branches, so that the count of a gigabyte runs in vector steps.
    int64_t bytes = int64_t(text.size()) + (!text.empty() && text[0] == '#' ? 1 : 0);
    for (size_t i = 1; i < text.size(); ++i)
        bytes += int64_t(text[i] == '#') * (text[i - 1] == '\\' ? -1 : 1);
    char* built = SharedText_NewText(uint64_t(bytes));
    if (built == nullptr) return SetText(result, "");
    char* end = built;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool afterBackslash = i > 0 && text[i - 1] == '\\';
        if (text[i] == '#' && afterBackslash) end[-1] = '#';
        else if (text[i] == '#') end = std::copy_n("\r\n", 2, end);
        else *end++ = text[i];
    }
    RValueSetStringOwned(&result, built, size_t(bytes));
}

const char* SkipWhitespace(const char* at)
{
    while (UTF8_IsWhitespace(at)) at = NextCharacter(at);
    return at;
}

// The end of the last character that is not white space.
const char* ContentEnd(const char* text)
{
    const char* end = text;
    for (const char* at = text; *at != '\0';) {
        const bool space = UTF8_IsWhitespace(at);
        at = NextCharacter(at);
        if (!space) end = at;
    }
    return end;
}

template <bool Start, bool End>
void F_StringTrim(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = ArgString(args, 0);
    const char* first = Start ? SkipWhitespace(text) : text;
    const char* last = End ? ContentEnd(first) : first + std::strlen(first);
    SetText(result, first, last);
}

}  // namespace

void String_RegisterEditingBuiltins()
{
    Builtin_Register("chr", WithArguments<1, F_Chr>, 1);
    Builtin_Register("ansi_char", WithArguments<1, F_AnsiChar>, 1);
    Builtin_Register("ord", WithArguments<1, F_Ord>, 1);
    Builtin_Register("string_length", WithArguments<1, F_StringLength>, 1);
    Builtin_Register("string_pos", WithArguments<2, F_StringPos>, 2);
    Builtin_Register("string_pos_ext", WithArguments<3, F_StringPosExt>, 3);
    Builtin_Register("string_last_pos", WithArguments<2, F_StringLastPos>, 2);
    Builtin_Register("string_last_pos_ext", WithArguments<3, F_StringLastPosExt>, 3);
    Builtin_Register("string_copy", WithArguments<3, F_StringCopy>, 3);
    Builtin_Register("string_char_at", WithArguments<2, F_StringCharAt>, 2);
    Builtin_Register("string_ord_at", WithArguments<2, F_StringOrdAt>, 2);
    Builtin_Register("string_byte_length", WithArguments<1, F_StringByteLength>, 1);
    Builtin_Register("string_byte_at", WithArguments<2, F_StringByteAt>, 2);
    Builtin_Register("string_set_byte_at", WithArguments<3, F_StringSetByteAt>, 3);
    Builtin_Register("string_delete", WithArguments<3, F_StringDelete>, 3);
    Builtin_Register("string_insert", WithArguments<3, F_StringInsert>, 3);
    Builtin_Register("string_lower", WithArguments<1, F_StringCase<CaseMap_ToLower>>, 1);
    Builtin_Register("string_upper", WithArguments<1, F_StringCase<CaseMap_ToUpper>>, 1);
    Builtin_Register("string_repeat", WithArguments<2, F_StringRepeat>, 2);
    Builtin_Register("string_letters", WithArguments<1, F_StringFilter<IsAsciiLetter>>, 1);
    Builtin_Register("string_digits", WithArguments<1, F_StringFilter<IsAsciiDigit>>, 1);
    Builtin_Register("string_lettersdigits", WithArguments<1, F_StringFilter<IsAsciiLetterOrDigit>>, 1);
    Builtin_Register("string_replace", WithArguments<3, F_StringReplace<false>>, 3);
    Builtin_Register("string_replace_all", WithArguments<3, F_StringReplace<true>>, 3);
    Builtin_Register("string_count", WithArguments<2, F_StringCount>, 2);
    Builtin_Register("string_hash_to_newline", WithArguments<1, F_StringHashToNewline>, 1);
}

void String_RegisterTrimBuiltins()
{
    Builtin_Register("string_trim_start", WithArguments<1, F_StringTrim<true, false>>, 1);
    Builtin_Register("string_trim_end", WithArguments<1, F_StringTrim<false, true>>, 1);
    Builtin_Register("string_trim", WithArguments<1, F_StringTrim<true, true>>, 1);
    Builtin_Register("string_starts_with", WithArguments<2, F_StringStartsWith>, 2);
    Builtin_Register("string_ends_with", WithArguments<2, F_StringEndsWith>, 2);
}
