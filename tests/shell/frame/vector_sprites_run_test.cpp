// Vector sprites through the whole runner, headless: a builder-made game whose instance shows a
// red vector sprite of the data file by the default draw, while another instance adds a green
// ".kws" sprite lying beside the game at its create event and draws it in its draw event. A few
// frames later the application surface shows both.
#include "shell/frame/handler_game_run.h"

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t VectorSpritesProbedFrame = 4;
constexpr int32_t CreateEvent = 0, DrawEvent = 8;

double AddedSprite = -1;

void AddKws(CInstance*, CInstance*)
{
    RValue name{};
    RValueSetString(&name, "green.kws");
    AddedSprite = CallByName("sprite_add", {name, RValue_Real(1), RValue_Real(0), RValue_Real(0), RValue_Real(10), RValue_Real(10)}).real;
    RValueFree(&name);
}

void DrawKws(CInstance*, CInstance*)
{
    CallByName("draw_sprite", {RValue_Real(AddedSprite), RValue_Real(0), RValue_Real(100), RValue_Real(100)});
}

// A square of side `side` pixels of one solid colour, its origin in its middle for the data file.
datafile::VectorSprite SquareSprite(uint32_t colour, float side)
{
    const float t = side * 20;
    datafile::VectorSprite sprite;
    datafile::VectorItemShape item{.characterId = 1};
    item.groups = {{{{.type = 1, .colour = colour}}, {}, {{.fillVertices = {{0, 0}, {t, 0}, {t, t}, {0, t}}, .fillTriangles = {{0, 1, 2}, {0, 2, 3}}}}}};
    sprite.items = {item};
    sprite.bounds = {0, t, 0, t};
    sprite.frames = {{{0, t, 0, t}, {{.characterId = 1, .item = 0, .depth = 1}}}};
    return sprite;
}

void WriteVectorSpritesProbe(std::ostream& lines)
{
    lines << "added=" << int64_t(AddedSprite) << "\n";
    const SurfacePixels surface = ApplicationSurfacePixels();
    if (!surface.pixels.empty() && surface.width >= 400 && surface.height >= 300) {
        lines << "red at the instance=" << PixelsOf(surface, 320, 240, 0, 10) << "\n";
        lines << "green at the instance=" << PixelsOf(surface, 320, 240, 8, 10) << "\n";
        lines << "green at the drawn file=" << PixelsOf(surface, 100, 100, 8, 10) << "\n";
        lines << "red at the drawn file=" << PixelsOf(surface, 100, 100, 0, 10) << "\n";
    }
}

class VectorSpritesRun : public HandlerGameRun {
protected:
    VectorSpritesRun() : HandlerGameRun("ZOROVE_VECTOR_SPRITES_RUN_TEST_FOLDER") {}
};

}  // namespace

TEST_F(VectorSpritesRun, DataFileAndKwsVectorSpritesShowOnTheApplicationSurface)
{
    Game game = MinimalGame();
    game.sprites = {datafile::Sprite{.name = "spr_red", .width = 20, .height = 20, .originX = 10, .originY = 10,
        .headerVersion = 1, .kind = 1, .vector = SquareSprite(0xFF0000FF, 20)}};
    game.objects[0]->sprite = 0;
    game.objects.push_back(Object{.name = "obj_drawer", .events = {ObjectEvent{CreateEvent, 0, 0}, ObjectEvent{DrawEvent, 0, 1}}});
    game.rooms[0]->instances.push_back(datafile::RoomInstance{.x = 0, .y = 0, .object = 1, .id = 100002});
    game.rooms[0]->layers[0].content = datafile::LayerInstances{{100001, 100002}};
    game.header.lastInstanceId = 100002;
    WriteImageFile(folder / "green.kws", datafile::EncodeVectorPayload(SquareSprite(0xFF00FF00, 20)));
    const auto values = Run(game, {AddKws, DrawKws}, VectorSpritesProbedFrame, WriteVectorSpritesProbe);
    ASSERT_TRUE(values.contains("red at the instance")) << Read("output.txt");
    EXPECT_EQ(values.at("added"), 1);
    EXPECT_EQ(values.at("red at the instance"), 400);
    EXPECT_EQ(values.at("green at the instance"), 0);
    EXPECT_EQ(values.at("green at the drawn file"), 400);
    EXPECT_EQ(values.at("red at the drawn file"), 0);
}
