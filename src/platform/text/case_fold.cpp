#include "platform/text/case_fold.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace {

// The plain "C" locale folds ASCII only; without a UTF-8 locale installed that is the fallback.
locale_t FoldingLocale()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
        return made != locale_t{} ? made : newlocale(LC_ALL_MASK, "C", locale_t{});
    }();
    return locale;
}

}  // namespace

uint32_t PlatformText_ToLower(uint32_t codePoint)
{
    const locale_t locale = FoldingLocale();
    if (locale == locale_t{}) return static_cast<uint32_t>(std::towlower(static_cast<wint_t>(codePoint)));
    return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(codePoint), locale));
}
