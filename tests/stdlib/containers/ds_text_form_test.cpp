/*
 * Checks the hex text that containers write and read back. Known texts fix the exact layout, round
 * trips cover the kinds of value, and damaged texts must be refused with the old contents kept.
 * Write hands out managed text, which Taken copies and frees; Read reports success as a bool, and
 * its second argument, which the map lacks, selects the legacy records. Tests with arrays or
 * structs use a fixture that tears down the containers before the collector.
 */
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"

#include "core/memory/memory_manager.h"
#include "ds_test_support.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

class DsTextFormTest : public DsTest {};
// Arrays and structs belong to the collector, so these tests need its roots set up.
class DsTextFormArrayTest : public DsCollectorTest {};

// The text of the list that FillList builds, a real 1 followed by the text "ab".
constexpr const char* kListGolden = "2F0100000200000000000000000000000000F03F01000000020000006162";
// The text of a grid 2 wide and 1 high that holds 5 as a real and then 5 as an int32.
constexpr const char* kGridGolden = "5B02000002000000010000000000000000000000000014400700000005000000";

// Takes the managed text a writer hands out.
std::string Taken(char* text)
{
    // The copy must be made before the managed text is freed; a null text becomes an empty string.
    std::string copy = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return copy;
}

void FillList(CDS_List* list)
{
    const RValue one = Real(1);
    // This text releases itself when the function returns, so the list needs its own hold on it by
    // then.
    Text ab("ab");
    list->Add(&one);
    list->Add(&ab.value);
}

bool HoldsOneAndAb(CDS_List& list)
{
    return list.Size() == 2 && IsReal(list.GetItem(0), 1) && TextOf(list.GetItem(1)) == "ab";
}

}  // namespace

TEST_F(DsTextFormTest, WritersProduceTheGoldenTexts)
{
    CDS_List list;
    FillList(&list);
    EXPECT_EQ(Taken(list.Write()), kListGolden);

    CDS_Grid grid(2, 1);
    // The same number in two kinds shows that the text keeps the kind and not just the number.
    const RValue real = Real(5), integer = Typed(ValueKind_Int32, 5);
    grid.ApplyOp(DsGridOp_Set, grid.Cell(0, 0), &real);
    grid.ApplyOp(DsGridOp_Set, grid.Cell(1, 0), &integer);
    EXPECT_EQ(Taken(grid.Write()), kGridGolden);
}

TEST_F(DsTextFormTest, ReadersTakeLowerCaseAndEveryAcceptedVersion)
{
    std::string lower = kListGolden;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
    std::string version301 = kListGolden;
    // The version is written low byte first, so changing the first two digits turns 303 (0x12F)
    // into 301 (0x12D).
    version301.replace(0, 2, "2D");
    for (const std::string& text : {std::string(kListGolden), lower, version301}) {
        CDS_List list;
        EXPECT_TRUE(list.Read(text.c_str(), false)) << text;
        EXPECT_TRUE(HoldsOneAndAb(list)) << text;
    }
    CDS_Grid grid(0, 0);
    EXPECT_TRUE(grid.Read(kGridGolden, false));
    EXPECT_EQ(Taken(grid.Write()), kGridGolden);
}

TEST_F(DsTextFormTest, AnUnknownVersionLeavesTheContainer)
{
    std::string version304 = kListGolden;
    version304.replace(0, 2, "30");
    CDS_List list;
    FillList(&list);
    // Version 304 is turned down without printing anything, whereas the damaged texts further down
    // each print a refusal.
    EXPECT_EQ(PrintedBy([&] { EXPECT_FALSE(list.Read(version304.c_str(), false)); }), "");
    EXPECT_TRUE(HoldsOneAndAb(list));
}

TEST_F(DsTextFormTest, TheMapReadsItsColonForm)
{
    CDS_Map map;
    // Reals in the colon form have their high byte first, the reverse of the other text form:
    // 3FF0000000000000 is 1 and 4000000000000000 is 2.
    ASSERT_TRUE(map.Read("0:3FF0000000000000:4000000000000000"));
    ASSERT_EQ(map.Size(), 1);
    EXPECT_TRUE(IsReal(&map.FindFirst()->key, 1));
    EXPECT_TRUE(IsReal(&map.FindFirst()->value, 2));
    // The leading digit tells which parts are text: 0 for neither, 1 for the key, 3 for both. Text
    // is given as hex bytes, so 6964 is "id". A trailing comma is accepted, and the size of 2
    // shows that the earlier pair was replaced.
    ASSERT_TRUE(map.Read("1:6964:3FF0000000000000,3:78:7979,"));
    EXPECT_EQ(map.Size(), 2);
    Text id("id"), x("x");
    EXPECT_TRUE(IsReal(&map.Find(&id.value)->value, 1));
    EXPECT_EQ(TextOf(&map.Find(&x.value)->value), "yy");
    ASSERT_TRUE(map.Read("0:4:1,0:4:2"));
    EXPECT_EQ(map.Size(), 2) << "short real tokens fill the high bytes; repeated keys stay apart";
    EXPECT_FALSE(map.Read("0"));
    EXPECT_EQ(map.Size(), 0) << "too short: cleared";
}

