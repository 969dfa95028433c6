// The high-score table's file in the save area: its layout, a round trip, and damaged files.
#include "shell/input/high_score.h"

#include "io/sandbox/sandbox_folders_fixture.h"

#include <fstream>
#include <iterator>

namespace {

class HighScoreFile : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        // As a start-up does: the load of an empty save area also forgets a change an earlier
        // test left unsaved.
        HighScore_Init();
        HighScore_Load();
    }

    std::string FileBytes() const
    {
        // A missing file gives an empty string, so callers check the size before they cut pieces
        // out.
        std::ifstream in(saveArea / "hiscore.dat", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static std::vector<std::pair<std::string, int32_t>> Table()
    {
        std::vector<std::pair<std::string, int32_t>> table;
        // Places count from 1, with the best score first.
        for (int32_t place = 1; place <= HighScorePlaces; ++place)
            table.emplace_back(HighScore_GetName(place), HighScore_GetScore(place));
        return table;
    }
};

TEST_F(HighScoreFile, EqualToTheTenthChangesNothingAndAboveTheBestLeads)
{
    // Every place starts with a score of 0, so a 0 only equals the tenth and does not get in.
    HighScore_Add("zero", 0);
    EXPECT_EQ(HighScore_GetName(1), "<nobody>");
    HighScore_Save();
    EXPECT_FALSE(std::filesystem::exists(saveArea / "hiscore.dat")) << "an unchanged table is not written";
    HighScore_Add("best", 50);
    HighScore_Add("next", 40);
    EXPECT_EQ(HighScore_GetName(1), "best");
    EXPECT_EQ(HighScore_GetName(2), "next");
    EXPECT_EQ(HighScore_GetScore(3), 0);
}

TEST_F(HighScoreFile, ANameIsPaddedToFourBytesAndTheTableLoadsBack)
{
    HighScore_Add("Alice", 70);
    HighScore_Add("Bo", 30);
    const auto saved = Table();
    HighScore_Save();
    const std::string bytes = FileBytes();
    // Mark, file length, name length, padded name and score take 4 + 4 + 4 + 8 + 4 = 24 bytes for
    // the first entry.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 4), "HISC");
    // The stated length counts the whole file, header included, with its low byte first.
    EXPECT_EQ(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8, int(bytes.size()));
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x05\0\0\0", 4));
    // Five letters are filled up to eight bytes with 0xF0, while the length before them stays 5.
    EXPECT_EQ(bytes.substr(12, 8), std::string("Alice\xF0\xF0\xF0", 8));
    EXPECT_EQ(bytes.substr(20, 4), std::string("\x46\0\0\0", 4));
    // Resets the table first, so that equality below can only come from the file.
    HighScore_Init();
    HighScore_Load();
    EXPECT_EQ(Table(), saved);
}

TEST_F(HighScoreFile, AFileCutInsideAnEntryStopsTheReadingThere)
{
    HighScore_Add("Alice", 70);
    HighScore_Add("Bo", 30);
    HighScore_Save();
    std::string bytes = FileBytes();
    // Cut inside the second entry's name and state the cut length, so only the entries bound it.
    bytes.resize(8 + 4 + 8 + 4 + 4 + 1);
    // The cut leaves 29 bytes: the header of 8, the first entry of 16, then the second name's
    // length and one byte of its four. 29 fits into the low byte, so the next one is zeroed.
    bytes[4] = char(bytes.size());
    bytes[5] = 0;
    WriteFile(saveArea / "hiscore.dat", bytes);
    HighScore_Init();
    HighScore_Load();
    EXPECT_EQ(HighScore_GetName(1), "Alice");
    EXPECT_EQ(HighScore_GetScore(1), 70);
    // Places that were not read end up empty, not as "<nobody>".
    EXPECT_EQ(HighScore_GetName(2), "");
    EXPECT_EQ(HighScore_GetName(10), "");
}

TEST_F(HighScoreFile, AWrongMarkOrAFileShorterThanItsLengthIsIgnored)
{
    HighScore_Add("Alice", 70);
    HighScore_Save();
    std::string bytes = FileBytes();
    // The second variant drops the last byte but keeps the old length field, so the file is one
    // byte shorter than it claims.
    for (const std::string& damaged : {std::string("HISX") + bytes.substr(4), bytes.substr(0, bytes.size() - 1)}) {
        WriteFile(saveArea / "hiscore.dat", damaged);
        HighScore_Init();
        HighScore_Load();
        EXPECT_EQ(HighScore_GetName(1), "<nobody>");
    }
}

}  // namespace
