/*
 * Reads sprites drawn as rows of palette symbols and turns them into images and collision boxes.
 * ReadSpriteSource gathers one sprite at a time, settings first and then frames, and stores it in
 * its index slot once the next sprite or the end of the lines closes it. Mirrored frames and
 * derived sprites are kept as references at that stage. SpriteFrameImages resolves them
 * afterwards, so it must run once the sprites they refer to have been read; CollisionBox then
 * works on the finished images.
 */
#include "gamedata/sprite_source.h"

#include "gamedata/text_frame.h"

#include <algorithm>

namespace gamedata {

namespace {

constexpr int32_t MaxSpriteSide = 1024;  // a frame must fit a texture page

using FrameRows = std::vector<std::string>;

// Checks the latest frame for missing rows. Rows arrive one line at a time, so this can only be
// known when another frame starts or the sprite ends. A mirrored frame passes because it holds no
// rows.
void ExpectWholeFrame(const SpriteSource& sprite)
{
    if (sprite.frames.empty() || sprite.frames.back().mirrorOf) return;
    const SpriteFrameSource& frame = sprite.frames.back();
    if (static_cast<int32_t>(frame.rows.size()) != sprite.height) {
        frame.line.Fail("frame " + std::to_string(sprite.frames.size() - 1) + " of " + sprite.name + " has " +
                        std::to_string(frame.rows.size()) + " rows, not " + std::to_string(sprite.height));
    }
}

// Closes the sprite being read, if there is one, and moves it to its slot. The slot must exist
// already: ReadSpriteSource makes room when the sprite starts.
void FinishSprite(std::optional<SpriteSource>& sprite, std::vector<std::optional<SpriteSource>>& sprites)
{
    if (!sprite) return;
    ExpectWholeFrame(*sprite);
    // A sprite has either frames of its own or a derivation, not both and not neither.
    if (sprite->frames.empty() && !sprite->derivation) sprite->line.Fail(sprite->name + " has no frames");
    if (!sprite->frames.empty() && sprite->derivation) sprite->line.Fail(sprite->name + " has frames and is derived");
    const size_t index = static_cast<size_t>(sprite->line.Int(1));
    sprites[index] = std::move(sprite);
    // Moving out of an optional leaves it engaged, so it must be emptied explicitly to mean that
    // no sprite is open.
    sprite.reset();
}

SpriteSource StartSprite(const SourceLine& line, const std::vector<std::optional<SpriteSource>>& sprites)
{
    line.ExpectWords(3);
    const int32_t index = line.Int(1);
    if (index < 0 || index > 1000) line.Fail("sprite index " + line.words[1] + " is out of range");
    // This finds a duplicate even directly after its namesake, because the sprite before has been
    // stored by FinishSprite by then.
    if (static_cast<size_t>(index) < sprites.size() && sprites[index]) {
        line.Fail("sprite index " + line.words[1] + " is taken");
    }
    SpriteSource sprite;
    sprite.line = line;
    sprite.name = line.words[2];
    return sprite;
}

void ReadRow(const SourceLine& line, const Palette& palette, SpriteSource& sprite)
{
    SpriteFrameSource& frame = sprite.frames.back();
    if (frame.mirrorOf) line.Fail("a mirrored frame has no rows of its own");
    const std::string& row = line.words[0];
    if (line.words.size() != 1 || static_cast<int32_t>(row.size()) != sprite.width) {
        line.Fail("a row of " + sprite.name + " holds " + std::to_string(sprite.width) + " symbols, not \"" + row + "\"");
    }
    // Surplus rows are refused at once, at the offending line; ExpectWholeFrame catches missing
    // ones later.
    if (static_cast<int32_t>(frame.rows.size()) == sprite.height) {
        line.Fail("the frame has more than " + std::to_string(sprite.height) + " rows");
    }
    for (char symbol : row) {
        // Checking symbols here lets the fault name its line, and lets FrameImage look up colours
        // without a missing entry.
        if (!palette.contains(symbol)) line.Fail(std::string("the symbol ") + symbol + " is not in the palette");
    }
    frame.rows.push_back(row);
}

// "frame text "<text>" font <file> <points> colour <symbol> [outline <symbol>]"
TextFrame ReadTextFrame(const SourceLine& line, const Palette& palette)
{
    // The shortest form has 8 words and an outline adds two, so a valid line has an even count.
    if (line.words.size() < 8 || line.words.size() % 2 == 1) {
        line.Fail("a text frame is: frame text \"<text>\" font <file> <points> colour <symbol> [outline <symbol>]");
    }
    TextFrame text{.text = line.words[2]};
    // The settings may come in any order. Each takes a key and a value, except the font, which
    // takes one word more and so advances `at` once extra.
    for (size_t at = 3; at + 1 < line.words.size(); at += 2) {
        const std::string& key = line.words[at];
        const std::string& value = line.words[at + 1];
        if (key == "font" && at + 2 < line.words.size()) {
            text.fontFile = value;
            text.points = ParseFloat(line, line.words[at + 2]);
            ++at;
        } else if ((key == "colour" || key == "outline") && value.size() == 1 && palette.contains(value[0])) {
            (key == "colour" ? text.colour : text.outline) = value[0];
        } else {
            line.Fail("unknown text frame setting \"" + key + " " + value + "\"");
        }
    }
    if (text.fontFile.empty()) line.Fail("a text frame names its font");
    return text;
}

// Adds a frame in one of three forms: text drawn into rows straight away, a mirror of an earlier
// frame, or an empty frame whose rows follow on the next lines.
void ReadFrame(const SourceLine& line, const Palette& palette, SpriteSource& sprite)
{
    // The width is needed to check rows and both sides to draw text, and a size line can no longer
    // be read once a frame exists.
    if (sprite.width <= 0) line.Fail("\"size\" comes before the frames of " + sprite.name);
    ExpectWholeFrame(sprite);
    SpriteFrameSource frame{line, {}, std::nullopt};
    if (line.words.size() > 1 && line.words[1] == "text") {
        frame.rows = TextFrameRows(line, ReadTextFrame(line, palette), sprite.width, sprite.height);
    } else if (line.words.size() > 1) {
        line.ExpectWords(3);
        if (line.words[1] != "mirror") line.Fail("unknown frame form \"" + line.words[1] + "\"");
        const int32_t of = line.Int(2);
        // Only earlier frames may be mirrored, because ResolvedFrames builds them in order and
        // looks the source up among those already built. With two frames read, 0 and 1 are allowed
        // and 2 is not.
        if (of < 0 || of >= static_cast<int32_t>(sprite.frames.size())) {
            line.Fail("frame " + line.words[2] + " does not come before this one");
        }
        frame.mirrorOf = of;
    }
    sprite.frames.push_back(std::move(frame));
}

void ReadDerivation(const SourceLine& line, SpriteSource& sprite)
{
    if (line.words.size() < 2 || line.words.size() > 3 || (line.words.size() == 3 && line.words[1] != "mirror")) {
        line.Fail("a derivation is \"= <sprite>\" or \"= mirror <sprite>\"");
    }
    // The number is only stored here. Whether that sprite exists is checked in ResolvedFrames, so
    // a sprite may derive from one that is read later.
    sprite.derivation = SpriteDerivation{line, line.Int(line.words.size() - 1), line.words.size() == 3, {}};
}

void ReadRecolour(const SourceLine& line, const Palette& palette, SpriteSource& sprite)
{
    if (!sprite.derivation) line.Fail("only a derived sprite is recoloured");
    for (size_t i = 1; i < line.words.size(); ++i) {
        const std::string& swap = line.words[i];
        if (swap.size() != 3 || swap[1] != '=') line.Fail("a recolouring is \"<from>=<to>\", not \"" + swap + "\"");
        // Only the new symbol must be in the palette, since it ends up in the image. An old symbol
        // that does not occur simply changes nothing.
        if (!palette.contains(swap[2])) line.Fail(std::string("the symbol ") + swap[2] + " is not in the palette");
        sprite.derivation->recolour.emplace_back(swap[0], swap[2]);
    }
}

void ReadCollision(const SourceLine& line, SpriteSource& sprite)
{
    const std::string kind = line.words.size() > 1 ? line.words[1] : "";
    if (kind == "manual") {
        line.ExpectWords(6);
        sprite.collision = SpriteCollision::Manual;
        // The four numbers are kept in the order CollisionBox returns: left, top, right, bottom,
        // with the right and bottom pixels included.
        for (int32_t i = 0; i < 4; ++i) sprite.box[i] = line.Int(2 + i);
        return;
    }
    // Also rejects a bare "collision" line, whose kind was set to an empty string above.
    line.ExpectWords(2);
    if (kind == "precise") sprite.collision = SpriteCollision::Precise;
    else if (kind == "box") sprite.collision = SpriteCollision::Box;
    else if (kind == "full") sprite.collision = SpriteCollision::Full;
    else line.Fail("unknown collision \"" + kind + "\"");
}

// Applies a line that stands between the "sprite" line and its first frame. After that frame,
// ReadSpriteSource takes such a line for a row of symbols.
void ReadSetting(const SourceLine& line, const Palette& palette, SpriteSource& sprite)
{
    const std::string& key = line.words[0];
    if (key == "size") {
        line.ExpectWords(3);
        sprite.width = line.Int(1);
        sprite.height = line.Int(2);
        if (sprite.width < 1 || sprite.height < 1 || sprite.width > MaxSpriteSide || sprite.height > MaxSpriteSide) {
            line.Fail("a sprite of " + line.words[1] + " x " + line.words[2] + " does not fit a texture page");
        }
    } else if (key == "origin") {
        line.ExpectWords(3);
        sprite.originX = line.Int(1);
        sprite.originY = line.Int(2);
    } else if (key == "speed") {
        line.ExpectWords(3);
        if (line.words[2] != "fps") line.Fail("a speed is given in \"fps\"");
        sprite.framesPerSecond = ParseFloat(line, line.words[1]);
    } else if (key == "collision") {
        ReadCollision(line, sprite);
    } else if (key == "nineslice") {
        line.ExpectWords(5);
        sprite.nineSlice = std::array<int32_t, 4>{line.Int(1), line.Int(2), line.Int(3), line.Int(4)};
    } else if (key == "=") {
        ReadDerivation(line, sprite);
    } else if (key == "recolour") {
        ReadRecolour(line, palette, sprite);
    } else {
        line.Fail("unknown sprite setting \"" + key + "\"");
    }
}

}  // namespace

// What a line means depends on what came before it, so the order of the tests matters: "sprite"
// and "frame" are recognised anywhere, and other lines are rows once a frame exists and settings
// until then.
void ReadSpriteSource(const std::vector<SourceLine>& lines, const Palette& palette,
                      std::vector<std::optional<SpriteSource>>& sprites)
{
    std::optional<SpriteSource> sprite;
    for (const SourceLine& line : lines) {
        if (line.words[0] == "sprite") {
            FinishSprite(sprite, sprites);
            sprite = StartSprite(line, sprites);
            // Must follow StartSprite, which has limited the index to 0 to 1000. The new slot
            // stays empty until the sprite is finished.
            if (sprites.size() <= static_cast<size_t>(line.Int(1))) sprites.resize(line.Int(1) + 1);
        } else if (!sprite) {
            line.Fail("a sprite source starts with \"sprite <index> <name>\"");
        } else if (line.words[0] == "frame") {
            ReadFrame(line, palette, *sprite);
        } else if (!sprite->frames.empty()) {
            ReadRow(line, palette, *sprite);
        } else {
            ReadSetting(line, palette, *sprite);
        }
    }
    // No further "sprite" line closes the last sprite. With no lines at all this does nothing.
    FinishSprite(sprite, sprites);
}

namespace {

// Works on its own copy of the rows, so the frame that is mirrored keeps its direction: "abc"
// comes back as "cba".
FrameRows Mirrored(FrameRows rows)
{
    for (std::string& row : rows) std::reverse(row.begin(), row.end());
    return rows;
}

// Every frame of the sprite as symbol rows; `visiting` catches loops of derivations.
std::vector<FrameRows> ResolvedFrames(const std::vector<std::optional<SpriteSource>>& sprites, int32_t index,
                                      std::vector<bool>& visiting)
{
    // A sprite with its own frames is the end of the recursion. A derived one takes the resolved
    // frames of its source, which may itself be derived, and then applies its own mirroring and
    // recolouring to them.
    const SpriteSource& sprite = *sprites[index];
    std::vector<FrameRows> frames;
    if (!sprite.derivation) {
        for (const SpriteFrameSource& frame : sprite.frames) {
            // The source frame is taken from the resolved list, so mirroring a mirrored frame
            // gives back the original direction.
            frames.push_back(frame.mirrorOf ? Mirrored(frames[*frame.mirrorOf]) : frame.rows);
        }
        return frames;
    }
    const SpriteDerivation& derivation = *sprite.derivation;
    if (derivation.from < 0 || static_cast<size_t>(derivation.from) >= sprites.size() || !sprites[derivation.from]) {
        derivation.line.Fail("no sprite " + std::to_string(derivation.from) + " to derive " + sprite.name + " from");
    }
    // A mark stands for a sprite whose source is still being resolved. If 5 derives from 6 and 6
    // from 5, resolving 5 marks both and meets the mark of 5 again, instead of recursing without
    // end.
    if (visiting[index]) derivation.line.Fail("the derivations of " + sprite.name + " loop");
    visiting[index] = true;
    frames = ResolvedFrames(sprites, derivation.from, visiting);
    // Cleared on the way back, so that sprites sharing a source are not mistaken for a loop.
    visiting[index] = false;
    for (FrameRows& rows : frames) {
        if (derivation.mirror) rows = Mirrored(std::move(rows));
        for (std::string& row : rows) {
            for (char& symbol : row) {
                for (const auto& [from, to] : derivation.recolour) {
                    if (symbol == from) {
                        symbol = to;
                        // Stops after the first match so that swaps do not chain: with "a=b b=c"
                        // an a becomes b, not c. This also makes an exchange such as "a=b b=a"
                        // possible.
                        break;
                    }
                }
            }
        }
    }
    return frames;
}

// Takes the size from the rows rather than from the sprite, since a derived sprite need not state
// one. There must be at least one row, and the first sets the width for the rest.
Image FrameImage(const FrameRows& rows, const Palette& palette)
{
    Image image(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            std::copy_n(palette.at(rows[y][x]).begin(), 4, image.Pixel(x, y));
        }
    }
    return image;
}

}  // namespace

