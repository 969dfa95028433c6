// The one list of the runner's threads that a game end and a fatal error's way out both stop: a
// WebSocket client still waiting for its upgrade answer has its thread stopped and joined.
#include "net/sockets/network_builtins.h"
#include "net/sockets/network_poll.h"
#include "shell/builtin_by_name.h"
#include "shell/startup/startup.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// The threads of this process: a started thread is counted at once, before it has even named
// itself, and a joined one no more.
int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A socket on 127.0.0.1 that listens and never accepts: a client's connect completes and its
// upgrade request is never answered.
class SilentListener {
public:
    SilentListener()
    {
        handle_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(handle_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(handle_, 4);
        socklen_t length = sizeof address;
        getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(handle_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return port_; }

private:
    int handle_ = -1;
    int port_ = 0;
};

}  // namespace

TEST(RunnerThreads, TheStopOfTheRunnersThreadsJoinsAWaitingWebSocketClient)
{
    if (Builtin_FindIndex("network_create_socket") < 0) Network_RegisterBuiltins();
    const SilentListener listener;
    const int before = ThreadCount();
    const RValue client = Call("network_create_socket", {RValue_Real(6)});
    ASSERT_EQ(RValueKind(&client), ValueKind_Number);
    ASSERT_GE(client.real, 0);
    testing::internal::CaptureStdout();
    Call("network_connect_async", {client, String("ws://127.0.0.1:" + std::to_string(listener.Port()) + "/game"), RValue_Real(0)});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ThreadCount(), before + 1);
    testing::internal::CaptureStdout();
    StopRunnerThreads();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ThreadCount(), before);
}
