// The dialog thread: while the main thread sits in a modal dialog, a second thread serves the
// debugger. It answers the commands that only read (status, instances) and answers a watch,
// which would run code, with "Unable to evaluate".
#include "core/builtins/builtin_variable_table.h"
#include "core/gc/collector_test_support.h"
#include "datafile/bytecode_assembler.h"
#include "net/debugger/debugger_link.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/debugger/debugger_client.h"
#include "shell/debugger/debugger_commands.h"
#include "shell/variables/instance_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kToken = 0x0dd5ea15;

// Starts the debugger link on loopback for each test. SetUp doesn't start the dialog thread, so a
// test can put its instances in place first.
class DebuggerDialogThread : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        Variable_InitBuiltins(InstanceVariables_Register);
        DebuggerCommands_Install();
        Debugger_Request().listen = true;
        // Port 0 lets the system pick a free port, which the test reads back through
        // Debugger_Port().
        Debugger_Request().port = 0;
        // The capture lasts until TearDown, so a test here can't start one of its own: gtest
        // allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Debugger_Start(false));
        Debugger_SetToken(kToken);
    }
    void TearDown() override
    {
        // The thread goes before the services and the instance map it answers from. After a failed
        // ASSERT in the test this is the call that stops it.
        Debugger_StopDialogThread();
        Debugger_Shutdown();
        testing::internal::GetCapturedStdout();
        Debugger_Request() = {};
        Debugger_Services() = {};
        InstanceIdMap_Clear();
        Variable_FreeBuiltins();
        CollectorTest::TearDown();
    }
};

// One watch record whose code returns 1 (it runs on the main thread).
std::vector<uint8_t> OneWatch()
{
    const std::vector<uint8_t> code = datafile::AssembleBytecode("push.i 1\nret.i").bytes;
    std::vector<uint8_t> bytes;
    auto word = [&](uint32_t value) {
        // Grows first, then takes data() again for the write, since resize may move the buffer.
        bytes.resize(bytes.size() + 4);
        LittleEndian_Write<uint32_t>(bytes.data() + bytes.size() - 4, value);
    };
    word(1);  // watches
    word(1);  // its id
    // The length of the name, the single byte 'w', which has no terminating zero.
    word(1);
    bytes.push_back('w');
    word(uint32_t(code.size()));
    bytes.insert(bytes.end(), code.begin(), code.end());
    for (int part = 0; part < 4; ++part) word(0);  // no fix-ups, no strings
    return bytes;
}

TEST_F(DebuggerDialogThread, ServesReadsAndRefusesToRunCode)
{
    auto* instance = new CInstance(3, 4, 100002, 0, false);
    InstanceIdMap_Add(instance);
    // The test's own thread stands in for the main thread and blocks in the client's reads, so the
    // replies must come from this second thread.
    Debugger_StartDialogThread();
    DebuggerClient client;
    ASSERT_TRUE(client.Connect(uint16_t(Debugger_Port())));
    ASSERT_TRUE(client.LogIn(kToken));

    std::optional<std::vector<uint8_t>> status = client.Command(1, {77, 0});
    ASSERT_TRUE(status);
    ReplyCursor statusReply(*status);
    statusReply.U32();
    EXPECT_EQ(statusReply.U32(), 77u) << "the echo";

    // Asks for one instance by id; the reply gives the count, the id, whether it is there and then
    // its record, which starts with the id again.
    std::optional<std::vector<uint8_t>> instances = client.Command(7, {1, 100002});
    ASSERT_TRUE(instances);
    ReplyCursor instanceReply(*instances);
    EXPECT_EQ(instanceReply.U32(), 1u);
    EXPECT_EQ(instanceReply.U32(), 100002u);
    EXPECT_EQ(instanceReply.U32(), 1u) << "the instance is there";
    EXPECT_EQ(instanceReply.U32(), 100002u);

    // Run, this code would give the number 1, so a string answer shows it was not.
    std::optional<std::vector<uint8_t>> watch = client.CommandWithData(10, OneWatch());
    ASSERT_TRUE(watch);
    ReplyCursor watchReply(*watch);
    EXPECT_EQ(watchReply.U32(), 1u);
    EXPECT_EQ(watchReply.U32(), 1u) << "the watch id";
    EXPECT_EQ(watchReply.U32(), uint32_t(ValueKind_String));
    EXPECT_EQ(watchReply.Text(), "Unable to evaluate");
    Debugger_StopDialogThread();
    // Stopping the thread leaves the client's connection open.
    EXPECT_TRUE(Debugger_IsConnected());
}

}  // namespace
