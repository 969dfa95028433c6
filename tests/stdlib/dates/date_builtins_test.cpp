// The date builtins under a fixed UTC clock and under a POSIX zone with summer time (so that no
// zone database is needed): creation and its refusal, validation, fields of the year, comparisons,
// increments, spans, the timezone switch and the locale texts.
#include "stdlib/dates/date_builtins.h"

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"
#include "platform/system/calendar.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// POSIX counts zones westwards, so -1 means one hour ahead of UTC. Summer time runs from the last
// Sunday of March to the last Sunday of October, ending at 3:00.
constexpr char kSummerTimeZone[] = "CET-1CEST,M3.5.0,M10.5.0/3";
// Half a second as a fraction of a day, the unit of datetimes.
constexpr double kHalfSecond = 0.5 / 86400;

// Runs a builtin found by its name in the table. It takes over the arguments and frees them; the
// result is the caller's to free. An unknown name leaves the result undefined, which Number
// reports as a failed expectation.
RValue Call(const char* name, std::vector<RValue> args)
{
    RValue result = MakeValue(ValueKind_Undefined);
    for (const DateBuiltin& builtin : DateBuiltins) {
        if (std::strcmp(builtin.name, name) == 0) builtin.function(result, nullptr, nullptr, int(args.size()), args.data());
    }
    for (RValue& value : args) RValueFree(&value);
    return result;
}

// A result of another kind fails the test under the builtin's name, but the test goes on with
// whatever the value holds.
double Number(const char* name, std::vector<RValue> args)
{
    RValue result = Call(name, std::move(args));
    EXPECT_EQ(RValueKind(&result), ValueKind_Number) << name;
    return result.real;
}

// The text is copied before the result is freed. A result that is no text becomes a marker that
// the searches and comparisons below do not match.
std::string DateText(const char* name, double datetime)
{
    RValue result = Call(name, {RValue_Real(datetime)});
    std::string text = RValueKind(&result) == ValueKind_String ? RValueStringText(&result) : "<not a text>";
    RValueFree(&result);
    return text;
}

double Create(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Number("date_create_datetime", {RValue_Real(year), RValue_Real(month), RValue_Real(day), RValue_Real(hour),
                                           RValue_Real(minute), RValue_Real(second)});
}

double Valid(int year, int month, int day, int hour, int minute, int second)
{
    return Number("date_valid_datetime", {RValue_Real(year), RValue_Real(month), RValue_Real(day), RValue_Real(hour),
                                          RValue_Real(minute), RValue_Real(second)});
}

// Day 25569 is 1 January 1970, counted from 30 December 1899. The added half second puts the value
// in the middle of its second, so a small rounding error does not move it into a neighbouring one.
// Instant 0 gives 25569 + 0.5 / 86400, and instant -1 lies half a second before day 25569.
double DatetimeOfInstant(int64_t instant) { return (double(instant) + 0.5) / 86400 + 25569; }

double Of(const char* name, double datetime) { return Number(name, {RValue_Real(datetime)}); }
double Of(const char* name, double datetime, double amount) { return Number(name, {RValue_Real(datetime), RValue_Real(amount)}); }

class DateBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        // Copied into a string at once, since the pointer from getenv may no longer hold after the
        // setenv in UseZone. An empty optional records that TZ was not set, which TearDown
        // restores by unsetting it.
        savedZone = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
        UseZone("UTC0", true);
    }
    void TearDown() override
    {
        if (savedZone) {
            setenv("TZ", savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library rereads TZ here; without it the last test's zone would stay in force.
        tzset();
        unsetenv("LC_ALL");
        Date_ResetTimezone();
    }

    // The process's zone, and the builtins' switch: UTC, or local time in that zone.
    static void UseZone(const char* zone, bool utc)
    {
        setenv("TZ", zone, 1);
        // Must follow setenv, so that local times use the new zone before the switch is set.
        tzset();
        Number("date_set_timezone", {RValue_Real(utc ? 1 : 0)});
    }

    std::optional<std::string> savedZone;
};

TEST_F(DateBuiltinsTest, CreationStartsAtTheEpochAndRefusesEarlierYears)
{
    // The epoch is instant 0, so only the half second is added to day 25569.
    EXPECT_DOUBLE_EQ(Create(1970, 1, 1), 25569 + kHalfSecond);
    EXPECT_EQ(Of("date_get_second", Create(1970, 1, 1)), 0);
    // One hour before the epoch is instant -3600. Creation takes it, while the validation test
    // below expects 0 for the same hour.
    EXPECT_DOUBLE_EQ(Create(1969, 12, 31, 23), (-3600 + 0.5) / 86400 + 25569) << "accepted although not valid";
    // The year is refused under either setting of the switch.
    for (bool utc : {true, false}) {
        UseZone(kSummerTimeZone, utc);
        ErrorsShown shown;
        const std::string printed = ErrorsOf([] { Create(1960, 1, 1); });
        EXPECT_TRUE(Mentions(printed, "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect")) << utc;
    }
    ErrorsShown shown;
    // A refused date both reports the error and answers 0.
    const std::string printed = ErrorsOf([] { EXPECT_EQ(Number("date_create_datetime", {}), 0); });
    EXPECT_TRUE(Mentions(printed, "invalid date conversion")) << "missing arguments read as 0, a refused date";
}

// Years and months at the edges of the 32-bit range give fields worked out without overflow: the
// years read as -2^31 (year 1900) and a month of -2^31 are refused dates.
TEST_F(DateBuiltinsTest, YearsAndMonthsAtThe32BitEdgesAreWorkedOutWithoutOverflow)
{
    ErrorsShown shown;
    // The first year is one past the largest 32-bit integer, the second is the smallest one.
    for (const double year : {2147483648.0, -2147483648.0}) {
        const std::string printed = ErrorsOf([&] {
            Number("date_create_datetime", {RValue_Real(year), RValue_Real(1), RValue_Real(1), RValue_Real(0),
                                            RValue_Real(0), RValue_Real(0)});
        });
        EXPECT_TRUE(Mentions(printed, "invalid date conversion")) << year;
    }
    const std::string printed = ErrorsOf([] {
        EXPECT_EQ(Number("date_create_datetime", {RValue_Real(2000), RValue_Real(-2147483648.0), RValue_Real(1),
                                                  RValue_Real(0), RValue_Real(0), RValue_Real(0)}), 0);
    });
    EXPECT_TRUE(Mentions(printed, "invalid date conversion"));
}

TEST_F(DateBuiltinsTest, ValidationChecksEveryFieldAndTheLeapDay)
{
    EXPECT_EQ(Valid(1969, 12, 31, 23, 0, 0), 0);
    EXPECT_EQ(Valid(2024, 2, 29, 23, 59, 59), 1);
    // 2023 has no 29 February, while the same day in 2024 is accepted above.
    EXPECT_EQ(Valid(2023, 2, 29, 0, 0, 0), 0);
    EXPECT_EQ(Valid(2024, 13, 1, 0, 0, 0), 0);
    EXPECT_EQ(Valid(2024, 1, 1, -1, 0, 0), 0);
}

TEST_F(DateBuiltinsTest, FieldsOfTheYearAndMonth)
{
    // The two results match the day of the year divided by seven, rounded down: 7 / 7 = 1 and 6 /
    // 7 = 0. The week number therefore changes on the seventh day, not the eighth.
    EXPECT_EQ(Of("date_get_week", Create(2023, 1, 7)), 1);
    EXPECT_EQ(Of("date_get_week", Create(2023, 1, 6)), 0);
    EXPECT_EQ(Of("date_get_day_of_year", Create(2023, 1, 1)), 1);
    // Whole hours only: the 30 minutes are dropped.
    EXPECT_EQ(Of("date_get_hour_of_year", Create(2023, 1, 1, 5, 30)), 5);
    EXPECT_EQ(Of("date_days_in_month", Create(2000, 2, 10)), 29);
    EXPECT_EQ(Of("date_days_in_month", Create(2100, 2, 10)), 28) << "a century that is not a leap year";
    // Day 40 counted from 30 December 1899 is 8 February 1900.
    EXPECT_EQ(Of("date_days_in_month", 40.0), 0) << "February 1900 lies before the calendar's range";
    EXPECT_EQ(Of("date_days_in_year", Create(2024, 6, 1)), 366);
    EXPECT_EQ(Of("date_get_year", 1.0e300), -1) << "no instant holds it";
}

TEST_F(DateBuiltinsTest, ComparisonsIncrementsAndSpans)
{
    const double morning = Create(2024, 5, 3, 8);
    const double evening = Create(2024, 5, 3, 20);
    // Both times fall on 3 May, so comparing dates alone gives 0. The time and datetime
    // comparisons give 1 when the first argument is later and -1 when it is earlier.
    EXPECT_EQ(Number("date_compare_date", {RValue_Real(evening), RValue_Real(morning)}), 0);
    EXPECT_EQ(Number("date_compare_time", {RValue_Real(evening), RValue_Real(morning)}), 1);
    EXPECT_EQ(Number("date_compare_datetime", {RValue_Real(morning), RValue_Real(evening)}), -1);
    EXPECT_DOUBLE_EQ(Of("date_inc_hour", morning, 25), Of("date_inc_day", Of("date_inc_hour", morning, 1), 1));
    // One month on from 31 January is 31 February, which is carried over: February 2023 has 28
    // days, so the three left over lead to 3 March.
    EXPECT_DOUBLE_EQ(Of("date_inc_month", Create(2023, 1, 31), 1), Create(2023, 3, 3));
    // 30.4375 days is the average month, 365.25 / 12.
    EXPECT_DOUBLE_EQ(Number("date_month_span", {RValue_Real(morning), RValue_Real(morning + 30.4375)}), 1);
    for (bool utc : {true, false}) {
        UseZone(kSummerTimeZone, utc);
        // A step of zero still has to give the same date under both settings of the switch, in May
        // when the zone is on summer time. The tolerance is one second.
        EXPECT_NEAR(Of("date_inc_day", morning, 0), morning, 2 * kHalfSecond) << utc;
    }
}

TEST_F(DateBuiltinsTest, TheSwitchMovesFieldsButNotInstants)
{
    UseZone(kSummerTimeZone, true);
    const double inUtc = Number("date_current_datetime", {});
    const int utcHour = int(Of("date_get_hour", inUtc));
    const int variableHourUtc = Date_CurrentTm().tm_hour;
    UseZone(kSummerTimeZone, false);
    const double inLocal = Number("date_current_datetime", {});
    // The clock is read twice, so the two values may differ by the time between the readings; two
    // seconds are allowed.
    EXPECT_NEAR(inLocal, inUtc, 2.0 / 86400) << "the same instant";
    // The same instant is read under both settings. Adding 24 before the remainder handles
    // midnight: UTC hour 23 and local hour 0 give (0 - 23 + 24) % 24 = 1. The offset is 1 in
    // winter and 2 in summer.
    const int offset = (int(Of("date_get_hour", inUtc)) - utcHour + 24) % 24;
    EXPECT_TRUE(offset == 1 || offset == 2) << offset;
    EXPECT_EQ((Date_CurrentTm().tm_hour - variableHourUtc + 24) % 24, offset) << "current_hour follows the switch";
    EXPECT_EQ(Number("date_get_timezone", {}), 0);
}

TEST_F(DateBuiltinsTest, TextsFollowTheLocaleAndAnswerWithoutIt)
{
    const double leapDay = Create(2024, 2, 29, 23, 59, 59);
    setenv("LC_ALL", "C", 1);
    EXPECT_NE(DateText("date_datetime_string", leapDay).find("2024"), std::string::npos);
    // Looks for two digits only, so a year written as 24 or as 2024 matches.
    EXPECT_NE(DateText("date_date_string", leapDay).find("24"), std::string::npos);
    EXPECT_NE(DateText("date_time_string", leapDay).find("23:59:59"), std::string::npos);
    setenv("LC_ALL", "da_DK.UTF-8", 1);  // not installed: the C locale stands in
    EXPECT_NE(DateText("date_datetime_string", leapDay).find("2024"), std::string::npos);
    EXPECT_EQ(DateText("date_date_string", 1.0e300), "invalid time");
}

}  // namespace

