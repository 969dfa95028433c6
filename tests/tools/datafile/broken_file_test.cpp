/*
 * Each table case takes the valid image of a minimal game, damages it in one way, and expects the
 * validator to name the chunk, record, field and file offset of the fault. The positions patched
 * are fixed numbers, so they hold only while the writer lays out the minimal game as it does now;
 * a change to either means working them out again. Two further tests check the full message text
 * and the skipping of empty chunks.
 */
#include "datafile/writer.h"

#include "data_file_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One way to break the file and the fault expected for it. The name also becomes the test's name,
// so it must be unique and made of characters GoogleTest accepts there.
struct Case {
    const char* name;
    // Edits the image in place. Where it shortens the file to reach a fault further in, it also
    // corrects the FORM size, since a wrong size is a fault of its own. Cut to 600 bytes, the ROOM
    // chunk, whose data starts at 388, has 212 bytes left of its 232.
    std::function<void(Image&)> damage;
    const char* chunk;
    // Empty when the fault belongs to the chunk or the file rather than to one record.
    const char* record;
    const char* field;
    // Where the field at fault lies, counted from the start of the file, not where a bad pointer
    // leads: the instance list of the room at 396 is the field at 396 + 48 = 444, whatever value
    // it holds. For a text without its NUL it is the field that refers to the text.
    uint32_t offset;
    const char* problem;  // a part of the problem text
};

// Offsets in the minimal file: GEN8 data at 16 (room order count at +128), STRG data at 204
// (entry of "Minimal" at 224), OBJT at 276 (object record at 292), ROOM at 380 (room record at
// 396, instance record at 516, layer record at 564).
const Case cases[] = {
    {"FormSizeMismatch", [](Image& image) { PutU32(image, 4, 600); },
        "FORM", "", "size", 4, "is 600, but 612 bytes follow the header"},
    {"FileShorterThanTheFormHeader", [](Image& image) { image.resize(6); },
        "FORM", "", "header", 0, "fewer than the FORM header's 8"},
    {"BigEndianForm", [](Image& image) { std::memcpy(image.data(), "MROF", 4); },
        "FORM", "", "tag", 0, "big-endian"},
    {"NotAForm", [](Image& image) { std::memcpy(image.data(), "RIFF", 4); },
        "FORM", "", "tag", 0, "is \"RIFF\", not \"FORM\""},
    {"TruncatedChunk", [](Image& image) { image.resize(600); FixFormSize(image); },
        "ROOM", "", "length", 384, "232 exceeds the file (212 bytes left)"},
    {"TruncatedChunkHeader", [](Image& image) { image.resize(384); FixFormSize(image); },
        "FORM", "", "chunk header", 380, "4 bytes are left"},
    {"OffsetPastTheEnd", [](Image& image) { PutU32(image, 396 + 48, 0x10000); },
        "ROOM", "room 0", "instance list", 444, "0x10000 lies past the end of the file (620 bytes)"},
    {"OffsetIntoAChunkHeader", [](Image& image) { PutU32(image, 396 + 48, 380); },
        "ROOM", "room 0", "instance list", 444, "0x17c lies outside the data of every chunk"},
    {"TextRunningPastItsChunk", [](Image& image) { PutU32(image, 204 + 4, 616); },
        "STRG", "", "entry 0", 208, "text of length 100001: 100006 bytes at 0x268 run past the end of chunk ROOM"},
    {"CountLargerThanTheChunk", [](Image& image) { PutU32(image, 204, 1000); },
        "STRG", "", "count", 204, "count 1000 is larger than the chunk"},
    {"LayerInstanceCountLargerThanTheChunk", [](Image& image) { PutU32(image, 564 + 48, 100); },
        "ROOM", "room 0, layer 0", "instance count", 612, "count 100 is larger than the chunk"},
    {"NegativeLayerInstanceCount", [](Image& image) { PutU32(image, 564 + 48, 0xFFFFFFFF); },
        "ROOM", "room 0, layer 0", "instance count", 612, "count -1 is negative"},
    {"TextWithoutItsNul", [](Image& image) { image[228 + 7] = 'x'; },
        "GEN8", "", "project name", 56, "is not ended by a NUL"},
    {"TextLengthPastItsChunk", [](Image& image) { PutU32(image, 248, 100); },
        "STRG", "", "entry 2", 216, "text of length 100"},
    {"RequiredTextMissing", [](Image& image) { PutU32(image, 292, 0); },
        "OBJT", "object 0", "name", 292, "is 0 where a text is required"},
    {"UnknownChunk", [](Image& image) { std::memcpy(image.data() + 276, "ZZZZ", 4); },
        "ZZZZ", "", "tag", 276, "is not a chunk this validator knows"},
    {"ChunkTwice", [](Image& image) { std::memcpy(image.data() + 380, "OBJT", 4); },
        "OBJT", "", "tag", 380, "appears a second time (first at 0x114)"},
    {"EmptyRoomOrder", [](Image& image) { PutU32(image, 16 + 128, 0); },
        "GEN8", "", "room order count", 144, "the room order is empty"},
    {"RoomOrderNamingNoRoom", [](Image& image) { PutU32(image, 16 + 132, 5); },
        "GEN8", "", "room order entry 0", 148, "names room 5, but the file has no room there"},
    {"InstanceOfNoObject", [](Image& image) { PutU32(image, 516 + 8, 3); },
        "ROOM", "room 0, instance 0", "object", 524, "names object 3"},
    {"InstanceIdBelowTheIdRange", [](Image& image) { PutU32(image, 516 + 12, 99999); },
        "ROOM", "room 0, instance 0", "instance id", 528, "99999 is below 100000"},
    {"RoomVersionThreeWithoutASequenceList", [](Image& image) { image[396 + 38] = 3; },
        "ROOM", "room 0", "sequence list", 488, "is 0 where a record is required"},
    {"MoreThanEightViews", [](Image& image) { PutU32(image, 396 + 44, 612 - 12); PutU32(image, 612 - 12, 9); },
        "ROOM", "room 0", "view count", 600, "9 is more than the room's 8 slots"},
    {"ObjectItsOwnParent", [](Image& image) { PutU32(image, 292 + 28, 0); },
        "OBJT", "object 0", "parent", 320, "closes a cycle of parents"},
};

