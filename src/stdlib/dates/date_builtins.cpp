/*
 * Splits datetimes into calendar fields, reads or changes the fields, and joins them into
 * datetimes again for scripts. The usual path runs from the argument through Breakdown and
 * InstantOf to a std::tm, and, where a new datetime is wanted, back through Compose and
 * DatetimeOf. UseLocalTime is the only state shared between calls; both directions read it when
 * they run, so a datetime itself carries no zone. Templates give one body to builtins that differ
 * only in a field, scale, factor, key or format, and the table at the end binds each instance to
 * its script name.
 */
#include "stdlib/dates/date_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "platform/system/calendar.h"
#include "stdlib/dates/year_seconds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr double UnixEpochDays = 25569;
constexpr double SecondsPerDay = 86400;
// Lengths in a common year, indexed from 0 for January; MonthLength adds the leap day.
constexpr int32_t DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Written by F_SetTimezone and Date_ResetTimezone. The calendar calls take its inverse, a UTC
// flag.
bool UseLocalTime = true;

// The half second keeps rounding in the division from dropping a second when InstantOf truncates:
// instant 10 is stored as 10.5 seconds and reads back as 10. The calendar's failure value -1
// becomes half a second before 1970, about 25568.999994.
double DatetimeOf(int64_t instant) { return (static_cast<double>(instant) + 0.5) / SecondsPerDay + UnixEpochDays; }

// The instant of a datetime, truncated toward zero; false for one no 64-bit count holds.
bool InstantOf(double datetime, int64_t* instant)
{
    const double seconds = (datetime - UnixEpochDays) * SecondsPerDay;
    // The comparison is negated so that NaN, which fails every comparison, is refused too. The
    // limit lies below 2^63, about 9.22e18, so the cast that follows cannot overflow.
    if (!(std::fabs(seconds) < 9.0e18)) return false;
    *instant = static_cast<int64_t>(seconds);
    return true;
}

// Splits a datetime in the selected zone. The fields may be used only when it returns true;
// callers hold their own failure value, which differs between builtins.
bool Breakdown(double datetime, std::tm* fields)
{
    int64_t instant;
    return InstantOf(datetime, &instant) && Calendar_Breakdown(instant, !UseLocalTime, fields);
}

// The reverse of Breakdown, under the same zone switch; -1 stands for fields the calendar cannot
// compose.
int64_t Compose(const std::tm& fields) { return Calendar_Compose(fields, !UseLocalTime); }

// `month0` must be 0 to 11, since it indexes the table unchecked. February 2024 gives 28 + 1 = 29.
int32_t MonthLength(int64_t year, int32_t month0)
{
    return DaysInMonth[month0] + (month0 == 1 && Date_IsLeapYear(year) ? 1 : 0);
}

// Converts the std::tm conventions, years since 1900 and months from 0, to the plain year and
// month that Date_SecondsIntoYear takes. A `dayOffset` of 1 makes the first day of the year count
// as a whole day.
int32_t SecondsIntoYear(const std::tm& f, int32_t dayOffset)
{
    return Date_SecondsIntoYear(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday + dayOffset, f.tm_hour, f.tm_min, f.tm_sec);
}

int32_t CompareSign(int64_t difference) { return difference == 0 ? 0 : (difference > 0 ? 1 : -1); }

void F_CurrentDatetime(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueSetReal(&result, DatetimeOf(Calendar_Now()));
}

void F_CreateDatetime(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The year and month fields are worked out in 64 bits: a month of -2^31 has no field value and
    // is refused as a date the calendar cannot compose.
    std::tm fields{};
    // Years before 1900 are raised to 1900, so the field is never negative.
    fields.tm_year = static_cast<int>(std::max<int64_t>(int64_t{ArgInt32(args, 0)} - 1900, 0));
    const int64_t month = int64_t{ArgInt32(args, 1)} - 1;
    const bool monthFits = month >= INT32_MIN;
    fields.tm_mon = monthFits ? static_cast<int>(month) : 0;
    // The day and the time are handed on as given, without a range check; F_ValidDatetime is the
    // builtin that checks them.
    fields.tm_mday = ArgInt32(args, 2);
    fields.tm_hour = ArgInt32(args, 3);
    fields.tm_min = ArgInt32(args, 4);
    fields.tm_sec = ArgInt32(args, 5);
    // A negative value leaves it to the calendar to find out whether daylight saving applies on
    // that date.
    fields.tm_isdst = -1;
    const int64_t instant = monthFits ? Compose(fields) : -1;
    if (instant == -1) {
        RValueSetReal(&result, 0);
        return ScriptError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    }
    RValueSetReal(&result, DatetimeOf(instant));
}

