// The player's language and region from the locale environment: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty ("da_DK.UTF-8" gives "da" and "DK").
#pragma once

#include <string>

// A two- or three-letter language code the runner knows, "--" for any other language, and for
// the "C" and "POSIX" locales or none at all. Languages the runner knows under one code answer
// that code (Norwegian Bokmål and Nynorsk "no", Serbian and Bosnian "hr").
std::string OS_GetLanguageCode();
// The region part of the locale name ("DK"), empty when it names none.
std::string OS_GetRegionCode();

// The same for a given locale name; null is no locale.
std::string LocaleLanguageCode(const char* localeName);
std::string LocaleRegionCode(const char* localeName);
