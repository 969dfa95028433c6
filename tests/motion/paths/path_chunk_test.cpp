// The PATH chunk as the builder writes it, read into the path table, and damaged chunks each
// refused with a message naming the record and the field.
#include "motion/paths/path_chunk.h"
#include "motion/paths/path_names.h"
#include "motion/paths/path_table.h"

#include "data_file_image.h"
#include "datafile/writer.h"

#include <gtest/gtest.h>

namespace {

// Writes a small game with the data file writer, finds its PATH chunk and loads it into the global
// path table. The fixture keeps the intact image and the offsets of the chunk's list and first
// record, which the damage test uses to overwrite single fields in copies. TearDown empties the
// table, as it is shared by all tests.
class PathChunkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        datafile::Game game = datafile::MinimalGame();
        // The third entry has no path: it still takes an id, so the table counts 3 while index 2
        // is not valid.
        game.paths = {datafile::Path{.name = "pth_straight", .points = {{0, 0, 100}, {30, 40, 50}}},
                      datafile::Path{.name = "pth_loop", .kind = 1, .closed = true, .precision = 12,
                          .points = {{0, 0, 100}, {200, 0, 100}, {200, 200, 100}, {0, 200, 100}}},
                      std::nullopt};
        image = datafile::WriteDataFile(game);
        const DataChunk chunk = ReaderChunkOf(image, "PATH");
        // The list begins with the path count, followed by one 32-bit offset for each path.
        list = chunk.data;
        firstRecord = ItemOf(image, list, 0);
    }

    void TearDown() override { Path_FreeAll(); }

    void Load(Image& bytes)
    {
        DataImageReader reader(bytes.data(), uint32_t(bytes.size()), ReaderChunkOf(bytes, "PATH"));
        Path_LoadChunk(reader);
    }

    Image image;
    uint32_t list = 0;
    uint32_t firstRecord = 0;
};

}  // namespace

TEST_F(PathChunkTest, PathsLoadWithTheirNamesFieldsAndPoints)
{
    Path_Add();  // replaced by the chunk's paths
    Load(image);
    ASSERT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_Find("pth_loop"), 1);
    EXPECT_STREQ(Path_GetName(0), "pth_straight");
    EXPECT_FALSE(Path_IndexValid(2));

    const CPath& straight = *Path_Get(0);
    EXPECT_FALSE(straight.GetClosed());
    // The one segment goes from (0, 0) to (30, 40), a length of 50.
    EXPECT_EQ(straight.GetLength(), 50);
    EXPECT_EQ(straight.GetPoint(1).speed, 50);

    const CPath& loop = *Path_Get(1);
    EXPECT_EQ(loop.GetKind(), PathKind_Smooth);
    EXPECT_TRUE(loop.GetClosed());
    // Loading does not apply the limit of 8 that SetPrecision does.
    EXPECT_EQ(loop.GetPrecision(), 12);  // kept as stored
    EXPECT_EQ(loop.GetNumPoints(), 4);
    EXPECT_GT(loop.ComputedPoints().size(), 8u);
}

TEST_F(PathChunkTest, DamagedChunksFailTheLoadNamingRecordAndField)
{
    struct Case {
        // Offset in the image of the 32-bit field to overwrite. In a record the name is at 0 and
        // the point count at 16.
        uint32_t at;
        uint32_t value;
        const char* named;
    } cases[] = {
        {list, 1000, "PATH: path count"},
        {list + 4, 0xFFFFFF00u, "PATH, path 0: path offset"},
        {firstRecord + 16, 0x10000000u, "PATH, path 0: point count"},
        {firstRecord, 0xFFFFFF00u, "PATH, path 0: name"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that only one field is damaged at a time.
        Image damaged = image;
        PutU32(damaged, c.at, c.value);
        try {
            Load(damaged);
            // Reached only when the load did not throw, which fails the test.
            ADD_FAILURE() << c.named << " loaded";
        } catch (const DataFileError& error) {
            EXPECT_NE(error.message.find(c.named), std::string::npos) << error.message;
        }
    }
}