void F_ValidDatetime(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t year = ArgInt32(args, 0);
    const int32_t month = ArgInt32(args, 1);
    const int32_t day = ArgInt32(args, 2);
    const int32_t hour = ArgInt32(args, 3);
    const int32_t minute = ArgInt32(args, 4);
    const int32_t second = ArgInt32(args, 5);
    // The month is checked before MonthLength runs, because it becomes a table index and && stops
    // at the first failure. With the month in range the day is held to the real length: 29
    // February passes for 2024 and fails for 2023.
    const bool valid = year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(year, month - 1) &&
                       year >= 1970 && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
                       second <= 59;
    RValueSetReal(&result, valid ? 1 : 0);
}

// The step is added in 64 bits: a field it carries past what a calendar field holds is a date
// the calendar cannot compose, and answers as the calendar's failure does.
template <int std::tm::*Field, int Scale>
void F_Increment(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // This preset stays when the datetime has no breakdown. A step that cannot be composed ends
    // differently, as DatetimeOf(-1).
    RValueSetReal(&result, -1);
    std::tm fields{};
    if (!Breakdown(ArgReal(args, 0), &fields)) return;
    // The sum may leave the field's usual range, and carrying it over is left to Compose: day 28
    // plus one week is stored as day 35. The largest 32-bit step times 7 still fits easily in 64
    // bits.
    const int64_t field = int64_t{fields.*Field} + int64_t{ArgInt32(args, 1)} * Scale;
    const bool fits = field >= INT32_MIN && field <= INT32_MAX;
    fields.*Field = fits ? static_cast<int>(field) : 0;
    RValueSetReal(&result, DatetimeOf(fits ? Compose(fields) : -1));
}

// A calendar field of the breakdown, with `offset` added; the preset when it fails.
template <int std::tm::*Field, int Offset>
void F_Field(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::tm fields{};
    RValueSetReal(&result, Breakdown(ArgReal(args, 0), &fields) ? fields.*Field + Offset : -1);
}

// Counts whole groups of seven days from 1 January, whatever the weekday: 1 to 6 January give 0, 7
// January gives 1, and 31 December gives 52.
void F_Week(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::tm fields{};
    RValueSetReal(&result, Breakdown(ArgReal(args, 0), &fields) ? (fields.tm_yday + 1) / 7 : -1);
}

// Divides the seconds into the year down to whole units. Days use an offset of 1 and so count from
// 1, the other units from 0: midnight on 1 February is day 32 but hour 744. A datetime without a
// breakdown gives 0 here, not -1.
template <int32_t DayOffset, int32_t Divisor>
void F_OfYear(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::tm fields{};
    RValueSetReal(&result, Breakdown(ArgReal(args, 0), &fields) ? SecondsIntoYear(fields, DayOffset) / Divisor : 0);
}

// Spans in each unit per day; passed by address, since clang 14 takes no floating template values.
constexpr double kYearsPerDay = 0.0027378507871321013;
// A twelfth of a 365.25-day year, 30.4375 days, so month spans are averages and do not follow the
// calendar.
constexpr double kMonthsPerDay = 0.03285420944558522;
constexpr double kWeeksPerDay = 0.14285714285714285;
constexpr double kDaysPerDay = 1.0;
constexpr double kHoursPerDay = 24.0;
constexpr double kMinutesPerDay = 1440.0;

// The difference is absolute, so the order of the arguments does not matter, and the fraction is
// kept: half a day is 12.0 hours. The half-second bias of two made datetimes cancels out. No
// calendar or zone is involved.
template <const double* Factor>
void F_Span(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, std::fabs(ArgReal(args, 0) - ArgReal(args, 1)) * *Factor);
}

// Compares the raw numbers exactly, so two datetimes within the same second can still differ.
void F_CompareDatetime(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double a = ArgReal(args, 0);
    const double b = ArgReal(args, 1);
    RValueSetReal(&result, a == b ? 0 : (a > b ? 1 : -1));
}