std::vector<std::vector<Image>> SpriteFrameImages(const std::vector<std::optional<SpriteSource>>& sprites,
                                                  const Palette& palette)
{
    // The result has the same indices as `sprites`; an empty slot keeps an empty list of images.
    std::vector<std::vector<Image>> images(sprites.size());
    std::vector<bool> visiting(sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) continue;
        for (const FrameRows& rows : ResolvedFrames(sprites, static_cast<int32_t>(i), visiting)) {
            images[i].push_back(FrameImage(rows, palette));
        }
    }
    return images;
}

// Apart from the manual box, which is returned as written, this needs at least one frame. Precise
// and box collision share the same result: the smallest box around the visible pixels of all
// frames together.
std::array<int32_t, 4> CollisionBox(const SpriteSource& source, const std::vector<Image>& frames)
{
    if (source.collision == SpriteCollision::Manual) return {source.box[0], source.box[1], source.box[2], source.box[3]};
    if (source.collision == SpriteCollision::Full) return {0, 0, frames[0].width - 1, frames[0].height - 1};
    // Starts inside out so that the first visible pixel sets all four sides. For a 16 x 16 frame,
    // {16, 16, -1, -1} becomes {3, 5, 3, 5} at pixel (3, 5), and a further pixel (7, 2) widens it
    // to {3, 2, 7, 5}.
    std::array<int32_t, 4> box{frames[0].width, frames[0].height, -1, -1};
    for (const Image& frame : frames) {
        for (int32_t y = 0; y < frame.height; ++y) {
            for (int32_t x = 0; x < frame.width; ++x) {
                // The fourth byte is alpha; only fully transparent pixels are left out, so faint
                // ones count.
                if (frame.Pixel(x, y)[3] == 0) continue;
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        }
    }
    // The right side is still -1 when no pixel was visible, and the inverted box is then replaced
    // by zeros.
    return box[2] < 0 ? std::array<int32_t, 4>{0, 0, 0, 0} : box;
}

}  // namespace gamedata
