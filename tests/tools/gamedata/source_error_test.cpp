// A broken asset source is refused with the file and line of its fault.
#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// A small game whose sources are sound; each case breaks one file.
const std::map<std::string, std::string> SoundSources = {
    {"header.txt", "format 17\nwindow 688 387\ndisplay \"Flusion Lab\"\n"},
    {"objects.txt",
     "object 0 obj_reset\n  event Create\nobject 29 obj_tripp\n  persistent\n"
     "object 37 obj_box_collider_allow_projectiles\n  event Collision obj_box_collider_allow_projectiles\n"},
    {"rooms/rm_lab.room",
     "room 4 rm_lab\nsize 1408 768\nlayer instances instances 0\ninstance obj_tripp 10 10 id=100001\n"},
    {"rooms/order.txt", "rm_lab\n"},
};

struct BrokenSource {
    std::string file;
    std::string text;
    std::string fault;  // the expected message after "<folder>/"
};

void PrintTo(const BrokenSource& source, std::ostream* out)
{
    *out << source.file << " giving \"" << source.fault << "\"";
}

class SourceErrors : public testing::TestWithParam<BrokenSource> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zorove_gamedata_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directory(folder / "rooms");
        for (const auto& [file, text] : SoundSources) std::ofstream(folder / file) << text;
    }

    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

}  // namespace

TEST_F(SourceErrors, TheSoundSourcesAreRead)
{
    const gamedata::GameSources sources = gamedata::ReadGameSources(folder);
    ASSERT_EQ(sources.objects.size(), 38u);
    EXPECT_TRUE(sources.objects[29]->object.persistent);
    EXPECT_EQ(sources.objects[37]->object.events[0].subtype, 37);
    EXPECT_EQ(sources.header.roomOrder, std::vector<uint32_t>{4});
    EXPECT_EQ(sources.header.displayName, "Flusion Lab");
}

TEST_P(SourceErrors, ABrokenSourceNamesItsFileAndLine)
{
    std::ofstream(folder / GetParam().file) << GetParam().text;
    try {
        gamedata::ReadGameSources(folder);
        FAIL() << "accepted: " << GetParam().text;
    } catch (const gamedata::SourceError& error) {
        EXPECT_EQ(std::string(error.what()), (folder / GetParam().fault).string());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceErrors,
    testing::Values(
        BrokenSource{"objects.txt", "object 0 obj_reset\n  event Step_1\n",
                     "objects.txt:2: function vsl_Object_obj_reset_Step_1 is not in the code list"},
        BrokenSource{"objects.txt", "object 0 obj_reset\n\nobject 0 obj_tripp\n",
                     "objects.txt:3: object index 0 is taken"},
        BrokenSource{"objects.txt", "object 0 obj_reset\nobject 1 obj_reset\n",
                     "objects.txt:2: a second object is named obj_reset"},
        BrokenSource{"objects.txt", "object 0 obj_reset\n  event Collision obj_nothing\n",
                     "objects.txt:2: no object is named obj_nothing"},
        BrokenSource{"objects.txt", "object 0 obj_reset\n  event Jump\n", "objects.txt:2: unknown event \"Jump\""},
        BrokenSource{"objects.txt", "  depth 3\n", "objects.txt:1: \"depth\" outside an object"},
        BrokenSource{"objects.txt", "object x obj_reset\n", "objects.txt:1: \"x\" is not a whole number"},
        BrokenSource{"header.txt", "window 688\n", "header.txt:1: \"window\" takes 2 values, not 1"},
        BrokenSource{"header.txt", "display \"Flusion Lab\n", "header.txt:1: unclosed quote"},
        BrokenSource{
            "rooms/rm_lab.room",
            "room 4 rm_lab\nlayer instances instances 0\ninstance obj_tripp 1 1 id=7\ninstance obj_tripp 2 2 id=7\n",
            "rooms/rm_lab.room:4: instance id 7 is taken"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\ninstance obj_tripp 1 1 id=7\n",
                     "rooms/rm_lab.room:2: the instance is not on an instances layer"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\nlayer i instances 0\ninstance obj_robot 1 1 id=7\n",
                     "rooms/rm_lab.room:3: no object is named obj_robot"},
        BrokenSource{"rooms/rm_lab.room",
                     "room 4 rm_lab\nlayer i instances 0\ninstance obj_tripp 1 1 id=7 speed=fast\n",
                     "rooms/rm_lab.room:3: \"fast\" is not a number"},
        BrokenSource{"rooms/rm_lab.room", "room 4 rm_lab\ncode vsl_Room_rm_lab_Step\n",
                     "rooms/rm_lab.room:2: function vsl_Room_rm_lab_Step is not in the code list"},
        BrokenSource{"rooms/order.txt", "rm_lab\nrm_attic\n", "rooms/order.txt:2: no room is named rm_attic"}));
