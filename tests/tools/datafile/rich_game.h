// A game that uses every chunk the builder writes, for the layout and shared-record tests.
#pragma once

#include "datafile/game.h"
#include "datafile/png.h"
#include "datafile/wav.h"

#include <cstdint>
#include <vector>

// Bytecode words: an instruction with a 4-byte operand (type 5), and one without.
inline void PushInstruction(std::vector<uint8_t>& block, uint32_t word)
{
    // Lowest byte first: 0x0A000000 is stored as 00 00 00 0A.
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

inline std::vector<uint8_t> Bytecode(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> block;
    for (uint32_t word : words) PushInstruction(block, word);
    return block;
}

// Comes to 0x40050000. The word after it is its operand, not an instruction, so the next
// instruction starts 8 bytes on.
constexpr uint32_t withOperand = (1u << 30) | (5u << 16);
constexpr uint32_t plain = 0x0A000000;
constexpr uint32_t variableOperand = 0xA0000000;  // kind bits above the chain's delta bits

inline std::vector<uint8_t> Pixels(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgba;
    // Each channel wraps to a byte, so pixel 3 is 120, 252, 22, 255. The last channel is 255
    // throughout, which makes the image opaque.
    for (uint32_t i = 0; i < width * height; ++i) {
        for (uint8_t channel : {uint8_t(i * 40), uint8_t(255 - i), uint8_t(i * 7 + 1), uint8_t(255)}) rgba.push_back(channel);
    }
    return rgba;
}

inline datafile::Game RichGame()
{
    using namespace datafile;
    // The minimal game already holds object 0 and room 0. What is appended below therefore gets
    // index 1, and the tests rely on these numbers.
    Game game = MinimalGame();
    game.options = Options{.flags = OptionAudioOn | OptionShowCursor, .constants = {{"@@SleepMargin", "2"}, {"VersionMajor", "3"}}};
    game.languages = Languages{.entryIds = {"hello", "bye"}, .languages = {{"English", "GB", {"Hello", "Bye"}}, {"Deutsch", "DE", {"Hallo", "Tschüss"}}}};
    // Empty slots, here and in the scripts, audio entries and sounds, keep their place in the
    // list: the package below is extension 1.
    game.extensions.push_back(std::nullopt);
    game.extensions.push_back(ExtensionPackage{
        .sourceTag = "tag",
        .name = "Tools",
        .files = {{.fileName = "tools.so", .initFunction = "tools_init",
            .functions = {{.name = "tools_add", .id = 3, .externalName = "add", .argumentTypes = {2, 2}}}}},
        .options = {{.name = "enabled", .valueBase64 = "VHJ1ZQ==", .type = 0}},
    });
    game.scripts = {Script{"vsl_Script_first", 0}, std::nullopt, Script{"vsl_Script_third", 0x80000001}};
    game.globalInitCodes = {4, 5};
    game.gameEndCodes = {6};
    game.features = {"layers", "sequences"};
    // Block 0 is 28 bytes long, with instructions at +0, +8, +12 and +20 and operands at +4, +16
    // and +24. Block 1 is 12 bytes long, with its one operand at +4.
    game.code.blocks = {
        Bytecode({withOperand, variableOperand, plain, withOperand, variableOperand, withOperand, variableOperand}),
        Bytecode({withOperand, 0, plain}),
    };
    // The first two entries share block 0. The second starts at +12, which has to be an
    // instruction boundary.
    game.code.entries = {{"first", 0, 0}, {"first_tail", 0, 12}, {"second", 1, 0, 2, 1}};
    // Variable occurrences name the instruction, and the chain runs through the operand behind it:
    // "speed" uses the words at +4 and +16, "hp" the one at +24. No word serves two variables.
    game.variables = Variables{.globalCount = 1, .instanceCount = 2, .maxLocals = 1,
        .list = {{"speed", -1, 100000, {{0, 0}, {0, 12}}}, {"hp", -1, 100001, {{0, 20}}}}};
    // Unlike a variable's, this occurrence names the operand word itself, at +4 of block 1.
    game.functions = {{"vsl_Script_first", {{1, 4}}}};
    // Event type 3 gets two events so that one event list has a second slot, which a test can
    // point at the first.
    game.objects.push_back(Object{.name = "obj_child", .parent = 0, .events = {{0, 0, 7}, {3, 2, 9}, {3, 5, 11}}});
    Room second{.name = "rm_second", .caption = "Second", .version = 1};
    second.backgrounds.push_back(RoomBackground{.visible = true, .background = 0});
    second.views.push_back(RoomView{.enabled = true});
    // Places the object added above, so the second room depends on object 1 staying in the list.
    second.instances.push_back(RoomInstance{.object = 1, .id = 100002, .creationCode = 8});
    second.tiles.push_back(RoomTile{.width = 16, .height = 16});
    game.rooms.push_back(second);
    game.header.roomOrder = {0, 1};
    // Equals the highest instance id in use, that of the second room's instance. Raise it along
    // with any instance added.
    game.header.lastInstanceId = 100002;
    // One entry for each of the two pages below. A page index of 2 would be the first one out of
    // range.
    game.texturePageEntries = {{.sourceWidth = 2, .sourceHeight = 2, .page = 0}, {.sourceX = 1, .page = 1}};
    game.texturePages = {TexturePageFromPixels(2, 2, Pixels(2, 2)), TexturePage{.width = 256, .height = 128, .groupPage = 3}};
    const int16_t samples[] = {0, 1000, -1000, 0};
    game.audioGroups = {"audiogroup_default", "music"};
    game.audioEntries = {AudioEntry{EncodeWav(1, 22050, samples)}, std::nullopt, AudioEntry{EncodeWav(2, 44100, samples), true}};
    game.sounds = {Sound{.name = "snd_click", .audioEntry = 0}, std::nullopt,
                   Sound{.name = "snd_theme", .kind = 100, .fileName = "theme.ogg", .volume = 0.5f, .group = 1}};
    game.effectDescriptions = {{"_filter_wave", R"({"name": "_filter_wave", "type": "filter", "parameters": []})"}};
    return game;
}