TEST_F(DsTextFormTest, QueueTextsCarryTheirVacantSlots)
{
    CDS_Queue queue;
    Held out;
    const RValue a = Real(1), b = Real(2);
    queue.Enqueue(&a);
    queue.Enqueue(&b);
    queue.Dequeue(&out.value);
    // After the version come end 2, start 1 and 16 slots. Each slot is a four-byte kind, 0 for a
    // real, and eight bytes of value: first the dequeued slot holding 0, then the live 2.
    std::string expected = "CB000000" + Hex32(2) + Hex32(1) + Hex32(16) + "00000000" + "0000000000000000" + "00000000" +
                           "0000000000000040";
    // The 14 slots never used are written as real zeros, 24 digits apiece, which makes up the 16.
    for (int i = 0; i < 14; ++i) expected += "000000000000000000000000";
    EXPECT_EQ(Taken(queue.Write()), expected);

    CDS_Queue read;
    ASSERT_TRUE(read.Read(expected.c_str(), false));
    EXPECT_EQ(read.Size(), 1);
    EXPECT_TRUE(IsReal(read.Head(), 2));
}

TEST_F(DsTextFormTest, EveryKindReadsBackWhatItWrote)
{
    CDS_Stack stack;
    CDS_Priority priority;
    CDS_Map map;
    Text text("t");
    // INT64_MAX has no exact double, so it comes back intact only if it is stored as a 64-bit
    // integer.
    const RValue one = Real(1), big = Typed(ValueKind_Int64, INT64_MAX), truth = Typed(ValueKind_Bool);
    stack.Push(&one);
    stack.Push(&text.value);
    priority.Add(&text.value, &big);
    priority.Add(&one, &truth);
    map.Add(&text.value, &big);
    CDS_Stack stackCopy;
    CDS_Priority priorityCopy;
    CDS_Map mapCopy;
    const std::string stackText = Taken(stack.Write()), priorityText = Taken(priority.Write()), mapText = Taken(map.Write());
    ASSERT_TRUE(stackCopy.Read(stackText.c_str(), false));
    ASSERT_TRUE(priorityCopy.Read(priorityText.c_str(), false));
    ASSERT_TRUE(mapCopy.Read(mapText.c_str()));
    // Writing the copy again and comparing texts checks every slot at once, including kinds and
    // order.
    EXPECT_EQ(Taken(stackCopy.Write()), stackText);
    EXPECT_EQ(Taken(priorityCopy.Write()), priorityText);
    EXPECT_EQ(Taken(mapCopy.Write()), mapText);
    EXPECT_EQ(mapCopy.Find(&text.value)->value.i64, INT64_MAX);
}

TEST_F(DsTextFormTest, LegacyRecordsReadAsTexts)
{
    // The one record carries a zero word, the real 1 and a two-byte text together. With the legacy
    // switch on, the item reads as the text and not as the real.
    const std::string text = "2F010000" + Hex32(1) + Hex32(0) + "000000000000F03F" + Hex32(2) + "6869";
    CDS_List list;
    ASSERT_TRUE(list.Read(text.c_str(), true));
    ASSERT_EQ(list.Size(), 1);
    EXPECT_EQ(TextOf(list.GetItem(0)), "hi");
}

