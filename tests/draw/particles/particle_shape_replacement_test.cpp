// The data file's embedded images replace particle shapes whose names they contain: a
// builder-made EMBI read as the runner reads it, and the entries the particles then draw with.
#include "datafile/validator.h"
#include "datafile/writer.h"

#include "core/data_image/data_image_reader.h"
#include "draw/particles/particle_draw.h"
#include "gfx/textures/embedded_images.h"
#include "gfx/textures/textured_quads.h"

#include "data_file_image.h"

#include <gtest/gtest.h>

namespace {

class ParticleShapeReplacement : public testing::Test {
protected:
    void TearDown() override
    {
        // The images are dropped before the search runs again, so the search finds nothing and no
        // shape keeps a replacement from this test.
        EmbeddedImage_Clear();
        Particles_FindShapeImages();
    }

    // Reads the EMBI chunk of a minimal game holding these images over two page entries.
    void Load(std::vector<datafile::EmbeddedImage> images)
    {
        datafile::Game game = datafile::MinimalGame();
        std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 64, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0};
        // The page is the 16 bytes above followed by 64 * 64 * 4 = 16384 bytes of pixels.
        raw.resize(raw.size() + 64 * 64 * 4, 0xFF);
        game.texturePages.push_back({.width = 64, .height = 64, .data = std::move(raw)});
        // The two entries differ in place and size, so a test can tell from the entry it gets
        // which image replaced the shape.
        game.texturePageEntries.push_back({.sourceWidth = 8, .sourceHeight = 8, .targetWidth = 8, .targetHeight = 8});
        game.texturePageEntries.push_back({.sourceX = 16, .sourceWidth = 32, .sourceHeight = 24, .targetWidth = 32,
            .targetHeight = 24, .boundingWidth = 32, .boundingHeight = 24});
        game.embeddedImages = std::move(images);
        // Kept in a member, so the file's bytes outlive this call and last until the next Load or
        // the end of the test.
        image_ = datafile::WriteDataFile(game);
        ASSERT_FALSE(datafile::ValidateDataFile(image_).has_value());
        DataImageReader reader(image_.data(), uint32_t(image_.size()), ReaderChunkOf(image_, "EMBI"));
        EmbeddedImage_LoadChunk(reader);
        Particles_FindShapeImages();
    }

    Image image_;
};

TEST_F(ParticleShapeReplacement, AnImageWhoseNameContainsTheShapesNameReplacesIt)
{
    // The star's name sits in the middle of a longer one and still matches shape 4, giving entry
    // 1. The disk's image matches by name but has no entry, so shape 1 keeps its own drawing, and
    // the remaining image names no shape.
    Load({{"my_pt_shape_star_big", 1}, {"fallbacktexture", 0}, {"pt_shape_disk", std::nullopt}});
    const TexturePageEntry* star = ParticleShape_Replacement(4);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->sourceX, 16);
    EXPECT_EQ(star->sourceWidth, 32);
    EXPECT_EQ(star->targetHeight, 24);
    EXPECT_EQ(ParticleShape_Replacement(1), nullptr) << "an image without an entry replaces nothing";
    EXPECT_EQ(ParticleShape_Replacement(0), nullptr);
}

// The second file holds only the smoke, so shape 12 gains a replacement while shape 13 must lose
// its own: each search starts from nothing instead of adding to the last one.
TEST_F(ParticleShapeReplacement, ANewDataFileForgetsTheOldReplacements)
{
    Load({{"pt_shape_snow", 0}});
    ASSERT_NE(ParticleShape_Replacement(13), nullptr);
    Load({{"pt_shape_smoke", 0}});
    EXPECT_EQ(ParticleShape_Replacement(13), nullptr);
    EXPECT_NE(ParticleShape_Replacement(12), nullptr);
}

}  // namespace
