// The date and time of day on the local clock, for the current_* builtin variables. Any thread.
#pragma once

#include <cstdint>

struct CalendarTime {
    int32_t year;     // calendar year
    int32_t month;    // 1 to 12
    int32_t day;      // of the month
    int32_t weekday;  // 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
};

CalendarTime LocalCalendarTime();
