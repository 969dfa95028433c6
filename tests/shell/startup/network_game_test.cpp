// Games of our builder whose bytecode opens a server on 127.0.0.1, connects a client of their own
// to it (a synchronous connect, which lets the server accept while it waits), sends one packet and
// prints what their networking events carry, through the real runner: a framed TCP server, and a
// framed WebSocket server reached by a wss:// client through a TLS relay the test runs. Frames run
// on a clock that moves only when the runner sleeps; each frame yields a millisecond so the
// WebSocket client's thread gets its turn, and the run is bounded by a frame count.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "data_file_image.h"
#include "net/websocket/test_certificate.h"
#include "net/websocket/tls_relay.h"
#include "shell/startup/bounded_game_frames.h"
#include "shell/startup/game_code_text.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A port on 127.0.0.1 that nothing holds, for the game's server.
int FreePort()
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// The create event opens the server and connects the client; the networking event prints each
// event's type and, for data, the text the packet carried, then ends the game.
// A connect port of 0 keeps the URL's own.
datafile::Game NetworkGame(int serverType, int port, const std::string& target, int clientType, int connectPort)
{
    const std::string create =
        PushInt(4) + PushInt(port) + PushInt(serverType) + CallInto("network_create_server", 3, "server") +
        PushInt(clientType) + CallInto("network_create_socket", 1, "client") +
        PushInt(connectPort) + PushText(target) + PushSelf("client") + CallInto("network_connect", 3, "connected") +
        PushSelf("connected") + ShowValue("net connect {0}") +
        PushInt(1) + PushInt(1) + PushInt(16) + CallInto("buffer_create", 3, "b") +
        PushText("hello") + PushInt(11) + PushSelf("b") + "call.i buffer_write 3\npopz.v\n" +
        PushInt(6) + PushSelf("b") + PushSelf("client") + CallInto("network_send_packet", 3, "sent") +
        PushSelf("sent") + ShowValue("net sent {0}");
    const std::string networking =
        AsyncLoaded("type") + "pop.v.v self.t\n" + PushSelf("t") + ShowValue("net event {0}") +
        PushSelf("t") + "push.i 3\nset.i.v eq\nbf done\n" +
        PushInt(11) + AsyncLoaded("buffer") + "call.i buffer_read 2\n" + ShowValue("net data {0}") +
        "call.i game_end 0\npopz.v\n"
        "done:\n";
    datafile::Game game = datafile::MinimalGame();
    const uint32_t createCode = datafile::AddAssembledCode(game, "create_event", create);
    const uint32_t networkingCode = datafile::AddAssembledCode(game, "async_networking_event", networking);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = createCode});
    game.objects[0]->events.push_back({.type = 7, .subtype = 68, .codeIndex = networkingCode});
    return game;
}

class NetworkGameTest : public RunnerChildTest {
protected:
    NetworkGameTest() : RunnerChildTest("ZOROVE_NETWORK_GAME_TEST_FOLDER") {}

    void RunGame(const datafile::Game& game)
    {
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
        RunnerPhases phases = StartupPhases;
        phases.runFrame = BoundedGameFrame;
        EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "");
    }

    // The lines, in this order, in what the game printed.
    void ExpectPrinted(std::initializer_list<const char*> lines) const
    {
        const std::string output = Read("output.txt") + Read("debug.txt");
        size_t at = 0;
        for (const char* line : lines) {
            size_t found = output.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "in order in:\n" << output;
            if (found != std::string::npos) at = found;
        }
    }
};

}  // namespace

TEST_F(NetworkGameTest, AGameConnectsToItsOwnFramedServerAndPrintsWhatItsEventsCarry)
{
    const int port = FreePort();
    RunGame(NetworkGame(0, port, "127.0.0.1", 0, port));
    ExpectPrinted({"net connect 0\n", "net sent 18\n", "net event 1\n", "net event 3\n", "net data hello\n"});
}

TEST_F(NetworkGameTest, AGameReachesItsOwnWebSocketServerWithAWssClientThroughATlsRelay)
{
    const int port = FreePort();
    const std::string pem = (folder / "relay.pem").string();
    TestCertificate certificate("localhost", "DNS:localhost,IP:127.0.0.1", pem);
    TlsRelay relay(certificate.ServerContext(), uint16_t(port));
    const char* trusted = std::getenv("SSL_CERT_FILE");
    const std::string saved = trusted != nullptr ? trusted : "";
    setenv("SSL_CERT_FILE", pem.c_str(), 1);
    RunGame(NetworkGame(6, port, "wss://127.0.0.1:" + std::to_string(relay.Port()) + "/", 7, 0));
    if (trusted != nullptr) setenv("SSL_CERT_FILE", saved.c_str(), 1);
    else unsetenv("SSL_CERT_FILE");
    ExpectPrinted({"net connect 0\n", "net sent 6\n", "net event 1\n", "net event 3\n", "net data hello\n"});
}
