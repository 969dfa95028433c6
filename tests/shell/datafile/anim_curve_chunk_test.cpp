// The builder's ACRV read by the runner: each curve takes its chunk position as its id, an empty
// slot stays empty, and a bad record fails the load with the reader's message.
#include "shell/datafile/loader_test_support.h"

#include "core/collections/little_endian.h"
#include "datafile/validator.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"

namespace {

using AnimCurveChunkLoad = LoaderTest;

// Builds animation curves, writes them with the data file builder and loads the result to check
// the curve table. Curve makes a curve with a single channel "x", and CurveGame puts three of them
// around an empty slot. One test loads the game as written and checks ids, names and values; the
// others patch a count in the written bytes first and expect the load to fail with a message
// naming that field.
datafile::AnimCurve Curve(const char* name, int32_t curveType, std::vector<std::array<float, 6>> points)
{
    return datafile::AnimCurve{.name = name, .channels = {{.name = "x", .curveType = curveType, .points = points}}};
}

Game CurveGame()
{
    Game game = MinimalGame();
    // Each point starts with its position and value, and its fifth number is read back as
    // outHandleX. The empty third entry makes id 2 a gap, so "curve_catmull" must load as id 3.
    game.animCurves = {Curve("curve_linear", 0, {{0, 0, 0, 0, 0, 0}, {1, 10, 0, 0, 0, 0}}),
        Curve("curve_bezier", 2, {{0, 0, 0, 0, 0.25f, 1}, {1, 1, -0.25f, 0, 0, 0}}), std::nullopt,
        Curve("curve_catmull", 1, {{0, 0, 0, 0, 0, 0}, {0.5f, 3, 0, 0, 0, 0}, {1, -2, 0, 0, 0, 0}})};
    return game;
}

}  // namespace

TEST_F(AnimCurveChunkLoad, CurvesKeepTheirChunkPositions)
{
    const LoadResult result = Load(CurveGame());
    ASSERT_TRUE(result.Succeeded()) << result.output;
    // Count covers the three curves that exist, while g_CurveAssetCount includes the empty slot.
    EXPECT_EQ(CAnimCurveManager::Count(), 3);
    EXPECT_EQ(g_CurveAssetCount, 4);
    EXPECT_EQ(CAnimCurveManager::GetCurve(2), nullptr);
    const char* names[] = {"curve_linear", "curve_bezier", nullptr, "curve_catmull"};
    for (int32_t id : {0, 1, 3}) {
        CAnimCurve* curve = CAnimCurveManager::GetCurve(id);
        ASSERT_NE(curve, nullptr) << id;
        EXPECT_EQ(curve->id, id);
        EXPECT_TRUE(curve->isAsset);
        EXPECT_STREQ(CAnimCurveManager::GetName(id), names[id]);
        EXPECT_EQ(CAnimCurveManager::FindByName(names[id]), id);
        ASSERT_EQ(curve->channelCount, 1);
        EXPECT_STREQ(curve->channels[0]->name, "x");
    }
    // The line runs from 0 to 10 over positions 0 to 1, so a quarter of the way gives 2.5.
    EXPECT_FLOAT_EQ(CAnimCurveManager::GetCurve(0)->channels[0]->Evaluate(0.25f), 2.5f);
    EXPECT_EQ(CAnimCurveManager::GetCurve(1)->channels[0]->points[0]->outHandleX, 0.25f);
}

TEST_F(AnimCurveChunkLoad, ABadCurveFailsTheLoad)
{
    Game game = CurveGame();
    Image image = datafile::WriteDataFile(game);
    const auto chunk = datafile::FindChunk(image, "ACRV");
    ASSERT_TRUE(chunk.has_value());
    // The first curve's channel's point count, past what the chunk holds.
    const uint32_t record = LittleEndian_Read<uint32_t>(image.data() + chunk->data + 8);
    // The channel starts 12 bytes into the curve's record and its point count 12 bytes into the
    // channel. The bytes are patched after writing so that the count disagrees with the two points
    // actually stored.
    LittleEndian_Write<uint32_t>(image.data() + record + 12 + 12, 1000000);
    const LoadResult result = Load(image);
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.output.find("ACRV"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("point count"), std::string::npos) << result.output;
}

TEST_F(AnimCurveChunkLoad, AChannelOfTooManySamplesIsRefused)
{
    Game game = MinimalGame();
    game.animCurves = {Curve("curve_dense", 2, {{0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}})};
    Image image = datafile::WriteDataFile(game);
    const auto chunk = datafile::FindChunk(image, "ACRV");
    // The first curve's offset sits 8 bytes into the chunk and counts from the start of the file,
    // so it indexes the image directly.
    const uint32_t record = LittleEndian_Read<uint32_t>(image.data() + chunk->data + 8);
    // The field just before the point count. 1 << 30 asks for over a billion samples, which must
    // be refused by its own check even though the points themselves are sound.
    LittleEndian_Write<int32_t>(image.data() + record + 12 + 8, 1 << 30);
    const LoadResult result = Load(image);
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.output.find("iterations"), std::string::npos) << result.output;
}
