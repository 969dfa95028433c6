/*
 * Paints a still line by line into one image and files it among the game's sprites.
 * ReadStillSource checks the head line through StartStill, keeps size and origin itself and hands
 * the other lines to Draw, which picks the shape. The shapes all end in Paint, which clips and
 * blends single pixels. The game sources are read while drawing and written after the last line,
 * so a borrowed sprite must have its images in place beforehand.
 */
#include "gamedata/still_source.h"

#include <algorithm>
#include <cmath>

namespace gamedata {

namespace {

constexpr int32_t MaxStillSide = 1024;  // a still must fit a texture page

Colour SymbolColour(const SourceLine& line, size_t word, const Palette& palette)
{
    const std::string& symbol = line.words.at(word);
    if (symbol.size() != 1 || !palette.contains(symbol[0])) line.Fail("\"" + symbol + "\" is not a palette symbol");
    return palette.at(symbol[0]);
}

// `colour` laid over the pixel, in whole numbers so every build paints the same bytes.
void Paint(Image& image, int32_t x, int32_t y, const Colour& colour)
{
    // Leaving at alpha 0 also protects the division below: from here on `alpha` is at least 255.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || colour[3] == 0) return;
    uint8_t* pixel = image.Pixel(x, y);
    // Both weights carry an extra factor of 255, which the divisions take out again. A colour of
    // 200 with alpha 128 over an opaque 100 gives under 32385 and alpha 65025, so the channel
    // becomes 9799012 / 65025 = 150 and the pixel stays opaque.
    const int32_t over = colour[3], under = pixel[3] * (255 - over);
    const int32_t alpha = over * 255 + under;
    for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((colour[c] * over * 255 + pixel[c] * under + alpha / 2) / alpha);
    pixel[3] = static_cast<uint8_t>((alpha + 127) / 255);
}

// Cuts the rectangle to the image before looping: left -3 with width 10 paints columns 0 to 6. A
// width or height of zero or less paints nothing.
void PaintRect(Image& image, int32_t left, int32_t top, int32_t width, int32_t height, const Colour& colour)
{
    for (int32_t y = std::max(top, 0); y < std::min(top + height, image.height); ++y) {
        for (int32_t x = std::max(left, 0); x < std::min(left + width, image.width); ++x) Paint(image, x, y, colour);
    }
}

void Gradient(const SourceLine& line, const Palette& palette, Image& image)
{
    line.ExpectWords(7);
    const int32_t left = line.Int(1), top = line.Int(2), width = line.Int(3), height = line.Int(4);
    if (width < 1 || height < 1) line.Fail("a gradient is at least one pixel wide and high");
    const Colour from = SymbolColour(line, 5, palette), to = SymbolColour(line, 6, palette);
    // Height 5 gives span 4, so row 0 is exactly the top colour and row 4 exactly the bottom one;
    // from 0 to 100, row 1 is (0 + 100 + 2) / 4 = 25. The minimum of 1 keeps a single row from
    // dividing by zero.
    const int32_t span = std::max(height - 1, 1);
    for (int32_t row = 0; row < height; ++row) {
        Colour colour{};
        for (int c = 0; c < 4; ++c) colour[c] = static_cast<uint8_t>((from[c] * (span - row) + to[c] * row + span / 2) / span);
        if (height == 1) colour = from;
        PaintRect(image, left, top + row, width, 1, colour);
    }
}

void Ellipse(const SourceLine& line, const Palette& palette, Image& image)
{
    line.ExpectWords(6);
    const double cx = line.Int(1), cy = line.Int(2), rx = line.Int(3), ry = line.Int(4);
    if (rx < 1 || ry < 1) line.Fail("an ellipse has radii of at least one pixel");
    const Colour colour = SymbolColour(line, 5, palette);
    for (int32_t y = static_cast<int32_t>(cy - ry); y <= static_cast<int32_t>(cy + ry); ++y) {
        for (int32_t x = static_cast<int32_t>(cx - rx); x <= static_cast<int32_t>(cx + rx); ++x) {
            // The centre lies on a corner between pixels, so distances run from the pixel centres.
            // Centre (10, 10) with radii 1 fills the four pixels at 9 and 10, where dx and dy are
            // half a pixel either way and the sum is 0.5.
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1) Paint(image, x, y, colour);
        }
    }
}

// Even-odd rule over the pixel centres.
bool Inside(const std::vector<std::pair<double, double>>& corners, double x, double y)
{
    bool inside = false;
    // j trails i and starts at the last corner, so the closing edge is tested too.
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const auto [xi, yi] = corners[i];
        const auto [xj, yj] = corners[j];
        // The first test passes an edge whose ends lie on different sides of y, which also rules
        // out a zero yj - yi. Each crossing to the right of the point flips the answer, so an area
        // the outline encloses twice stays unpainted.
        if ((yi > y) != (yj > y) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) inside = !inside;
    }
    return inside;
}