TEST_F(DsTextFormTest, HostileTextsAreRefusedAndChangeNothing)
{
    std::string nested = "2F010000" + Hex32(1);
    // Each level is an array (kind 2) of one element, with a real 0 at the bottom. The counts all
    // match the data, so the depth alone causes the refusal.
    for (int i = 0; i < 1000; ++i) nested += Hex32(2) + Hex32(1);
    nested += Hex32(0) + "0000000000000000";
    // Queue texts give end, start and slot count in that order, so 1, 2, 0 puts start past end,
    // and 5, 0, 1 puts end past the single slot. The grid of 65536 x 65536 has 2^32 cells, which
    // would wrap to 0 in 32 bits and pass for an empty grid.
    const struct {
        const char* kind;
        std::string text;
        const char* fault;
    } cases[] = {
        {"list", "2F010000" + Hex32(uint32_t(-1)), "negative count"},
        {"list", "2F010000" + Hex32(INT32_MAX) + "00000000000000000000", "count past the data"},
        {"list", "2F010000" + Hex32(1) + Hex32(1) + Hex32(100) + "6162", "string length past the data"},
        {"list", "2F010000" + Hex32(1) + Hex32(1) + Hex32(uint32_t(-2)) + "6162", "string length past the data"},
        {"list", nested, "arrays nested too deep"},
        {"queue", "CB000000" + Hex32(1) + Hex32(2) + Hex32(0), "start and end outside the slots"},
        {"queue", "CB000000" + Hex32(0) + Hex32(0) + Hex32(1000) + "00000000", "count past the data"},
        {"queue", "CB000000" + Hex32(5) + Hex32(0) + Hex32(1) + "0000000000000000000000000", "start and end outside the slots"},
        {"grid", "5B020000" + Hex32(1000) + Hex32(1000), "width x height past the data"},
        {"grid", "5B020000" + Hex32(65536) + Hex32(65536) + "00000000", "width x height past the data"},
        {"priority", "F7010000" + Hex32(3) + "0000000000000000000000000000000000000000", "count past the data"},
        {"map", "93010000" + Hex32(2) + "000000000000000000000000", "count past the data"},
        {"map", "0:3FF0", "colon form damaged"},
        {"map", "1:6964", "colon form damaged"},
        {"map", "0:3FF0000000000000000000000000000000000000:4000000000000000", "colon form damaged"},
        {"map", "0:3FF0000000000000:4000000000000000,X", "colon form damaged"},
        {"map", "1:6:3FF0000000000000", "colon form damaged"},
    };
    for (const auto& c : cases) {
        CDS_List list;
        CDS_Queue queue;
        CDS_Grid grid(1, 1);
        CDS_Priority priority;
        CDS_Map map;
        const RValue keep = Real(7);
        list.Add(&keep);
        queue.Enqueue(&keep);
        // Clear on a grid fills its cells with the given value, so the one cell holds 7.
        grid.Clear(&keep);
        priority.Add(&keep, &keep);
        map.Add(&keep, &keep);
        const std::string kind = c.kind;
        // Starting from true means that a kind matching no branch below fails the test.
        bool read = true;
        const std::string printed = PrintedBy([&] {
            if (kind == "list") read = list.Read(c.text.c_str(), false);
            if (kind == "queue") read = queue.Read(c.text.c_str(), false);
            if (kind == "grid") read = grid.Read(c.text.c_str(), false);
            if (kind == "priority") read = priority.Read(c.text.c_str(), false);
            if (kind == "map") read = map.Read(c.text.c_str());
        });
        EXPECT_FALSE(read) << c.text.substr(0, 60);
        EXPECT_EQ(printed, "Refused ds_" + kind + " text: " + c.fault + "\n") << c.text.substr(0, 60);
        EXPECT_TRUE(list.Size() == 1 && IsReal(list.GetItem(0), 7) && queue.Size() == 1 && grid.width == 1 &&
                    IsReal(grid.Cell(0, 0), 7) && priority.Size() == 1 && map.Size() == 1)
            << c.text.substr(0, 60);
    }
}

TEST_F(DsTextFormArrayTest, ArraysWriteAndReadAndAStructReadsBackUndefined)
{
    RefDynamicArrayOfRValue* array = NewArray(2);
    RValue arrayValue = ArrayValue(array);
    KWObjectBase* object = NewStruct();
    const RValue structValue = ObjectValue(object);
    CDS_List list;
    list.Add(&arrayValue);
    list.Add(&structValue);
    std::string text;
    // A struct has no text form: the writer prints its kind, 6, and writes that kind with no value
    // after it. Reading it back gives undefined.
    EXPECT_EQ(PrintedBy([&] { text = Taken(list.Write()); }), "Attempting to WriteValue for unsupported type 6\n");
    EXPECT_EQ(text, "2F010000" + Hex32(2) + Hex32(2) + Hex32(2) + Hex32(0) + "0000000000000000" + Hex32(0) +
                        "000000000000F03F" + Hex32(6));
    CDS_List read;
    ASSERT_TRUE(read.Read(text.c_str(), false));
    ASSERT_EQ(RValueKind(read.GetItem(0)), ValueKind_Array);
    EXPECT_EQ(read.GetItem(0)->array->length, 2);
    EXPECT_TRUE(IsReal(&read.GetItem(0)->array->elements[1], 1));
    EXPECT_EQ(RValueKind(read.GetItem(1)), ValueKind_Undefined);
    EXPECT_NE(read.proxy, nullptr) << "a read array needs the collector to see it";
}

TEST_F(DsTextFormArrayTest, AnArrayHoldingItselfWritesWithoutEndlessRecursion)
{
    RefDynamicArrayOfRValue* array = NewArray(1);
    // The array becomes its own only element, so following it never reaches an end.
    SetElement(array, 0, ArrayValue(array));
    const RValue value = ArrayValue(array);
    CDS_List list;
    list.Add(&value);
    std::string text;
    const std::string printed = PrintedBy([&] { text = Taken(list.Write()); });
    EXPECT_EQ(printed, "Attempting to WriteValue for an array nested deeper than 64 levels\n");
    std::string expected = "2F010000" + Hex32(1);
    // Sixty-four levels are written as arrays of one element. The next one is cut short as an
    // array of length 0, which keeps the text well formed.
    for (int depth = 0; depth < 64; ++depth) expected += Hex32(2) + Hex32(1);
    expected += Hex32(2) + Hex32(0);
    EXPECT_EQ(text, expected);
    // Overwriting the element breaks the cycle before the list lets go of the array.
    SetElement(array, 0, Real(0));
    list.Clear();
}
