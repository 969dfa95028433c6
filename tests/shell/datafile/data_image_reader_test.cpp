/*
 * Checks how DataImageReader bounds its reads against a chunk and against the whole image, and how
 * its errors read. Each test puts words into a small zeroed image, then either reads directly,
 * where a throw would fail the test, or goes through FailureOf, which turns the thrown
 * DataFileError into its message. The reader works on the same buffer the tests write to, so the
 * next read sees each Put.
 */
#include "core/data_image/data_image_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 64-byte image whose chunk "TEST" holds bytes 16 to 48.
class DataImageReaderTest : public testing::Test {
protected:
    // Members are initialised in declaration order, so image must stay declared before reader,
    // which takes its buffer's address. Resizing image later would leave that pointer dangling.
    DataImageReaderTest() : image(64, 0), reader(image.data(), 64, DataChunk{ChunkTag("TEST"), 8, 16, 32}) {}

    void Put(uint32_t at, uint32_t value) { LittleEndian_Write(image.data() + at, value); }

    // Takes a plain function pointer, so the lambdas cannot capture and get the reader as their
    // argument. An empty result means nothing was thrown.
    std::string FailureOf(void (*read)(const DataImageReader&)) const
    {
        try {
            read(reader);
        } catch (const DataFileError& error) {
            return error.message;
        }
        return "";
    }

    std::vector<uint8_t> image;
    DataImageReader reader;
};

}  // namespace

TEST_F(DataImageReaderTest, FaultsNameTheChunkRecordFieldAndOffset)
{
    reader.SetRecord("thing", 3);
    // 0x2e is 46, so the word covers bytes 46 to 49 and its last two pass the chunk's end at 48.
    EXPECT_EQ(FailureOf([](const DataImageReader& r) { r.U32(46, "width"); }),
              "Bad game data file: TEST, thing 3: width at 0x2e: 4 bytes at 0x2e lie outside the data of chunk TEST (0x10 to 0x30)");
    reader.SetRecord(nullptr, 0);
    EXPECT_EQ(FailureOf([](const DataImageReader& r) { r.Need(60, 8, "tail"); }),
              "Bad game data file: TEST: tail at 0x3c: 8 bytes at 0x3c run past the end of the file (0x40 bytes)");
}

TEST_F(DataImageReaderTest, RangesAtTheEdgesAndOverflowingOnes)
{
    reader.Need(64, 0, "end");
    reader.NeedInChunk(16, 32, "whole chunk");
    reader.NeedInChunk(48, 0, "chunk end");
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.Need(65, 0, "past"); }), "");
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.NeedInChunk(15, 1, "before"); }), "");
    // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, the chunk's own start, so the sum has to be made
    // wider.
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.NeedInChunk(0xFFFFFFF0u, 0x20, "wrapping"); }), "");
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.Need(8, uint64_t{1} << 40, "huge"); }), "");
}

TEST_F(DataImageReaderTest, CountsMustFitInTheRestOfTheChunk)
{
    Put(16, 7);  // 7 words fit in the 28 bytes after the count
    EXPECT_EQ(reader.Count(16, 4, "count"), 7u);
    Put(16, 8);
    EXPECT_EQ(FailureOf([](const DataImageReader& r) { r.Count(16, 4, "count"); }),
              "Bad game data file: TEST: count at 0x10: 8 elements of 4 bytes do not fit in the 0x1c bytes left in the chunk");
    Put(16, 0xFFFFFFFF);
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.Count(16, uint64_t{1} << 33, "count"); }), "");
    // The count's word is the chunk's last four bytes, and an element size of 0 must not upset the
    // check.
    EXPECT_EQ(reader.Count(44, 0, "count of nothing"), 0u);
}

TEST_F(DataImageReaderTest, RecordReferencesMustLeadIntoTheChunk)
{
    Put(16, 24);
    // 24 + 24 is exactly the chunk's end at 48; one byte more fails.
    EXPECT_EQ(reader.RecordRef(16, 24, "record"), 24u);
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.RecordRef(16, 25, "record"); }), "");
    Put(16, 0);
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.RecordRef(16, 4, "record"); }).find("is 0, but a record is required"),
              std::string::npos);
    Put(16, 4);
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.RecordRef(16, 4, "record"); }), "");
}

TEST_F(DataImageReaderTest, TextsEndWithANulInsideTheImage)
{
    std::memcpy(image.data() + 56, "abcdefg", 8);  // the NUL is the image's last byte
    // Offset 56 lies past the chunk but inside the image, which is what bounds a text.
    Put(16, 56);
    EXPECT_STREQ(reader.Text(16, "name"), "abcdefg");
    image[63] = 'h';
    EXPECT_EQ(FailureOf([](const DataImageReader& r) { r.Text(16, "name"); }),
              "Bad game data file: TEST: name at 0x10: the text at 0x38 has no NUL before the end of the file");
    Put(16, 64);
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.Text(16, "name"); }).find("lies past the end of the file"),
              std::string::npos);
    Put(16, 0);
    EXPECT_EQ(reader.OptionalText(16, "name"), nullptr);
    EXPECT_NE(FailureOf([](const DataImageReader& r) { r.Text(16, "name"); }).find("is 0, but a text is required"),
              std::string::npos);
}

TEST(ChunkTagText, ShowsOddBytesAsQuestionMarks)
{
    EXPECT_EQ(ChunkTagText(ChunkTag("GEN8")), "GEN8");
    // Bytes come lowest first: 0x42 is B, 0x41 is A, and 0xFF and 0 are not printable.
    EXPECT_EQ(ChunkTagText(0x00FF4142), "BA??");
}
