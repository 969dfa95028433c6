#include "platform/text/case_mapping.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cstring>

namespace {

bool IsPlainCLocale(locale_t locale)
{
    const char* name = nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), locale);
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// Made once at first use and kept for the life of the process; null when no locale can be made,
// and then nothing changes case.
locale_t MakeCaseLocale()
{
    locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (user != nullptr && !IsPlainCLocale(user)) return user;
    if (user != nullptr) freelocale(user);
    return newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
}

locale_t CaseLocale()
{
    static const locale_t locale = MakeCaseLocale();
    return locale;
}

}  // namespace

uint32_t CaseMap_ToLower(uint32_t codePoint)
{
    const locale_t locale = CaseLocale();
    if (codePoint > 0xFFFF || locale == nullptr || !iswupper_l(static_cast<wint_t>(codePoint), locale)) return codePoint;
    return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(codePoint), locale));
}

uint32_t CaseMap_ToUpper(uint32_t codePoint)
{
    const locale_t locale = CaseLocale();
    if (codePoint > 0xFFFF || locale == nullptr || !iswlower_l(static_cast<wint_t>(codePoint), locale)) return codePoint;
    return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(codePoint), locale));
}