// A step is added to its field in 64 bits: a sum the field cannot hold answers the calendar's
// failure, the instant -1, as a date beyond the calendar's years does; a sum it holds is composed,
// however far the step.
TEST_F(DateBuiltinsTest, StepsPastWhatAFieldHoldsAnswerTheCalendarsFailure)
{
    // The failure is a datetime like any other, half a second before the epoch, so the rows can
    // compare it as a number.
    const double failure = DatetimeOfInstant(-1);
    const double newYear = Create(2020, 1, 1);
    // Starting at second 30, a step of 2147483647 passes the 32-bit maximum. From second 0 the
    // same step lands exactly on it and is composed, as a later row expects.
    const double halfMinute = Create(2020, 1, 1, 0, 0, 30);
    const int64_t newYearInstant = 1577836800;
    // Rows pair a step with its result. Weeks count as seven days: 306783379 weeks back are
    // 2147483653 days, just past -2147483648, so the sum fails although the amount itself fits 32
    // bits. A step of -25 months from January 2020 goes two years back to January 2018 and one
    // month further to December 2017.
    struct Case {
        const char* builtin;
        double datetime;
        double amount;
        double expected;
    } cases[] = {
        {"date_inc_year", newYear, 2147483647.0, failure},
        {"date_inc_year", newYear, -2147483648.0, failure},
        {"date_inc_month", newYear, 2147483647.0, failure},
        {"date_inc_month", newYear, -2147483648.0, failure},
        {"date_inc_month", newYear, 2147483648.0, failure},
        {"date_inc_month", newYear, -2147483647.0, failure},
        {"date_inc_month", newYear, -2147483637.0, failure},
        {"date_inc_month", newYear, -25.0, Create(2017, 12, 1)},
        {"date_inc_hour", newYear, -2147483648.0, failure},
        {"date_inc_minute", newYear, -2147483648.0, failure},
        {"date_inc_second", newYear, -2147483648.0, failure},
        {"date_inc_day", newYear, 2147483647.0, failure},
        {"date_inc_day", newYear, -2147483648.0, failure},
        {"date_inc_week", newYear, 1073741824.0, failure},
        {"date_inc_week", newYear, 2147483648.0, failure},
        {"date_inc_week", newYear, -306783379.0, failure},
        {"date_inc_hour", newYear, 2147483647.0, failure},
        {"date_inc_minute", newYear, 2147483647.0, failure},
        {"date_inc_second", halfMinute, 2147483647.0, failure},
        {"date_inc_second", newYear, 2147483647.0, DatetimeOfInstant(newYearInstant + 2147483647)},
        {"date_inc_week", newYear, 52.0, DatetimeOfInstant(newYearInstant + 52 * 7 * 86400)},
        {"date_inc_year", newYear, 900.0, Create(2920, 1, 1)},
    };
    for (const Case& row : cases) {
        EXPECT_DOUBLE_EQ(Of(row.builtin, row.datetime, row.amount), row.expected) << row.builtin << " by " << row.amount;
    }
}
