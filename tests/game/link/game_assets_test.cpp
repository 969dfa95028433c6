// The real data file's assets as the runner loads them: the 39 objects and 7 rooms, sprites up to
// index 87, the 21 sounds below 32 with the four music tracks kept compressed, font 0 and shader 0.
#include "game/game_run.h"

#include "audio/engine/sound_asset.h"
#include "draw/text/font_table.h"
#include "gfx/state/shaders.h"
#include "rooms/rooms/room.h"
#include "script/instances/object_table.h"
#include "sprites/table/sprite_table.h"

#include <string>

// Runs the real game once, and the probe writes what the loaded asset tables hold as name=value
// lines, which the expectations then look up by name. The probe returns false on its first call,
// so the run ends there and the tables are seen as loading left them. Totals are checked beside
// single slots, because a table can have the right size and still hold an entry at the wrong
// index.
TEST_F(GameRun, TheRunnerLoadsTheGamesAssets)
{
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        int32_t sounds = 0;
        // Slots may be empty, so the non-null ones are counted apart: 21 of the 32 hold a sound.
        for (int id = 0; id < Audio_SoundCount(); ++id) sounds += Audio_GetSound(id) != nullptr;
        lines << "sound slots=" << Audio_SoundCount() << "\nsounds=" << sounds << "\nmusic=";
        for (int id = 0; id < Audio_SoundCount(); ++id) {
            if (Audio_GetSound(id) && Audio_GetSound(id)->PlaysThroughOgg()) lines << id << " ";
        }
        lines << "\nobjects=" << Run_PlaceholderObjectIndex << "\nrooms=" << Room_Count() << "\nshader 0=" << Shader_GetName(0);
        // The flags print side by side as digits, so "10" below means index 92 is valid and 93 is
        // not.
        lines << "\nheart sprites=" << Sprite_IndexValid(30) << Sprite_IndexValid(8) << Sprite_IndexValid(87) << Sprite_IndexValid(13)
              << "\nlast sprite=" << Sprite_IndexValid(92) << Sprite_IndexValid(93) << "\nfonts=" << Font_Count() << "\nfont 0=" << Font_GetName(0) << "\n";
        return false;
    });
    EXPECT_EQ(values.at("objects"), "39") << "the runner's own object follows the data file's";
    EXPECT_EQ(values.at("rooms"), "7");
    EXPECT_EQ(values.at("shader 0"), "sh_hit_flash");
    EXPECT_EQ(values.at("sound slots"), "32");
    EXPECT_EQ(values.at("sounds"), "21");
    EXPECT_EQ(values.at("music"), "5 11 14 15 ");
    EXPECT_EQ(values.at("heart sprites"), "1111");
    EXPECT_EQ(values.at("last sprite"), "10") << "92 is the last sprite";
    EXPECT_EQ(values.at("fonts"), "1");
    EXPECT_EQ(values.at("font 0"), "fnt_dialog");
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
}
