/*
 * Composes pictures of the game's art on the CPU and writes them as PNG files. Sprites, tiles,
 * outlines and labels go through Blend, which clips at the picture's edges, so the drawing
 * functions need no bounds checks of their own. RoomPicture paints from back to front and puts its
 * marks on top, while SpriteSheet measures its entries first and then draws them. WritePreview
 * ties these together and rebuilds the art's texture pages from the same images and entries that
 * the game uses.
 */
#include "gamedata/preview.h"

#include "datafile/png.h"
#include "gamedata/game_assembly.h"
#include "gamedata/text_frame.h"

#include <algorithm>
#include <fstream>

namespace gamedata {

namespace {

constexpr Colour ColliderColour{255, 64, 64, 255};
constexpr Colour ViewColour{255, 220, 64, 255};
constexpr Colour SheetBackground{32, 40, 56, 255};
constexpr Colour LabelColour{255, 255, 255, 255};
constexpr int32_t SheetScale = 2;
constexpr int32_t SheetGap = 8;
constexpr int32_t LabelWidth = 480, LabelHeight = 18;
constexpr const char* LabelFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void Blend(Image& picture, int32_t x, int32_t y, const uint8_t* pixel)
{
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height || pixel[3] == 0) return;
    uint8_t* to = picture.Pixel(x, y);
    // Integer alpha blending that takes the pixel beneath as opaque: a channel of 0 at alpha 128
    // over 100 gives 100 * 127 / 255 = 49. The result is opaque whatever was there before.
    for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((pixel[c] * pixel[3] + to[c] * (255 - pixel[3])) / 255);
    to[3] = 255;
}

// The lines lie inside the box: left 10 and width 16 cover columns 10 to 25.
void Outline(Image& picture, int32_t left, int32_t top, int32_t width, int32_t height, const Colour& colour)
{
    for (int32_t x = left; x < left + width; ++x) {
        Blend(picture, x, top, colour.data());
        Blend(picture, x, top + height - 1, colour.data());
    }
    for (int32_t y = top; y < top + height; ++y) {
        Blend(picture, left, y, colour.data());
        Blend(picture, left + width - 1, y, colour.data());
    }
}

void DrawTilemap(Image& picture, const TilesetSource& tileset, const datafile::LayerTilemap& tilemap)
{
    for (int32_t cell = 0; cell < static_cast<int32_t>(tilemap.cells.size()); ++cell) {
        const Image& tile = tileset.tiles[tilemap.cells[cell]];
        // Cells are stored row by row: in a tilemap 20 cells wide, cell 43 is column 3 of row 2.
        const int32_t left = (cell % tilemap.width) * TileSize;
        const int32_t top = (cell / tilemap.width) * TileSize;
        for (int32_t y = 0; y < TileSize; ++y) {
            for (int32_t x = 0; x < TileSize; ++x) Blend(picture, left + x, top + y, tile.Pixel(x, y));
        }
    }
}

// Frame 0 of the sprite at (x, y), scaled, placed by the origin.
void DrawSprite(Image& picture, const GameSources& sources, int32_t sprite, int32_t x0, int32_t y0, float xscale, float yscale)
{
    const Image& frame = sources.spriteFrames[sprite][0];
    const SpriteSource& source = *sources.sprites[sprite];
    const int32_t width = static_cast<int32_t>(frame.width * xscale);
    const int32_t height = static_cast<int32_t>(frame.height * yscale);
    // The origin is scaled along with the frame, so that it stays on (x0, y0) at any size.
    const int32_t left = x0 - static_cast<int32_t>(source.originX * xscale);
    const int32_t top = y0 - static_cast<int32_t>(source.originY * yscale);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Nearest-pixel scaling: a frame 16 wide at scale 2 covers 32 columns, and column 31
            // reads 31 * 16 / 32 = 15. A sprite scaled down to no width or height never gets to
            // these divisions.
            Blend(picture, left + x, top + y, frame.Pixel(x * frame.width / width, y * frame.height / height));
        }
    }
}

