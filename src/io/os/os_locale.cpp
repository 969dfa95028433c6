/*
 * Turns a POSIX locale name such as "da_DK.UTF-8" into the runner's language code and a region.
 * The environment supplies the name, and the two parsers work on any name given to them. The
 * language is cut out, lowered, folded onto a shared code where one exists and then looked up in
 * the table; the region is cut out and returned as written, with no lookup.
 */
#include "io/os/os_locale.h"

#include "platform/system/environment.h"
#include "core/memory/memory_manager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kUnknownLanguage = "--";

// The languages the runner reports, by their runner codes.
constexpr std::array<std::string_view, 118> kLanguages = {
    "af", "sq", "gsw", "am", "ar", "hy", "as", "az", "ba", "eu", "be", "bn", "br", "bg", "ku", "chr", "ca", "zh",
    "co", "hr", "cs", "da", "prs", "dv", "nl", "en", "et", "fo", "fil", "fi", "fr", "fy", "gl", "ka", "de", "el",
    "kl", "gu", "ha", "haw", "he", "hi", "hu", "is", "ig", "id", "iu", "ga", "xh", "zu", "it", "ja", "kn", "kk",
    "kh", "qut", "rw", "kok", "ko", "ky", "lo", "lv", "lt", "dsb", "lb", "mk", "ms", "ml", "mt", "mi", "arn", "mr",
    "moh", "mn", "ne", "no", "oc", "or", "ps", "pl", "pt", "ff", "pa", "quz", "ro", "rm", "ru", "sah", "smn", "sa",
    "nso", "tn", "si", "sk", "sl", "es", "sw", "sv", "syr", "tg", "tzm", "ta", "tt", "te", "th", "bo", "ti", "tr",
    "tk", "uk", "ur", "ug", "uz", "vi", "cy", "wo", "ii", "yo",
};

// Locale languages that share one runner code.
constexpr std::pair<std::string_view, std::string_view> kFolded[] = {
    {"nb", "no"}, {"nn", "no"}, {"sr", "hr"}, {"bs", "hr"}, {"km", "kh"}, {"tl", "fil"}, {"hsb", "dsb"},
};

std::string LocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        char* value = GetEnvUTF8(variable);
        // Copied into a string so that the environment's text can be freed before the test; an
        // unset variable and an empty one both move on to the next name.
        std::string name = value != nullptr ? value : "";
        MemoryManager_Free(value);
        if (!name.empty()) return name;
    }
    return {};
}

// The "C." prefix takes in names such as "C.UTF-8", which carry an encoding but no language.
bool IsPlainLocale(std::string_view name) { return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C."); }

}  // namespace

std::string LocaleLanguageCode(const char* localeName)
{
    const std::string_view name = localeName != nullptr ? localeName : "";
    if (IsPlainLocale(name)) return kUnknownLanguage;
    // The language ends at the first '_', '.' or '@', so "sr_RS@latin" gives "sr"; with none of
    // them the whole name is taken.
    std::string language(name.substr(0, name.find_first_of("_.@")));
    // Only ASCII letters are lowered, so the result does not depend on the process's own locale.
    std::transform(language.begin(), language.end(), language.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    // Folding must come before the lookup: "nb" or "km" is not in the table, while "no" and "kh"
    // are. No pair's target is another pair's source, so at most one pair applies and their order
    // does not matter.
    for (const auto& [from, to] : kFolded) {
        if (language == from) language = to;
    }
    const bool known = std::find(kLanguages.begin(), kLanguages.end(), language) != kLanguages.end();
    return known ? language : kUnknownLanguage;
}

std::string LocaleRegionCode(const char* localeName)
{
    const std::string_view name = localeName != nullptr ? localeName : "";
    const size_t underscore = name.find('_');
    // A name without '_' has no region: "da.UTF-8" gives the empty string.
    if (IsPlainLocale(name) || underscore == std::string_view::npos) return {};
    const std::string_view rest = name.substr(underscore + 1);
    // Encoding and modifier are cut off, so "de_DE@euro" gives "DE".
    return std::string(rest.substr(0, rest.find_first_of(".@")));
}

std::string OS_GetLanguageCode() { return LocaleLanguageCode(LocaleName().c_str()); }

std::string OS_GetRegionCode() { return LocaleRegionCode(LocaleName().c_str()); }
