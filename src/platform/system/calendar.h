// Calendar time: the system clock, and the breakdown, composition and locale texts of instants in
// local time or UTC, within the range of years the date builtins promise (1969 to 3002), which is
// narrower than the C library's. Any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Seconds since 1970-01-01 00:00:00 UTC on the system clock.
int64_t Calendar_Now();

// The fields of the instant in local time or UTC; false outside 1969-12-31 12:00:00 to
// 3001-01-19 21:59:59 UTC.
bool Calendar_Breakdown(int64_t instant, bool utc, std::tm* fields);

// The instant of the fields in local time or UTC, overflowing fields carried over (day 32 of
// January is 1 February); -1 when the year lies outside 1969 to 3002 or the instant outside the
// breakdown's range.
int64_t Calendar_Compose(const std::tm& fields, bool utc);

// The fields formatted with strftime in the user's locale (the "C" locale when the user's cannot
// be loaded), without switching the process locale.
std::string Calendar_Format(const std::tm& fields, const char* format);