// Both datetimes are split in the same zone and reduced to a key by `Key`. The answer -1 means
// either a smaller first key or a datetime that could not be split.
template <int64_t (*Key)(const std::tm&)>
void F_Compare(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::tm a{};
    std::tm b{};
    const bool read = Breakdown(ArgReal(args, 0), &a) && Breakdown(ArgReal(args, 1), &b);
    RValueSetReal(&result, read ? CompareSign(Key(a) - Key(b)) : -1);
}

int64_t DateKey(const std::tm& f) { return int64_t{f.tm_year + 1900} * 366 + (f.tm_mon + 1) * 31 + f.tm_mday; }
// Seconds since midnight, leaving the date out: 01:02:03 gives 3723.
int64_t TimeKey(const std::tm& f) { return int64_t{f.tm_hour} * 3600 + f.tm_min * 60 + f.tm_sec; }

// The time is cleared in the fields rather than by rounding the number, so the result is midnight
// in the selected zone and not in UTC.
void F_DateOf(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    std::tm fields{};
    if (!Breakdown(ArgReal(args, 0), &fields)) return;
    fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
    RValueSetReal(&result, DatetimeOf(Compose(fields)));
}

// Keeps the time of day and moves the date to 1 January 1970. In UTC, 06:00 on any day gives about
// 25569.25.
void F_TimeOf(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    std::tm fields{};
    if (!Breakdown(ArgReal(args, 0), &fields)) return;
    fields.tm_year = 70;
    fields.tm_mon = 0;
    fields.tm_mday = 1;
    // The old flag belongs to the original date, and January may differ from it in daylight
    // saving, so the calendar must decide again.
    fields.tm_isdst = -1;
    RValueSetReal(&result, DatetimeOf(Compose(fields)));
}

// `Format` is a template argument, so the arrays passed for it need static storage. An unreadable
// datetime gives a fixed text instead of an error.
template <const char* Format>
void F_Text(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::tm fields{};
    const std::string text = Breakdown(ArgReal(args, 0), &fields) ? Calendar_Format(fields, Format) : "invalid time";
    // The result's former value is released before the string is put in its place.
    RValueFree(&result);
    RValueInitString(&result, text.c_str());
}

// In strftime notation: the locale's date with time, its date, and its time.
constexpr char DatetimeFormat[] = "%c";
constexpr char DateFormat[] = "%x";
constexpr char TimeFormat[] = "%X";

// An unreadable datetime gives 0, which no real month has.
void F_DaysInMonth(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::tm fields{};
    RValueSetReal(&result, Breakdown(ArgReal(args, 0), &fields) ? MonthLength(fields.tm_year + 1900, fields.tm_mon) : 0);
}

// The condition covers the breakdown as well, so an unreadable datetime counts as a common year
// and gives 365.
void F_DaysInYear(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::tm fields{};
    RValueSetReal(&result, Breakdown(ArgReal(args, 0), &fields) && Date_IsLeapYear(fields.tm_year + 1900) ? 366 : 365);
}

void F_LeapYear(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::tm fields{};
    RValueSetReal(&result, Breakdown(ArgReal(args, 0), &fields) && Date_IsLeapYear(fields.tm_year + 1900) ? 1 : 0);
}

// Both sides are split under the same zone switch, so the day changes at that zone's midnight.
// Year and day of the year together settle the date.
void F_IsToday(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    std::tm fields{};
    const std::tm today = Date_CurrentTm();
    const bool same = Breakdown(ArgReal(args, 0), &fields) && fields.tm_year == today.tm_year &&
                      fields.tm_mon == today.tm_mon && fields.tm_yday == today.tm_yday;
    RValueSetReal(&result, same ? 1 : 0);
}

// Zero selects local time and any other number UTC. Existing datetimes keep their value; only
// their later splitting and joining change.
void F_SetTimezone(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    UseLocalTime = ArgInt32(args, 0) == 0;
    RValueSetReal(&result, 0);
}

void F_GetTimezone(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { RValueSetReal(&result, UseLocalTime ? 0 : 1); }

}  // namespace

std::tm Date_CurrentTm()
{
    std::tm fields{};
    Calendar_Breakdown(Calendar_Now(), !UseLocalTime, &fields);
    return fields;
}

void Date_ResetTimezone() { UseLocalTime = true; }

