// The game as its asset sources under game/assets/ describe it, before it becomes a data file:
// header.txt, palette.txt, tilesets/*.tiles, sprites/*.spr, stills/*.still, objects.txt, rooms/*.room,
// rooms/order.txt, the shaders/*.vsh and *.fsh pairs, sounds.txt, music/*.trk, fonts.txt and
// sequences/*.seq.
// Every reader fails with a SourceError naming the file and line of the fault.
#pragma once

#include "datafile/font_rasteriser.h"
#include "datafile/game.h"
#include "gamedata/music_source.h"
#include "gamedata/palette_source.h"
#include "gamedata/sound_source.h"
#include "gamedata/sprite_source.h"
#include "gamedata/tileset_source.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

struct ObjectSource {
    datafile::Object object;
    std::vector<std::string> eventFunctions;  // the function of each of object.events
};

struct RoomSource {
    datafile::Room room;
    bool gameplay = false;  // a room the player walks in, not a cutscene still
};

struct GameSources {
    datafile::Header header;
    datafile::Options options;
    Palette palette;
    std::vector<std::optional<TilesetSource>> tilesets;  // by tileset (background) index
    std::vector<std::optional<SpriteSource>> sprites;    // by sprite index
    std::vector<std::vector<Image>> spriteFrames;        // by sprite index, derivations followed
    std::vector<int32_t> stills;                         // the sprite indices of the painted stills
    std::vector<std::optional<ObjectSource>> objects;    // by object index
    std::vector<std::optional<RoomSource>> rooms;        // by room index
    std::vector<datafile::Shader> shaders;               // by shader index
    std::vector<std::optional<SoundRecipe>> sounds;      // by sound index
    std::vector<std::optional<MusicTrack>> music;        // by sound index, the slots sounds leaves free
    std::vector<std::optional<datafile::FontRequest>> fonts;  // by font index
    std::vector<std::optional<datafile::Sequence>> sequences;  // by sequence index
};

// Reads every source below `assets`.
GameSources ReadGameSources(const std::filesystem::path& assets);

// The index of the object with this name, if there is one.
std::optional<int32_t> FindObject(const GameSources& sources, const std::string& name);

// The index of the sprite with this name, if there is one.
std::optional<int32_t> FindSprite(const GameSources& sources, const std::string& name);

// Whether instances of the object block the player as walls do: box colliders, low colliders and
// their children.
bool IsCollider(const GameSources& sources, int32_t object);

}  // namespace gamedata
