/*
 * Checks that the data file writer refuses games it could not store faithfully, and that the
 * exception says what is wrong. A table holds pairs of one small damage and a fragment of the
 * message it must cause. For each row the parameterised test builds a fresh game with RichGame,
 * applies the damage and calls WriteDataFile, which has to throw std::invalid_argument with that
 * fragment in its text. Two plain tests at the end ask the same exception type of the PNG, texture
 * page and WAV helpers, without a game.
 */
#include "tools/datafile/rich_game.h"

#include "datafile/png.h"
#include "datafile/wav.h"
#include "datafile/writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace datafile;

namespace {

// One row of the table. The name becomes part of a GoogleTest test name, so it has to be unique
// and made of letters and digits, without spaces.
struct RejectionCase {
    const char* name;
    // Edits the game in place. It indexes straight into rooms, objects or sounds, so what it
    // touches must exist in the game RichGame builds.
    std::function<void(Game&)> change;
    const char* message;  // a part of the message
};

// Many fragments quote numbers that come from RichGame, such as the 3 entries of AUDO or instance
// id 100002, so a change to that game can call for new fragments here. The last row passes the
// length 3 to std::string because a plain literal would end at the NUL and hold just "a".
const RejectionCase rejectionCases[] = {
    {"SequenceListBeforeRoomVersionThree", [](Game& game) { game.rooms[0]->sequences = {0}; }, "room \"rm_min\": a sequence list needs room version 3"},
    {"LayersInALegacyRoom", [](Game& game) { game.rooms[0]->version = 1; }, "layers need room version 2"},
    {"EmptyLayerOfATypeWithContent", [](Game& game) { game.rooms[0]->layers[0].content = LayerEmpty{4}; }, "layer type 4 has content"},
    {"TilemapCellsNotMatchingItsSize",
        [](Game& game) { game.rooms[0]->layers[0].content = LayerTilemap{.tileset = 0, .width = 2, .height = 2, .cells = {1}}; },
        "a tilemap of 2 x 2 cells holds 1 tile words"},
    {"LanguageMissingATranslation", [](Game& game) { game.languages->languages[1].texts.pop_back(); }, "language \"Deutsch\" has 1 texts for 2 entry ids"},
    {"CodeEntryOfAMissingBlock", [](Game& game) { game.code.entries[2].block = 5; }, "code entry \"second\" names bytecode block 5 of 2"},
    {"OccurrenceOfAMissingBlock", [](Game& game) { game.functions[0].occurrences[0].block = 2; }, "names bytecode block 2, which CODE does not hold"},
    {"OccurrencePastItsBlock", [](Game& game) { game.variables->list[0].occurrences[1].offset = 24; }, "lies past the end of bytecode block 0"},
    {"OlderEntriesSharingABlock",
        [](Game& game) {
            // The format version is lowered together with the change, since the expected message
            // is about older-format entries.
            game.header.formatVersion = 14;
            game.code.entries = {{"a", 0}, {"b", 0}};
        },
        "older-format code entries cannot share bytecode block 0"},
    {"OlderVariablesTooFewToBeRead",
        [](Game& game) {
            // These two entries name different blocks, 0 and 1, so the rule against sharing a
            // block is kept and the writer gets as far as the length of VARI.
            game.header.formatVersion = 14;
            game.code.entries = {{"a", 0}, {"b", 1}};
        },
        "older-format VARI chunk of 2 variables is shorter than the 32 bytes"},
    {"NegativeEventType", [](Game& game) { game.objects[0]->events = {{-1, 0, 0}}; }, "event type -1 is negative"},
    {"RoomOrderNamingNoRoom", [](Game& game) { game.header.roomOrder = {0, 2}; },
        "GEN8: field room order entry 1 at 0x98: names room 2, but the file has no room there (2 room slots)"},
    {"InstanceOfAnEmptyObjectSlot", [](Game& game) { game.objects.push_back(std::nullopt); game.rooms[1]->instances[0].object = 2; },
        "ROOM, room 1, instance 0: field object"},
    {"InstanceIdAboveTheLastInstanceId", [](Game& game) { game.header.lastInstanceId = 100001; },
        "100002 is above the header's last instance id 100001"},
    {"TwoInstancesWithOneId", [](Game& game) { game.rooms[1]->instances[0].id = 100001; }, "100001 is the id of another instance too"},
    {"EffectParameterSplitByAnother",
        [](Game& game) {
            game.rooms[0]->layers[0].effectType = "tint";
            // The name "a" comes back after "b", so its values do not stand next to each other: a,
            // b, a.
            game.rooms[0]->layers[0].effectProperties = {{0, "a", "1"}, {0, "b", "2"}, {0, "a", "3"}};
        },
        "field name at 0x"},
    {"EffectParameterMixingTexturesAndNumbers",
        [](Game& game) {
            game.rooms[0]->layers[0].effectType = "tint";
            // Both values belong to the parameter "a", but the first is of type 0, a number, and
            // the second of type 2, a texture.
            game.rooms[0]->layers[0].effectProperties = {{0, "a", "1"}, {2, "a", "noise"}};
        },
        "mixes textures with numbers or colours in one parameter"},
    {"EffectPropertyOfAnUnknownType",
        [](Game& game) {
            game.rooms[0]->layers[0].effectType = "tint";
            // 3 is the first value past the known types 0 to 2.
            game.rooms[0]->layers[0].effectProperties = {{3, "a", "1"}};
        },
        "3 is not 0 (number), 1 (colour) or 2 (texture)"},
    {"MoreThanEightBackgrounds", [](Game& game) { game.rooms[1]->backgrounds.resize(9); }, "9 is more than the room's 8 slots"},
    {"LibraryNameWithAPath", [](Game& game) { game.extensions[1]->files[0].fileName = "../tools.so"; },
        "\"../tools.so\" is not a plain file name"},
    {"ExtensionFunctionIdTooLarge", [](Game& game) { game.extensions[1]->files[0].functions[0].id = 70000; }, "70000 is not below 65536"},
    {"ParentCycle", [](Game& game) { game.objects[0]->parent = 1; }, "closes a cycle of parents through object"},
    {"SoundOfAMissingAudioGroup", [](Game& game) { game.sounds[0]->group = 2; }, "SOND, sound 0: field audio group at 0x"},
    {"SoundOfAMissingAudioEntry", [](Game& game) { game.sounds[0]->audioEntry = 3; }, "3 is outside the 3 entries of AUDO"},
    {"SoundOfANegativeAudioEntry", [](Game& game) { game.sounds[0]->audioEntry = -2; }, "-2 is outside the 3 entries of AUDO"},
    {"TextWithANul", [](Game& game) { game.features[0] = std::string("a\0b", 3); }, "holds a NUL before its length of 3"},
};

// The instances made from this fixture are registered under "Table/WriterRejection", so the plain
// tests below can use the bare suite name.
class WriterRejection : public testing::TestWithParam<RejectionCase> {};

}  // namespace