// The instance's default sprite, scaled as the instance is.
void DrawInstance(Image& picture, const GameSources& sources, const datafile::RoomInstance& instance)
{
    const int32_t sprite = sources.objects[instance.object]->object.sprite;
    // A negative sprite index means that the object has no sprite.
    if (sprite < 0 || !sources.objects[instance.object]->object.visible) return;
    DrawSprite(picture, sources, sprite, instance.x, instance.y, instance.xscale, instance.yscale);
}

// The label's rows of symbols: 'W' where the text covers a pixel.
std::vector<std::string> SpriteLabel(const SpriteSource& sprite, size_t index)
{
    const TextFrame text{.text = std::to_string(index) + " " + sprite.name, .fontFile = LabelFont, .points = 9, .colour = 'W'};
    return TextFrameRows(sprite.line, text, LabelWidth, LabelHeight);
}

int32_t FramesWidth(const std::vector<Image>& frames)
{
    int32_t width = 0;
    // Counts a gap after each frame, the last one too: two frames 16 wide take 2 * (32 + 8) = 80.
    for (const Image& frame : frames) width += frame.width * SheetScale + SheetGap;
    return width;
}

int32_t FramesHeight(const std::vector<Image>& frames)
{
    int32_t height = 0;
    for (const Image& frame : frames) height = std::max(height, frame.height * SheetScale);
    return height;
}

// Draws the sprite's label and frames from `top`, answering the height they take.
int32_t DrawSheetEntry(Image& sheet, const SpriteSource& sprite, size_t index, const std::vector<Image>& frames, int32_t top)
{
    const std::vector<std::string> label = SpriteLabel(sprite, index);
    for (int32_t y = 0; y < LabelHeight; ++y) {
        for (int32_t x = 0; x < LabelWidth; ++x) {
            // The label's other symbols are left out, so the sheet's background shows between the
            // letters.
            if (label[y][x] == 'W') Blend(sheet, SheetGap + x, top + y, LabelColour.data());
        }
    }
    int32_t left = SheetGap;
    for (const Image& frame : frames) {
        for (int32_t y = 0; y < frame.height * SheetScale; ++y) {
            for (int32_t x = 0; x < frame.width * SheetScale; ++x) {
                // Dividing by the scale repeats each source pixel in both directions.
                Blend(sheet, left + x, top + LabelHeight + y, frame.Pixel(x / SheetScale, y / SheetScale));
            }
        }
        left += frame.width * SheetScale + SheetGap;
    }
    // SpriteSheet adds up the same sum to size the sheet, so a change here has to be made there
    // too, or the last entries would be clipped.
    return LabelHeight + FramesHeight(frames) + SheetGap;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

Image RoomPicture(const GameSources& sources, size_t index)
{
    const datafile::Room& room = sources.rooms[index]->room;
    Image picture(room.width, room.height);
    // Pointers are sorted so that the room keeps its own layer order. A greater depth lies further
    // back and is painted first, and layers of equal depth stay in the room's order.
    std::vector<const datafile::Layer*> layers;
    for (const datafile::Layer& layer : room.layers) layers.push_back(&layer);
    std::stable_sort(layers.begin(), layers.end(), [](const auto* a, const auto* b) { return a->depth > b->depth; });
    for (const datafile::Layer* layer : layers) {
        if (const auto* tilemap = std::get_if<datafile::LayerTilemap>(&layer->content)) {
            DrawTilemap(picture, *sources.tilesets[tilemap->tileset], *tilemap);
        }
        const auto* assets = std::get_if<datafile::LayerAssets>(&layer->content);
        // An instances layer draws nothing in this loop. Instances come after all the layers,
        // whatever their layer's depth.
        if (!assets || !assets->sprites) continue;
        for (const datafile::LayerSprite& s : *assets->sprites) DrawSprite(picture, sources, s.sprite, s.x, s.y, s.xscale, s.yscale);
    }
    for (const datafile::RoomInstance& instance : room.instances) DrawInstance(picture, sources, instance);
    // A second pass, so that no later instance's sprite can cover an outline.
    for (const datafile::RoomInstance& instance : room.instances) {
        if (!IsCollider(sources, instance.object)) continue;
        // A collider measures 16 pixels per unit of scale, so xscale 3 gives a box 48 wide.
        Outline(picture, instance.x, instance.y, static_cast<int32_t>(16 * instance.xscale),
                static_cast<int32_t>(16 * instance.yscale), ColliderColour);
    }
    for (const datafile::RoomView& view : room.views) {
        Outline(picture, view.viewX, view.viewY, view.viewWidth, view.viewHeight, ViewColour);
    }
    return picture;
}

Image SpriteSheet(const GameSources& sources)
{
    // The sheet is never narrower than a label with a gap on either side.
    int32_t width = LabelWidth + 2 * SheetGap, height = SheetGap;
    for (size_t i = 0; i < sources.sprites.size(); ++i) {
        if (!sources.sprites[i]) continue;
        // FramesWidth already holds the gap on the right, so one more is added for the left.
        width = std::max(width, FramesWidth(sources.spriteFrames[i]) + SheetGap);
        height += LabelHeight + FramesHeight(sources.spriteFrames[i]) + SheetGap;
    }
    Image sheet(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) std::copy(SheetBackground.begin(), SheetBackground.end(), sheet.Pixel(x, y));
    }
    int32_t top = SheetGap;
    for (size_t i = 0; i < sources.sprites.size(); ++i) {
        if (sources.sprites[i]) top += DrawSheetEntry(sheet, *sources.sprites[i], i, sources.spriteFrames[i], top);
    }
    return sheet;
}

