// Case mapping of single code points of the Basic Multilingual Plane by the user's locale, kept in
// a locale object of its own: the process-wide C locale is never switched, so threads that format
// numbers meanwhile are not disturbed. When the user's locale is "C" or "POSIX" (as when LANG is
// unset), "C.UTF-8" maps instead, so accented and Greek letters still change case. Any thread.
#pragma once

#include <cstdint>

// The code point unchanged when it is above U+FFFF or not of the opposite case.
uint32_t CaseMap_ToLower(uint32_t codePoint);
uint32_t CaseMap_ToUpper(uint32_t codePoint);
