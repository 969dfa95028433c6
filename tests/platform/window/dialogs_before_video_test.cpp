// Before the video system is up (the game file chooser asks then), the dialog program is used
// when the video driver the runner will start with shows windows: the one SDL_VIDEODRIVER names,
// or the desktop's own when none is named.
#include "platform/window/dialog_program.h"
#include "platform/window/message_box.h"

#include "temp_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// An environment variable changed for one case, then put back.
class ChangedVariable {
public:
    ChangedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ChangedVariable()
    {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DialogsBeforeVideo, TheDriverToComeDecidesAndAnsweredPathsComeBack)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "this program keeps no video system up between tests";
    const TempFolder folder{"dialogs_before_video"};
    std::ofstream(folder / "zenity") << "#!/bin/sh\necho /games/lab/data.win\n";
    std::filesystem::permissions(folder / "zenity", std::filesystem::perms::owner_all);
    const ChangedVariable path("PATH", folder.c_str());
    const ChangedVariable display("DISPLAY", ":99");
    const struct {
        const char* driver;
        bool shows;
    } cases[] = {{"x11", true}, {nullptr, true}, {"offscreen", false}, {"dummy", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver != nullptr ? c.driver : "none named");
        const ChangedVariable driver("SDL_VIDEODRIVER", c.driver);
        EXPECT_EQ(PlatformVideo_ShowsWindows(), c.shows);
        EXPECT_EQ(ZenityDialogs().CanShow(), c.shows);
    }
    DialogRequest request;
    request.kind = DialogKind::OpenFile;
    std::unique_ptr<DialogRun> run = ZenityDialogs().Start(request);
    ASSERT_NE(run, nullptr);
    const DialogAnswer answer = DialogRun_Wait(*run, nullptr);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.text, "/games/lab/data.win");
}

}  // namespace