void Polygon(const SourceLine& line, const Palette& palette, Image& image)
{
    // The key, the symbol and three corners make 8 words, and each further corner adds two.
    if (line.words.size() < 8 || line.words.size() % 2 != 0) line.Fail("a polygon is a symbol and three or more corners");
    const Colour colour = SymbolColour(line, 1, palette);
    std::vector<std::pair<double, double>> corners;
    for (size_t at = 2; at < line.words.size(); at += 2) corners.emplace_back(line.Int(at), line.Int(at + 1));
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if (Inside(corners, x + 0.5, y + 0.5)) Paint(image, x, y, colour);
        }
    }
}

void Prop(const SourceLine& line, const GameSources& sources, Image& image)
{
    if (line.words.size() < 4) line.Fail("a sprite is a sprite name, x and y");
    line.ExpectOptions(4, {"frame"});
    const std::optional<int32_t> sprite = FindSprite(sources, line.words[1]);
    if (!sprite) line.Fail("no sprite is named " + line.words[1]);
    const std::vector<Image>& frames = sources.spriteFrames[*sprite];
    const std::optional<std::string> frameWord = line.Option("frame", 4);
    const int32_t frame = frameWord ? ParseInt(line, *frameWord) : 0;
    if (frame < 0 || frame >= static_cast<int32_t>(frames.size())) {
        line.Fail(line.words[1] + " has no frame " + std::to_string(frame));
    }
    const SpriteSource& source = *sources.sprites[*sprite];
    // A sprite with origin x 16 placed at x 100 starts at column 84; Paint drops what falls
    // outside.
    const int32_t left = line.Int(2) - source.originX, top = line.Int(3) - source.originY;
    const Image& picture = frames[frame];
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.Pixel(x, y);
            Paint(image, left + x, top + y, {p[0], p[1], p[2], p[3]});
        }
    }
}

void Draw(const SourceLine& line, const GameSources& sources, Image& image)
{
    const std::string& key = line.words[0];
    if (key == "fill") {
        line.ExpectWords(2);
        PaintRect(image, 0, 0, image.width, image.height, SymbolColour(line, 1, sources.palette));
    } else if (key == "gradient") {
        Gradient(line, sources.palette, image);
    } else if (key == "rect") {
        line.ExpectWords(6);
        PaintRect(image, line.Int(1), line.Int(2), line.Int(3), line.Int(4), SymbolColour(line, 5, sources.palette));
    } else if (key == "ellipse") {
        Ellipse(line, sources.palette, image);
    } else if (key == "polygon") {
        Polygon(line, sources.palette, image);
    } else if (key == "sprite") {
        Prop(line, sources, image);
    } else {
        line.Fail("unknown still line \"" + key + "\"");
    }
}

// Claims no slot yet. An index past the end of the list counts as free, since the list grows when
// the still is stored.
SpriteSource StartStill(const SourceLine& head, const GameSources& sources)
{
    if (head.words[0] != "still" || head.words.size() != 3) head.Fail("a still starts \"still <index> <name>\"");
    const int32_t index = head.Int(1);
    if (index < 0 || index > 1000) head.Fail("sprite index " + head.words[1] + " is out of range");
    if (static_cast<size_t>(index) < sources.sprites.size() && sources.sprites[index]) {
        head.Fail("sprite index " + head.words[1] + " is taken");
    }
    SpriteSource still;
    still.line = head;
    still.name = head.words[2];
    still.collision = SpriteCollision::Box;
    return still;
}

}  // namespace

// Needs at least the head line. A picture width of 0 means no size has been read, which holds back
// drawing lines; origin may come before or after size.
void ReadStillSource(const std::vector<SourceLine>& lines, GameSources& sources)
{
    SpriteSource still = StartStill(lines.front(), sources);
    Image picture;
    for (auto line = lines.begin() + 1; line != lines.end(); ++line) {
        const std::string& key = line->words[0];
        if (key == "size") {
            line->ExpectWords(3);
            still.width = static_cast<int32_t>(ParseBounded(*line, 1, MaxStillSide));
            still.height = static_cast<int32_t>(ParseBounded(*line, 2, MaxStillSide));
            if (still.width < 1 || still.height < 1) line->Fail("a still is at least one pixel wide and high");
            picture = Image(still.width, still.height);
        } else if (key == "origin") {
            line->ExpectWords(3);
            still.originX = line->Int(1);
            still.originY = line->Int(2);
        } else if (picture.width == 0) {
            line->Fail("\"size\" comes before the drawing of " + still.name);
        } else {
            Draw(*line, sources, picture);
        }
    }
    if (picture.width == 0) still.line.Fail("the still " + still.name + " has no size");
    // Parsed before the move below, which takes still.line along with the rest.
    const size_t index = static_cast<size_t>(still.line.Int(1));
    if (sources.sprites.size() <= index) sources.sprites.resize(index + 1);
    if (sources.spriteFrames.size() <= index) sources.spriteFrames.resize(index + 1);
    sources.sprites[index] = std::move(still);
    // The painted image goes straight in here; still.frames stays empty, as a still has no symbol
    // rows.
    sources.spriteFrames[index] = {std::move(picture)};
    sources.stills.push_back(static_cast<int32_t>(index));
}

}  // namespace gamedata