// Adds nothing but the parameter. The table's tests run under the suite name "Table/BrokenFile",
// so the plain tests below can use the name BrokenFile without this fixture.
class BrokenFile : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(BrokenFile, IsRefusedWithChunkRecordFieldAndOffset)
{
    const Case& c = GetParam();
    // Built anew for each case, so that no damage carries over to the next.
    Image image = datafile::WriteDataFile(datafile::MinimalGame());
    c.damage(image);
    std::optional<datafile::DataFileFault> fault = datafile::ValidateDataFile(image);
    // Stops the test here if the damage went unnoticed, because the lines below read the fault.
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->chunk, c.chunk);
    EXPECT_EQ(fault->record, c.record);
    EXPECT_EQ(fault->field, c.field);
    EXPECT_EQ(fault->offset, c.offset);
    // Only a part is looked for, so the table can leave out the wording around it; the same part
    // must also reach the composed message.
    EXPECT_NE(fault->problem.find(c.problem), std::string::npos) << fault->problem;
    EXPECT_NE(fault->Message().find(c.problem), std::string::npos) << fault->Message();
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenFile, testing::ValuesIn(cases), [](const auto& info) { return std::string(info.param.name); });

// Pins the whole message for one fault, including the offset in hexadecimal: 396 + 48 = 444 is
// printed as 0x1bc.
TEST(BrokenFile, MessageNamesChunkRecordFieldAndOffset)
{
    Image image = datafile::WriteDataFile(datafile::MinimalGame());
    PutU32(image, 396 + 48, 0x10000);
    EXPECT_EQ(datafile::ValidateDataFile(image)->Message(),
        "ROOM, room 0: field instance list at 0x1bc: points at a record that does not fit: 0x10000 lies past the end of the file (620 bytes)");
}

// An unknown tag is refused when its chunk has data, as the UnknownChunk case shows, but a chunk
// of length 0 passes whatever its tag.
TEST(BrokenFile, ZeroLengthChunkOfAnyTagIsSkipped)
{
    Image image = datafile::WriteDataFile(datafile::MinimalGame());
    // Four bytes of tag and four of a zero length. They grow the file from 620 to 628 bytes, so
    // the FORM size has to be corrected or that mismatch would be reported instead.
    image.insert(image.end(), {'Z', 'Z', 'Z', 'Z', 0, 0, 0, 0});
    FixFormSize(image);
    std::optional<datafile::DataFileFault> fault = datafile::ValidateDataFile(image);
    // GoogleTest evaluates the streamed message only when the check fails, so the fault is read
    // only when there is one.
    EXPECT_FALSE(fault) << fault->Message();
}
