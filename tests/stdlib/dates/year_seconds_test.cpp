/*
 * Checks the seconds counted from the start of a year to a given date and time, including years
 * and months outside the calendar.
 */
#include "stdlib/dates/year_seconds.h"

#include <gtest/gtest.h>

TEST(YearSecondsTest, MarchFirstCountsFebruaryByTheLeapYearRule)
{
    struct Case {
        int32_t year;
        int32_t seconds;
    };
    // January and February make 60 days in a leap year, 60 * 86400 = 5184000, and 59 otherwise.
    for (const Case c : {Case{2024, 5184000}, Case{2023, 5097600}, Case{1900, 5097600}, Case{2000, 5184000}}) {
        EXPECT_EQ(Date_SecondsIntoYear(c.year, 3, 1, 0, 0, 0), c.seconds) << c.year;
    }
    EXPECT_EQ(Date_SecondsIntoYear(2023, 1, 1, 0, 0, 1), 1);
    EXPECT_EQ(Date_SecondsIntoYear(-1, 3, 1, 0, 0, 0), 0);
    EXPECT_EQ(Date_SecondsIntoYear(2023, 13, 1, 0, 0, 0), 365 * 86400) << "month 13 adds the whole year";
    EXPECT_EQ(Date_SecondsIntoYear(2023, 99, 1, 0, 0, 0), 365 * 86400) << "never past the month table";
}
