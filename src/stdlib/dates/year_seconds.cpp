/*
 * Counts the seconds from the start of a year to a date by adding month lengths, with the leap
 * rule that the date builtins share.
 */
#include "stdlib/dates/year_seconds.h"

#include <algorithm>

namespace {

constexpr int32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

bool Date_IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int32_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    if (year < 0) return 0;
    const int32_t monthsBefore = std::clamp(month, 1, 13) - 1;
    int64_t days = 0;
    // For March 2024 this adds 31 and 29, giving 60 days.
    for (int32_t m = 0; m < monthsBefore; ++m) days += kDaysInMonth[m] + (m == 1 && Date_IsLeapYear(year) ? 1 : 0);
    // The day counts from 1.
    const int64_t seconds = (days + day - 1) * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
    return static_cast<int32_t>(static_cast<uint32_t>(seconds));
}
