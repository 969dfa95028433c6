// A game of our builder whose create event reads a server's URL from its command line and calls
// http_get, and whose "other" event 62 prints what the request's map carries, then ends the game;
// run through the real runner against a server on 127.0.0.1 that the test runs. Frames run on a
// clock that moves only when the runner sleeps, each yielding a millisecond so the request's
// thread gets its turn, and the run is bounded by a frame count.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "data_file_image.h"
#include "platform/http/local_http_server.h"
#include "shell/startup/bounded_game_frames.h"
#include "shell/startup/game_code_text.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// parameter_string's index of the URL: the test's runner passes "zorove -debugoutput <file>
// -output <file>", then come "-game <file>" and the URL.
constexpr int kUrlParameter = 7;

datafile::Game HttpGame()
{
    const std::string create =
        PushInt(kUrlParameter) + "call.i parameter_string 1\ncall.i http_get 1\npop.v.v self.request\n"
        "push.v self.request\n" + ShowValue("http request {0}");
    const std::string httpEvent =
        AsyncLoaded("id") + "push.v self.request\nset.v.v eq\nbf done\n" +
        AsyncLoaded("status") + "pop.v.v self.s\npush.v self.s\n" + ShowValue("http status {0}") +
        // Progress maps (status 1) come before the final one.
        "push.v self.s\npush.i 1\nset.i.v eq\nbt done\n" +
        AsyncLoaded("http_status") + ShowValue("http code {0}") +
        AsyncLoaded("result") + ShowValue("http result {0}") +
        "call.i game_end 0\npopz.v\n"
        "done:\n";
    datafile::Game game = datafile::MinimalGame();
    const uint32_t createCode = datafile::AddAssembledCode(game, "create_event", create);
    const uint32_t httpCode = datafile::AddAssembledCode(game, "async_http_event", httpEvent);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = createCode});
    game.objects[0]->events.push_back({.type = 7, .subtype = 62, .codeIndex = httpCode});
    return game;
}

class HttpGameTest : public RunnerChildTest {
protected:
    HttpGameTest() : RunnerChildTest("ZOROVE_HTTP_GAME_TEST_FOLDER") {}
};

}  // namespace

// The server runs in the child too: the death test runs the test body again there, and the
// runner's request goes to the server of its own process.
TEST_F(HttpGameTest, AGameGetsAPageAndItsHttpEventPrintsTheResult)
{
    const LocalServer server(std::map<std::string, std::string>{
        {"/page", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\nhello, game!"},
    });
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(HttpGame()));
    RunnerPhases phases = StartupPhases;
    phases.runFrame = BoundedGameFrame;
    EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string(), server.Url("/page")}, phases),
                testing::ExitedWithCode(0), "");
    const std::string output = Read("output.txt") + Read("debug.txt");
    size_t at = 0;
    for (const char* line : {"http request ", "http status 0\n", "http code 200\n", "http result hello, game!\n"}) {
        const size_t found = output.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "in order in:\n" << output;
        if (found != std::string::npos) at = found;
    }
}
