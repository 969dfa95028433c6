/*
 * Reads the asset folder into one GameSources and answers lookups over the result. ReadGameSources
 * runs the readers one after another on the same value, and several are handed what earlier ones
 * left there, so their order matters: the palette precedes tilesets and sprites, sprites precede
 * objects, and sounds precede music. The lookups scan slots by index and pass over the empty ones,
 * since unclaimed indices may lie between used ones.
 */
#include "gamedata/game_sources.h"

#include "gamedata/font_source.h"
#include "gamedata/header_source.h"
#include "gamedata/object_source.h"
#include "gamedata/room_source.h"
#include "gamedata/sequence_source.h"
#include "gamedata/shader_source.h"
#include "gamedata/still_source.h"
#include "gamedata/tileset_source.h"

#include <algorithm>

namespace gamedata {

namespace {

// The sources of one kind in name order, so identical sources give identical files.
std::vector<std::filesystem::path> SourceFiles(const std::filesystem::path& folder, const std::string& extension)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The extension must match with its dot and case, and subfolders are not entered; a folder
        // that does not exist makes the iterator throw.
        if (entry.path().extension() == extension) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The lines of a source that describes one asset and so cannot be empty.
std::vector<SourceLine> ReadAssetSource(const std::filesystem::path& path)
{
    std::vector<SourceLine> lines = ReadSource(path);
    // ReadMusicSource takes the first line unchecked, so an empty file has to stop here, while its
    // path is still known.
    if (lines.empty()) throw SourceError(path.string() + ": is empty");
    return lines;
}

}  // namespace

GameSources ReadGameSources(const std::filesystem::path& assets)
{
    GameSources sources;
    ReadHeaderSource(ReadSource(assets / "header.txt"), sources);
    sources.palette = ReadPalette(ReadSource(assets / "palette.txt"));
    for (const std::filesystem::path& file : SourceFiles(assets / "tilesets", ".tiles")) {
        ReadTilesetSource(ReadAssetSource(file), sources.palette, sources.tilesets);
    }
    for (const std::filesystem::path& file : SourceFiles(assets / "sprites", ".spr")) {
        ReadSpriteSource(ReadAssetSource(file), sources.palette, sources.sprites);
    }
    // Waits for the whole loop, so a sprite derived from another finds it whatever the order of
    // the file names.
    sources.spriteFrames = SpriteFrameImages(sources.sprites, sources.palette);
    for (const std::filesystem::path& file : SourceFiles(assets / "stills", ".still")) {
        ReadStillSource(ReadAssetSource(file), sources);
    }
    ReadObjectSource(ReadSource(assets / "objects.txt"), sources);
    for (const std::filesystem::path& file : SourceFiles(assets / "rooms", ".room")) {
        ReadRoomSource(ReadAssetSource(file), sources);
    }
    ReadRoomOrder(ReadSource(assets / "rooms" / "order.txt"), sources);
    ReadSoundSource(ReadSource(assets / "sounds.txt"), sources.sounds);
    for (const std::filesystem::path& file : SourceFiles(assets / "music", ".trk")) {
        ReadMusicSource(ReadAssetSource(file), sources.sounds, sources.music);
    }
    ReadFontSource(ReadSource(assets / "fonts.txt"), sources.fonts);
    for (const std::filesystem::path& file : SourceFiles(assets / "shaders", ".vsh")) {
        // A shader's index is its place in name order, so a new file that sorts earlier shifts the
        // index of those after it.
        sources.shaders.push_back(ReadShaderSource(file));
    }
    for (const std::filesystem::path& file : SourceFiles(assets / "sequences", ".seq")) {
        ReadSequenceSource(ReadAssetSource(file), sources);
    }
    return sources;
}

std::optional<int32_t> FindObject(const GameSources& sources, const std::string& name)
{
    for (size_t i = 0; i < sources.objects.size(); ++i) {
        if (sources.objects[i] && sources.objects[i]->object.name == name) return static_cast<int32_t>(i);
    }
    return std::nullopt;
}

std::optional<int32_t> FindSprite(const GameSources& sources, const std::string& name)
{
    for (size_t i = 0; i < sources.sprites.size(); ++i) {
        if (sources.sprites[i] && sources.sprites[i]->name == name) return static_cast<int32_t>(i);
    }
    return std::nullopt;
}

bool IsCollider(const GameSources& sources, int32_t object)
{
    // The walk starts at the object itself and ends at a negative parent; it relies on
    // ReadObjectSource having refused parent loops. A negative index gives false.
    for (int32_t at = object; at >= 0; at = sources.objects[at]->object.parent) {
        const std::string& name = sources.objects[at]->object.name;
        if (name == "obj_box_collider" || name == "obj_collider_low") return true;
    }
    return false;
}

}  // namespace gamedata
