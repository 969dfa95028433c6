// The seconds from the start of a year to a calendar date and time, which the date builtins use
// for the day, hour, minute and second of the year.
#pragma once

#include <cstdint>

// month runs 1 to 12 (13 adds the whole year; others count as the nearest of 1 and 13); a
// negative year gives 0. The sum wraps in 32 bits.
int32_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

bool Date_IsLeapYear(int64_t year);