namespace {

// The art's pages as the runner sees them: each image where its texture-page entry puts it. The
// other pages (the fonts') are PNG data already.
std::vector<std::vector<uint8_t>> PagePictures(const GameSources& sources, const datafile::Game& game)
{
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<Image> pages;
    for (const datafile::TexturePage& page : game.texturePages) {
        // Starts from the page's stored bytes, which remain the answer for pages that get no art
        // below.
        pictures.push_back(page.data);
        pages.emplace_back(page.width, page.height);
    }
    const PageArt art = ArtForPages(sources);
    std::vector<bool> composed(pages.size());
    for (size_t entry = 0; entry < art.images.size(); ++entry) {
        // Entry and image are matched by position alone, so the art's entries must be the first in
        // the game and in the order ArtForPages gives.
        const datafile::TexturePageEntry& at = game.texturePageEntries[entry];
        const Image& image = art.images[entry];
        for (int32_t y = 0; y < image.height; ++y) {
            std::copy_n(image.Pixel(0, y), image.width * 4, pages[at.page].Pixel(at.sourceX, at.sourceY + y));
        }
        composed[at.page] = true;
    }
    for (size_t page = 0; page < pages.size(); ++page) {
        if (composed[page]) pictures[page] = datafile::EncodePng(pages[page].width, pages[page].height, pages[page].rgba);
    }
    return pictures;
}

}  // namespace

void WritePreview(const GameSources& sources, const datafile::Game& game, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::vector<std::vector<uint8_t>> pages = PagePictures(sources, game);
    // The number in the file name is the page's index in the game.
    for (size_t page = 0; page < pages.size(); ++page) {
        WriteFile(folder / ("page_" + std::to_string(page) + ".png"), pages[page]);
    }
    const Image sheet = SpriteSheet(sources);
    WriteFile(folder / "sprites.png", datafile::EncodePng(sheet.width, sheet.height, sheet.rgba));
    for (size_t index = 0; index < sources.rooms.size(); ++index) {
        // Indices may have gaps, and an empty slot has no picture.
        if (!sources.rooms[index]) continue;
        const Image picture = RoomPicture(sources, index);
        WriteFile(folder / (sources.rooms[index]->room.name + ".png"),
                  datafile::EncodePng(picture.width, picture.height, picture.rgba));
    }
}

}  // namespace gamedata