// The number given to WithArguments must equal the entry's argument count. The size is fixed here
// and in the header, so a dropped entry would compile and leave a null name and function at the
// end.
const DateBuiltin DateBuiltins[43] = {
    {"date_current_datetime", F_CurrentDatetime, 0},
    {"date_create_datetime", WithArguments<6, F_CreateDatetime>, 6},
    {"date_valid_datetime", WithArguments<6, F_ValidDatetime>, 6},
    {"date_inc_year", WithArguments<2, F_Increment<&std::tm::tm_year, 1>>, 2},
    {"date_inc_month", WithArguments<2, F_Increment<&std::tm::tm_mon, 1>>, 2},
    {"date_inc_week", WithArguments<2, F_Increment<&std::tm::tm_mday, 7>>, 2},
    {"date_inc_day", WithArguments<2, F_Increment<&std::tm::tm_mday, 1>>, 2},
    {"date_inc_hour", WithArguments<2, F_Increment<&std::tm::tm_hour, 1>>, 2},
    {"date_inc_minute", WithArguments<2, F_Increment<&std::tm::tm_min, 1>>, 2},
    {"date_inc_second", WithArguments<2, F_Increment<&std::tm::tm_sec, 1>>, 2},
    {"date_get_year", WithArguments<1, F_Field<&std::tm::tm_year, 1900>>, 1},
    {"date_get_month", WithArguments<1, F_Field<&std::tm::tm_mon, 1>>, 1},
    {"date_get_week", WithArguments<1, F_Week>, 1},
    {"date_get_day", WithArguments<1, F_Field<&std::tm::tm_mday, 0>>, 1},
    {"date_get_hour", WithArguments<1, F_Field<&std::tm::tm_hour, 0>>, 1},
    {"date_get_minute", WithArguments<1, F_Field<&std::tm::tm_min, 0>>, 1},
    {"date_get_second", WithArguments<1, F_Field<&std::tm::tm_sec, 0>>, 1},
    {"date_get_weekday", WithArguments<1, F_Field<&std::tm::tm_wday, 0>>, 1},
    {"date_get_day_of_year", WithArguments<1, F_OfYear<1, 86400>>, 1},
    {"date_get_hour_of_year", WithArguments<1, F_OfYear<0, 3600>>, 1},
    {"date_get_minute_of_year", WithArguments<1, F_OfYear<0, 60>>, 1},
    {"date_get_second_of_year", WithArguments<1, F_OfYear<0, 1>>, 1},
    {"date_year_span", WithArguments<2, F_Span<&kYearsPerDay>>, 2},
    {"date_month_span", WithArguments<2, F_Span<&kMonthsPerDay>>, 2},
    {"date_week_span", WithArguments<2, F_Span<&kWeeksPerDay>>, 2},
    {"date_day_span", WithArguments<2, F_Span<&kDaysPerDay>>, 2},
    {"date_hour_span", WithArguments<2, F_Span<&kHoursPerDay>>, 2},
    {"date_minute_span", WithArguments<2, F_Span<&kMinutesPerDay>>, 2},
    {"date_second_span", WithArguments<2, F_Span<&SecondsPerDay>>, 2},
    {"date_compare_datetime", WithArguments<2, F_CompareDatetime>, 2},
    {"date_compare_date", WithArguments<2, F_Compare<DateKey>>, 2},
    {"date_compare_time", WithArguments<2, F_Compare<TimeKey>>, 2},
    {"date_date_of", WithArguments<1, F_DateOf>, 1},
    {"date_time_of", WithArguments<1, F_TimeOf>, 1},
    {"date_datetime_string", WithArguments<1, F_Text<DatetimeFormat>>, 1},
    {"date_date_string", WithArguments<1, F_Text<DateFormat>>, 1},
    {"date_time_string", WithArguments<1, F_Text<TimeFormat>>, 1},
    {"date_days_in_month", WithArguments<1, F_DaysInMonth>, 1},
    {"date_days_in_year", WithArguments<1, F_DaysInYear>, 1},
    {"date_leap_year", WithArguments<1, F_LeapYear>, 1},
    {"date_is_today", WithArguments<1, F_IsToday>, 1},
    {"date_set_timezone", WithArguments<1, F_SetTimezone>, 1},
    {"date_get_timezone", F_GetTimezone, 0},
};