TEST_P(WriterRejection, ThrowsWithAClearMessage)
{
    const RejectionCase& c = GetParam();
    Game game = RichGame();
    c.change(game);
    // A try block is used instead of EXPECT_THROW because the text of the exception is checked as
    // well as its type. An exception of another type is not caught here and GoogleTest reports it
    // as a failure.
    try {
        WriteDataFile(game);
        FAIL() << "written";
    } catch (const std::invalid_argument& error) {
        // The fragment may stand anywhere in the message; on a mismatch the whole message is
        // printed.
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WriterRejection, testing::ValuesIn(rejectionCases), [](const auto& info) { return std::string(info.param.name); });

TEST(WriterRejection, PixelsOfTheWrongSizeAreNotEncoded)
{
    // Asks for an image of 2 x 2 but hands over the pixels of a 2 x 1 one.
    EXPECT_THROW(EncodePng(2, 2, Pixels(2, 1)), std::invalid_argument);
    EXPECT_THROW(TexturePageFromPixels(0, 0, {}), std::invalid_argument);
}

TEST(WriterRejection, SamplesThatMakeNoWavImageAreNotEncoded)
{
    // Three samples cannot be shared out evenly between two channels, while for one channel they
    // are a fine count, so the last check below fails on its rate of 0 alone.
    const int16_t samples[] = {1, 2, 3};
    EXPECT_THROW(EncodeWav(2, 44100, samples), std::invalid_argument);
    EXPECT_THROW(EncodeWav(0, 44100, {}), std::invalid_argument);
    EXPECT_THROW(EncodeWav(1, 0, samples), std::invalid_argument);
}
