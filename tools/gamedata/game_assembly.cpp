/*
 * Builds the game description from the parsed sources. An absent object, room, tileset, sprite,
 * font or sound still adds an empty entry, so that the ones after it keep their index.
 * AssembleGame runs the steps in turn, and the art step depends on an order shared by two places:
 * ArtForPages lists the images, and AddTilesets and AddSprites then count through the page entries
 * in that same order.
 */
#include "gamedata/game_assembly.h"

#include "gamedata/code_list.h"
#include "gamedata/page_packer.h"

#include "datafile/sprite_masks.h"
#include "datafile/wav.h"

#include <algorithm>
#include <array>

namespace gamedata {

namespace {

bool StartsWith(const std::string& text, std::string_view prefix)
{
    // The compared range stops at the end of the text, so a name shorter than the prefix is just
    // unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A name's place in the code list is its code index, and that index is what scripts and global
// init codes record. Names with neither prefix add nothing.
void AddScripts(datafile::Game& game)
{
    const std::vector<std::string>& names = CodeNames();
    for (uint32_t index = 0; index < names.size(); ++index) {
        if (StartsWith(names[index], "vsl_Script_")) game.scripts.push_back(datafile::Script{names[index], index});
        if (StartsWith(names[index], "vsl_GlobalScript_")) game.globalInitCodes.push_back(index);
    }
}

void AddRooms(const GameSources& sources, datafile::Game& game)
{
    int32_t layerId = 0;
    for (const std::optional<RoomSource>& source : sources.rooms) {
        if (!source) {
            game.rooms.emplace_back();
            continue;
        }
        datafile::Room room = source->room;
        // Layer ids run on from room to room, so no two layers share one: after a first room with
        // 3 layers the next begins at 4.
        for (datafile::Layer& layer : room.layers) layer.id = ++layerId;
        for (const datafile::RoomInstance& instance : room.instances) {
            // Only ever raised, so a higher value given by the sources stands.
            game.header.lastInstanceId = std::max(game.header.lastInstanceId, static_cast<uint32_t>(instance.id));
        }
        game.rooms.push_back(std::move(room));
    }
}

// Each tileset becomes a background whose image lies on the texture pages, from entry `entry` on.
void AddTilesets(const GameSources& sources, uint32_t& entry, datafile::Game& game)
{
    for (const std::optional<TilesetSource>& tileset : sources.tilesets) {
        if (!tileset) {
            game.backgrounds.emplace_back();
            continue;
        }
        const int32_t tileCount = static_cast<int32_t>(tileset->tiles.size());
        datafile::Background background{.name = tileset->name, .transparent = true, .texturePageEntry = entry++};
        background.tilesetVersion = 2;
        background.tileWidth = background.tileHeight = TileSize;
        background.horizontalSeparator = background.verticalSeparator = TileBorder;
        background.tileColumns = tileset->columns;
        background.frameCount = 1;
        background.tileCount = tileCount;
        // With one frame per tile, the list is simply each tile's own number, 0 to tileCount - 1.
        for (int32_t tile = 0; tile < tileCount; ++tile) background.frames.push_back(tile);
        game.backgrounds.push_back(std::move(background));
    }
}

void SetCollision(const SpriteSource& source, const std::vector<Image>& frames, datafile::Sprite& sprite)
{
    const std::array<int32_t, 4> box = CollisionBox(source, frames);
    // Precise collision shares mode 0 with the remaining settings and is told apart by
    // collisionKind below.
    sprite.bboxMode = source.collision == SpriteCollision::Full ? 1 : source.collision == SpriteCollision::Manual ? 2 : 0;
    sprite.bboxLeft = box[0];
    sprite.bboxTop = box[1];
    sprite.bboxRight = box[2];
    sprite.bboxBottom = box[3];
    sprite.collisionKind = source.collision == SpriteCollision::Precise ? 1 : 0;
    // Masks are made for each frame whatever the collision setting.
    for (const Image& frame : frames) {
        sprite.masks.push_back(datafile::SpriteMaskFromPixels(frame.width, frame.height, frame.rgba));
    }
}

// Each sprite's frames lie on the texture pages, from entry `entry` on.
void AddSprites(const GameSources& sources, uint32_t& entry, datafile::Game& game)
{
    const std::vector<std::vector<Image>>& frames = sources.spriteFrames;
    for (size_t i = 0; i < sources.sprites.size(); ++i) {
        if (!sources.sprites[i]) {
            // An absent sprite takes no entries, so its list in spriteFrames has to be empty;
            // ArtForPages would otherwise lay out images that are not counted here, and later
            // sprites would show the wrong ones.
            game.sprites.emplace_back();
            continue;
        }
        const SpriteSource& source = *sources.sprites[i];
        // The first frame gives the size, so a sprite that is present needs at least one frame, at
        // the same position in spriteFrames as in sprites.
        datafile::Sprite sprite{.name = source.name, .width = frames[i][0].width, .height = frames[i][0].height};
        sprite.originX = source.originX;
        sprite.originY = source.originY;
        sprite.headerVersion = 3;
        sprite.playbackSpeed = source.framesPerSecond;
        sprite.playbackSpeedType = 0;
        if (source.nineSlice) {
            const auto& [left, top, right, bottom] = *source.nineSlice;
            sprite.nineSlice = datafile::NineSlice{.left = left, .top = top, .right = right, .bottom = bottom, .enabled = true};
        }
        SetCollision(source, frames[i], sprite);
        for (size_t f = 0; f < frames[i].size(); ++f) sprite.frames.push_back(entry++);
        game.sprites.push_back(std::move(sprite));
    }
}

// The art on its texture pages, then the tilesets and sprites that take its entries in turn.
void AddArt(const GameSources& sources, datafile::Game& game)
{
    const PageArt art = ArtForPages(sources);
    std::vector<const Image*> images;
    // These pointers reach into art, which has to stay alive and unchanged until the pages are
    // made.
    for (const Image& image : art.images) images.push_back(&image);
    // Read before the pages are added, so it is the number of the first new entry. The steps below
    // count on one entry per image: starting from 0, two tilesets take 0 and 1, and a sprite of
    // three frames takes 2 to 4.
    uint32_t entry = static_cast<uint32_t>(game.texturePageEntries.size());
    AddTexturePages(images, art.sets, game);
    AddTilesets(sources, entry, game);
    AddSprites(sources, entry, game);
}

// Each font lies on a texture page of its own, rasterised from its font file.
void AddFonts(const GameSources& sources, datafile::Game& game)
{
    for (const std::optional<datafile::FontRequest>& request : sources.fonts) {
        if (request) datafile::AddRasterisedFont(game, datafile::RasteriseFont(*request));
        else game.fonts.emplace_back();
    }
}

// Each sound effect is synthesized into a WAV image of its own in AUDO, each music track into Ogg
// Vorbis data kept compressed; the noise of each takes the sound's index as its seed.
void AddSounds(const GameSources& sources, const MusicEncoder& encodeMusic, datafile::Game& game)
{
    // Effects and music share one range of indices. Where both lists fill an index the effect wins
    // and the track is not rendered.
    const size_t count = std::max(sources.sounds.size(), sources.music.size());
    for (size_t index = 0; index < count; ++index) {
        // Index 0 gives seed 1, so no sound is seeded with 0.
        const uint32_t seed = static_cast<uint32_t>(index) + 1;
        // Taken before the push, so it names the audio entry added just after. Empty sounds add no
        // audio: an effect at 0, a gap at 1 and a track at 2 use entries 0 and 1.
        const auto entry = static_cast<int32_t>(game.audioEntries.size());
        if (index < sources.sounds.size() && sources.sounds[index]) {
            const SoundRecipe& recipe = *sources.sounds[index];
            game.sounds.push_back(datafile::Sound{.name = recipe.name, .kind = 101, .audioEntry = entry});
            game.audioEntries.push_back(datafile::AudioEntry{datafile::EncodeWav(1, SampleRate, SynthesizeSound(recipe, seed))});
        } else if (index < sources.music.size() && sources.music[index]) {
            const MusicTrack& track = *sources.music[index];
            game.sounds.push_back(datafile::Sound{.name = track.name, .kind = 102, .audioEntry = entry});
            game.audioEntries.push_back(datafile::AudioEntry{encodeMusic(RenderTrack(track, seed))});
        } else {
            game.sounds.emplace_back();
        }
    }
}

}  // namespace

// Tileset images come first, then the frames sprite by sprite, and a change of this order needs
// the same change in AddArt. The two lists grow in step, which gives each image its set: 1 for
// frames of a sprite named in stills, 0 for the rest.
PageArt ArtForPages(const GameSources& sources)
{
    PageArt art;
    for (const std::optional<TilesetSource>& tileset : sources.tilesets) {
        if (tileset) art.images.push_back(TilesetImage(*tileset)), art.sets.push_back(0);
    }
    for (size_t sprite = 0; sprite < sources.spriteFrames.size(); ++sprite) {
        const bool still = std::ranges::find(sources.stills, static_cast<int32_t>(sprite)) != sources.stills.end();
        for (const Image& frame : sources.spriteFrames[sprite]) art.images.push_back(frame), art.sets.push_back(still ? 1 : 0);
    }
    return art;
}

datafile::Game AssembleGame(const GameSources& sources, const MusicEncoder& encodeMusic)
{
    datafile::Game game;
    // Has to come before AddRooms, which raises lastInstanceId in this copy; assigned later, it
    // would undo that.
    game.header = sources.header;
    game.options = sources.options;
    AddScripts(game);
    for (const std::optional<ObjectSource>& source : sources.objects) {
        game.objects.push_back(source ? std::optional(source->object) : std::nullopt);
    }
    AddArt(sources, game);
    AddFonts(sources, game);
    AddSounds(sources, encodeMusic, game);
    AddRooms(sources, game);
    game.shaders.assign(sources.shaders.begin(), sources.shaders.end());
    game.sequences = sources.sequences;
    return game;
}

}  // namespace gamedata
