// The shell's debugger commands through the link's dispatch: the debug side file (21) goes whole
// after a header without a command word, or as u32 0 without one; a command the handler does not
// know writes nothing and says so; the game data (2) sends an empty timeline slot as "<null>".
#include "shell/debugger/debugger_commands.h"

#include "core/collections/little_endian.h"
#include "net/debugger/debug_packet.h"
#include "net/debugger/debugger_link.h"
#include "net/sockets/framed_packets.h"
#include "script/code/debug_side_file.h"
#include "sequences/timelines/timeline_table.h"
#include "shell/debugger/debugger_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Send(uint32_t command)
{
    std::vector<uint8_t> packet(16);
    LittleEndian_Write<uint32_t>(packet.data(), kDebuggerMagic);
    LittleEndian_Write<uint32_t>(packet.data() + 4, kDebuggerHeaderWord);
    LittleEndian_Write<uint32_t>(packet.data() + 8, 16);
    LittleEndian_Write<uint32_t>(packet.data() + 12, command);
    std::vector<uint8_t> reply;
    ProcessDebugPacket(reply, packet.data(), uint32_t(packet.size()));
    return reply;
}

class DebuggerCommands : public ::testing::Test {
protected:
    void SetUp() override { Debugger_Services().command = DebuggerCommands_Handle; }
    void TearDown() override
    {
        Debugger_Services() = {};
        DebugSideFile_Free();
        TimeLine_FreeAll();
    }
};

TEST_F(DebuggerCommands, TheSideFileGoesWholeOrAsZero)
{
    testing::internal::CaptureStdout();
    std::vector<uint8_t> none = Send(21);
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(none.size(), 12u);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(none.data() + 4), 12u);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(none.data() + 8), 0u);
    EXPECT_EQ(printed, "Debug_SendKWDebug: packet size 12\n");

    std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    ASSERT_TRUE(DebugSideFile_Load(file));
    testing::internal::CaptureStdout();
    std::vector<uint8_t> whole = Send(21);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(whole.size(), 16u);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(whole.data() + 4), 16u);
    EXPECT_EQ(std::vector<uint8_t>(whole.begin() + 8, whole.end()), file);
}

TEST_F(DebuggerCommands, AnUnknownReadCommandWritesNothing)
{
    std::vector<uint8_t> bytes;
    DebugReply reply(bytes);
    DebugPacketReader in(nullptr, 0);
    testing::internal::CaptureStdout();
    DebuggerCommands_Handle(5, in, reply);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debug_ReadCommand: unknown command 5\n");
    EXPECT_TRUE(bytes.empty());
}

// Slots without a timeline, read from the game data or left by a deletion, go as "<null>" with no
// moments, between the timelines that are there.
TEST_F(DebuggerCommands, EmptyTimelineSlotsGoAsNullWithNoMoments)
{
    TimeLine_AddLoaded(nullptr, nullptr);
    TimeLine_Create();
    TimeLine_Create();
    ASSERT_TRUE(TimeLine_Delete(1));
    testing::internal::CaptureStdout();
    const std::vector<uint8_t> reply = Send(2);
    testing::internal::GetCapturedStdout();
    ASSERT_GT(reply.size(), 12u);
    ReplyCursor data(std::vector<uint8_t>(reply.begin() + 12, reply.end()));
    ASSERT_TRUE(SkipToGameDataSection(data, kGameDataTimelines));
    ASSERT_EQ(data.U32(), 3u);
    for (const char* name : {"<null>", "<null>", "__newtimeline2"}) {
        EXPECT_EQ(data.Text(), name);
        EXPECT_EQ(data.U32(), 0u) << name << ": moments";
    }
    EXPECT_TRUE(data.AtEnd());
}

}  // namespace
