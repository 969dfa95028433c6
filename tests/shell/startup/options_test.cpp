/*
 * Loads built game images and checks what their options chunk, an options.ini file and their
 * language table leave in process-wide state such as Options, Startup, SleepMargin, Orientation
 * and Languages. A test sets the earlier state it depends on, runs Load or LoadNamed, then
 * compares those globals. Because they outlast a load, tests that load in a loop call
 * ResetProcessState before each case. The sleep margin has several sources: a constant in the
 * chunk beats the command line, which in turn beats options.ini.
 */
#include "gfx/device/debug_overlay.h"
#include "shell/datafile/loader_test_support.h"

#include "gfx/device/game_window.h"

#include "shell/startup/languages.h"


namespace {

Game GameWithOptions(datafile::Options options)
{
    Game game = MinimalGame();
    game.options = std::move(options);
    return game;
}

}  // namespace

// Sets one flag per pass and checks all six settings each time, so a flag wired to the wrong
// setting fails twice: its own stays false and another turns true.
TEST_F(LoaderTest, OptionFlagsFeedTheirSettings)
{
    struct Case {
        uint64_t flag;
        // A pointer to member lets one row name both the flag to write and the field to read back.
        bool RunnerOptions::*setting;
    } cases[] = {
        {OptionAudioOn, &RunnerOptions::audioOn},
        {OptionShowCursor, &RunnerOptions::showCursor},
        {OptionAllowFullscreenSwitching, &RunnerOptions::allowFullscreenSwitching},
        {OptionFreezeOnFocusLoss, &RunnerOptions::freezeOnFocusLoss},
        {OptionPixelRoundedBoxes, &RunnerOptions::pixelRoundedBoxes},
        {OptionNoFileSandbox, &RunnerOptions::noFileSandbox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        ResetProcessState();
        // The scale of 75 and the colour 0x123456 differ from the defaults of 100 and 0xFFFFFF, so
        // finding them afterwards proves they came from the chunk.
        ASSERT_TRUE(Load(GameWithOptions(datafile::Options{.flags = c.flag, .scale = 75, .windowColour = 0x123456})).Succeeded());
        // The addresses match only for the row whose flag was set, which needs both loops to go by
        // reference. With OptionAudioOn, showCursor must be false although it is true without a
        // chunk: a chunk that is present replaces the defaults.
        for (const Case& other : cases) EXPECT_EQ(Options.*other.setting, &other == &c) << other.flag;
        EXPECT_EQ(Options.scale, 75);
        EXPECT_EQ(GR_Window_GetColour(), 0x123456u);
        EXPECT_EQ(Options.colourDepth, 0u);
    }
}

TEST_F(LoaderTest, WithoutAnOptionsChunkTheDefaultsHold)
{
    Startup.showErrorMessageBoxes = false;  // as "-noerrors" leaves it
    ASSERT_TRUE(Load(MinimalGame()).Succeeded());
    EXPECT_FALSE(Options.audioOn);
    EXPECT_TRUE(Options.showCursor);
    EXPECT_TRUE(Options.allowFullscreenSwitching);
    EXPECT_EQ(Options.scale, 100);
    EXPECT_EQ(Options.colourDepth, 255u);
    EXPECT_EQ(GR_Window_GetColour(), 0xFFFFFFu);
    EXPECT_TRUE(Startup.showErrorMessageBoxes);
}

// The counterpart of the defaults test: the same false value, which an ordinary load turns back to
// true, has to survive when headless is set.
TEST_F(LoaderTest, HeadlessRunsKeepErrorMessageBoxesOff)
{
    Startup.headless = true;
    Startup.showErrorMessageBoxes = false;
    ASSERT_TRUE(Load(MinimalGame()).Succeeded());
    EXPECT_FALSE(Startup.showErrorMessageBoxes);
}

// Five constants go in and three stay, in their old order, so "Greeting" moves from index 4 to
// index 2. The version numbers are both converted into fields and kept in the list, while the two
// "@@" names are taken out.
TEST_F(LoaderTest, ConstantsAreKeptExceptTheTwoTheLoaderConsumes)
{
    Startup.sleepMarginFromCommandLine = true;
    SleepMargin.store(7);
    datafile::Options options{.constants = {{"@@SleepMargin", "2"},
                                  {"VersionMajor", "3"},
                                  {"@@DrawColour", "0x00FF00"},
                                  {"VersionMinor", "14"},
                                  {"Greeting", "hello"}}};
    ASSERT_TRUE(Load(GameWithOptions(options)).Succeeded());
    // The chunk is read last, so its sleep margin wins over the command line's.
    EXPECT_EQ(SleepMargin.load(), 2);
    EXPECT_EQ(Options.drawColour, 0x00FF00u);
    EXPECT_EQ(Options.versionMajor, 3);
    EXPECT_EQ(Options.versionMinor, 14);
    // An ASSERT, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(Options.constants.size(), 3u);
    EXPECT_EQ(Options.constants[0].name, "VersionMajor");
    EXPECT_EQ(Options.constants[2].name, "Greeting");
    EXPECT_EQ(Options.constants[2].value, "hello");
}

TEST_F(LoaderTest, DrawColourIsReadInCNotationAndTheSleepMarginBounded)
{
    // The colours cover decimal, hexadecimal and octal: "0x10" gives 16 and "010" gives 8. The
    // margin is held between 0 and 3000, so "-5" becomes 0 and "99999" becomes 3000. Text that is
    // no number gives 0 for both.
    struct Case {
        const char* drawColour;
        uint32_t expectedColour;
        const char* sleepMargin;
        int expectedMargin;
    } cases[] = {{"255", 255, "-5", 0}, {"0x10", 16, "99999", 3000}, {"010", 8, "4", 4}, {"junk", 0, "junk", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawColour);
        ResetProcessState();
        datafile::Options options{.constants = {{"@@DrawColour", c.drawColour}, {"@@SleepMargin", c.sleepMargin}}};
        ASSERT_TRUE(Load(GameWithOptions(options)).Succeeded());
        EXPECT_EQ(Options.drawColour, c.expectedColour);
        EXPECT_EQ(SleepMargin.load(), c.expectedMargin);
        // Nothing is left over, even when the value was "junk": the two names are consumed whether
        // or not they parse.
        EXPECT_TRUE(Options.constants.empty());
    }
}

// The builder writes only the newer layout; the older one is laid over a chunk of the same size.
TEST_F(LoaderTest, OlderOptionsLayoutIsRead)
{
    // The ten constants only add bulk. The older layout written below reaches offset 140 plus four
    // bytes, so the chunk must hold at least 144.
    datafile::Options filler;
    for (int i = 0; i < 10; ++i) filler.constants.push_back({"c" + std::to_string(i), "v"});
    Image image = WriteDataFile(GameWithOptions(filler));
    const ChunkLocation optn = ChunkOf(image, "OPTN");
    ASSERT_GE(optn.length, 144u);
    // Clears what the builder wrote, so no byte of the newer layout can be taken for an older
    // field. The chunk keeps its length, and the rest of the image stays where it was.
    std::fill(image.begin() + optn.data, image.begin() + optn.data + optn.length, 0);
    const uint32_t data = optn.data;
    PutU32(image, data + 8, 1);           // audio on
    // Zero already after the fill, but written out because it is a tested value: the cursor is
    // shown by default, so false must come from here.
    PutU32(image, data + 16, 0);          // show cursor off
    PutU32(image, data + 20, 50);         // scale
    PutU32(image, data + 32, 0xABCDEF);   // window colour
    PutU32(image, data + 60, 0);          // no fullscreen switching
    PutU32(image, data + 88, 1);          // freeze on focus loss
    PutU32(image, data + 128, 1);         // abort on any error
    PutU32(image, data + 140, 0);         // no constants
    ASSERT_TRUE(Load(image).Succeeded());
    EXPECT_TRUE(Options.audioOn);
    EXPECT_FALSE(Options.showCursor);
    EXPECT_EQ(Options.scale, 50);
    EXPECT_EQ(GR_Window_GetColour(), 0xABCDEFu);
    EXPECT_FALSE(Options.allowFullscreenSwitching);
    EXPECT_TRUE(Options.freezeOnFocusLoss);
    EXPECT_TRUE(Options.constants.empty());
}

TEST_F(LoaderTest, OptionsIniBesideTheDataFileIsApplied)
{
    // The lines end in "\r\n", so "True" matches only if the carriage return is not kept as part
    // of the value.
    WriteFile("options.ini",
              "[Windows]\r\nSleepMargin=-5\r\n"
              "[DEFAULT]\r\nOrientLandscape=True\r\nOrientLandscapeFlipped=False\r\nOrientPortrait=true\r\n"
              "OrientPortraitFlipped=12\r\nDebug=1\r\nTrace=1\r\n"
              "[ext]\r\nPreGraphicsInitFile=a.so|b.so\r\nPreGraphicsInitArg=go\r\n");
    // Neither the value in the file nor the expected one, so the 0 below shows that -5 was read
    // and raised to the lower bound.
    SleepMargin.store(7);
    LoadResult result = Load(WriteDataFile(MinimalGame()));
    ASSERT_TRUE(result.Succeeded());
    EXPECT_NE(result.output.find("INIFile " + PathOf("options.ini") + " Exists, loading....\n"), std::string::npos);
    // The extension files cannot be loaded, yet the load as a whole succeeds and only reports
    // them.
    EXPECT_NE(result.output.find("Failed to initialized extension, tried files: a.so|b.so.\n"), std::string::npos);
    EXPECT_EQ(SleepMargin.load(), 0);
    EXPECT_EQ(Orientation.landscape, 1);
    EXPECT_EQ(Orientation.landscapeFlipped, 0);
    // Neither exactly "True" nor a number other than 0.
    EXPECT_EQ(Orientation.portrait, 0);
    EXPECT_EQ(Orientation.portraitFlipped, 1);
    EXPECT_EQ(DebugOverlay_Flags, 2u);
    EXPECT_TRUE(Startup.scriptCallTrace);
}

// Trace is present and overwrites the true set here, while OrientPortrait is missing and its 1
// stays. SleepMargin is present too, but the command line's 7 holds against the file's 40.
TEST_F(LoaderTest, OptionsIniLeavesTheCommandLinesSleepMarginAndMissingKeysAlone)
{
    WriteFile("options.ini", "[Windows]\nSleepMargin=40\n[DEFAULT]\nTrace=0\n");
    Startup.sleepMarginFromCommandLine = true;
    Startup.scriptCallTrace = true;
    SleepMargin.store(7);
    Orientation.portrait = 1;
    ASSERT_TRUE(Load(WriteDataFile(MinimalGame())).Succeeded());
    EXPECT_EQ(SleepMargin.load(), 7);
    EXPECT_FALSE(Startup.scriptCallTrace);
    EXPECT_EQ(Orientation.portrait, 1);
    EXPECT_EQ(DebugOverlay_Flags, 0u);
}

TEST_F(LoaderTest, OptionsIniIsHonouredOnlyInTheProgramFolder)
{
    const std::filesystem::path elsewhere = folder / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // load looks for it.
    std::ofstream(elsewhere / "options.ini") << "[Windows]\nSleepMargin=40\n[x]\nPreGraphicsInitFile=evil.so\n";
    std::ofstream(elsewhere / "data.win", std::ios::binary)
        << std::string(reinterpret_cast<const char*>(WriteDataFile(MinimalGame()).data()), 620);
    Startup.gameDataFilePath = (elsewhere / "data.win").string();
    LoadResult result = LoadNamed();
    ASSERT_TRUE(result.Succeeded()) << result.output;
    // Not even the check for the file is reported, so the ini beside the data file is passed over,
    // not read and then dropped.
    EXPECT_EQ(result.output.find("Checking if INIFile"), std::string::npos);
    EXPECT_EQ(result.output.find("evil.so"), std::string::npos);
    // The margin that holds when no source sets one, as opposed to the 40 in the file.
    EXPECT_EQ(SleepMargin.load(), 10);
}

TEST_F(LoaderTest, DataFilePathWithoutASeparatorReadsNoOptionsFile)
{
    WriteFile("options.ini", "[Windows]\nSleepMargin=40\n");
    WriteFile("data.win", WriteDataFile(MinimalGame()));
    const std::filesystem::path previous = std::filesystem::current_path();
    // The bare name "data.win" resolves against the current folder, which also holds an
    // options.ini; only the missing separator keeps that file from being read.
    std::filesystem::current_path(folder);
    Startup.gameDataFilePath = "data.win";
    LoadResult result = LoadNamed();
    // Restored before the assertions, because a failing ASSERT returns at once and would leave
    // later tests in this folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    EXPECT_NE(result.output.find("KWN Game launching. Game file: data.win\n"), std::string::npos);
    EXPECT_EQ(result.output.find("Checking if INIFile"), std::string::npos);
    EXPECT_EQ(SleepMargin.load(), 10);
}

TEST_F(LoaderTest, LanguagesAreKeptInPlace)
{
    Game game = MinimalGame();
    // Each language lists its texts in the order of entryIds, so index 1 is "bye" in the ids and
    // "Tschüss" in the German texts.
    game.languages = datafile::Languages{.entryIds = {"hello", "bye"},
                               .languages = {{"English", "GB", {"Hello", "Bye"}}, {"Deutsch", "DE", {"Hallo", "Tschüss"}}}};
    ASSERT_TRUE(Load(game).Succeeded());
    // The first language is the current one after a load; a game without usable languages gives -1
    // instead.
    EXPECT_EQ(Languages.current, 0);
    ASSERT_EQ(Languages.entryIds.size(), 2u);
    EXPECT_STREQ(Languages.entryIds[1], "bye");
    ASSERT_EQ(Languages.languages.size(), 2u);
    EXPECT_STREQ(Languages.languages[1].name, "Deutsch");
    EXPECT_STREQ(Languages.languages[1].region, "DE");
    EXPECT_STREQ(Languages.languages[1].texts[1], "Tschüss");
    EXPECT_STREQ(Languages.languages[0].texts[0], "Hello");
}

TEST_F(LoaderTest, LanguagesWithoutLanguagesOrEntriesLeaveTheTablesEmpty)
{
    // Two half-filled tables: an entry id with no language, then a language with no entries. In
    // both cases the half that is present must be dropped too.
    for (datafile::Languages languages : {datafile::Languages{.entryIds = {"hello"}}, datafile::Languages{.languages = {{"English", "GB", {}}}}}) {
        ResetProcessState();
        Game game = MinimalGame();
        game.languages = languages;
        ASSERT_TRUE(Load(game).Succeeded());
        EXPECT_EQ(Languages.current, -1);
        EXPECT_TRUE(Languages.entryIds.empty());
        EXPECT_TRUE(Languages.languages.empty());
    }
}
