/*
 * Gathers formatted lines in one string through a temporary sink, then puts the earlier sink back.
 */
#include "platform/system/platform_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string received;

void Receive(const char* line)
{
    received += line;
}

}  // namespace

TEST(PlatformLog, HandsEachFormattedLineToTheSinkCutAt1023Characters)
{
    const PlatformLogSink before = PlatformLog_SetSink(Receive);
    received.clear();
    PlatformLog_Printf("SDL: %s %d\n", "window", 2);
    // Of 2000 characters 1023 arrive, with no newline added.
    PlatformLog_Printf("%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(PlatformLog_SetSink(before), Receive);
    EXPECT_EQ(received, "SDL: window 2\n" + std::string(1023, 'x'));
}
