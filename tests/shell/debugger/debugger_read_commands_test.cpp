// The debugger's read commands through the link's dispatch, as tables of cases: ds contents from
// a start, buffer pages, instances by id, addresses checked against the collector's table, setting
// a ds element, the status reply's queue, struct members through their getters, and watches with
// their fix-ups.
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/collections/little_endian.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/errors/stack_overflow.h"
#include "core/errors/stack_trace.h"
#include "core/methods/property_accessor.h"
#include "core/gc/collector_test_support.h"
#include "core/objects/global_object.h"
#include "core/objects/variable_names.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "datafile/bytecode_assembler.h"
#include "net/debugger/debug_packet.h"
#include "net/debugger/debugger_link.h"
#include "net/sockets/framed_packets.h"
#include "script/code/code.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_locals.h"
#include "script/vm/vm_run.h"
#include "shell/debugger/debug_fragments.h"
#include "shell/debugger/debugger_packet_body.h"
#include "shell/debugger/debug_values.h"
#include "shell/debugger/debugger_commands.h"
#include "shell/variables/instance_variables.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_teardown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each test builds a PacketBody, hands it to Send, and reads the answer field by field in the
// order it was written, so a field too many or too few shifts every check after it. SetUp fills
// the builtin tables the commands look names up in. TearDown empties those tables, the queue, the
// id map, buffers and containers, which are shared by the whole process.
class DebuggerReads : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        Variable_InitBuiltins(InstanceVariables_Register);
        // Gives the function fix-up cases a name that resolves. No test looks at the 42 it would
        // return.
        Builtin_Register("debug_answer", [](RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(42); }, 0);
        DebuggerCommands_Install();
        // NewRuntime is shared by the whole process, so the value found here is kept for TearDown
        // to put back.
        savedNewRuntime_ = NewRuntime;
        NewRuntime = true;
    }
    void TearDown() override
    {
        NewRuntime = savedNewRuntime_;
        // The collector frees the debugger's own instance with every other object.
        DebuggerInstance = nullptr;
        Debugger_Services() = {};
        // The queue and its overflow flag go together: a test that stopped halfway would otherwise
        // hand its messages or a raised flag to the next one.
        DebugMessages.clear();
        DebugMessagesOverflowed = false;
        InstanceIdMap_Clear();
        Buffer_FreeAll();
        Ds_DestroyAll();
        Variable_FreeBuiltins();
        Function_FreeTable();
        CollectorTest::TearDown();
    }

    // The reply's data after its 12-byte header, read as the debugger reads it.
    DebugPacketReader Send(uint32_t command, const PacketBody& body)
    {
        // The request header is four words: the magic at 0, the header word at 4, the packet's
        // size at 8 and the command at 12. The body starts at 16.
        std::vector<uint8_t> packet(16);
        LittleEndian_Write<uint32_t>(packet.data(), kDebuggerMagic);
        LittleEndian_Write<uint32_t>(packet.data() + 4, kDebuggerHeaderWord);
        LittleEndian_Write<uint32_t>(packet.data() + 12, command);
        packet.insert(packet.end(), body.Bytes().begin(), body.Bytes().end());
        // Written only once the body is in place, because the size counts the header too: a status
        // request with two words of body is 16 + 8 = 24 bytes.
        LittleEndian_Write<uint32_t>(packet.data() + 8, uint32_t(packet.size()));
        testing::internal::CaptureStdout();
        ProcessDebugPacket(reply_, packet.data(), uint32_t(packet.size()));
        printed_ = testing::internal::GetCapturedStdout();
        EXPECT_GE(reply_.size(), 12u);
        // The reply's header is one word shorter than the request's: its whole size stands at 4
        // and the command it answers at 8, so the data starts at 12.
        EXPECT_EQ(LittleEndian_Read<uint32_t>(reply_.data() + 4), reply_.size());
        EXPECT_EQ(LittleEndian_Read<uint32_t>(reply_.data() + 8), command);
        // The reader is given reply_'s own bytes, and the next Send passes the same vector to be
        // filled, so finish reading one reply before sending another packet.
        return DebugPacketReader(reply_.data() + 12, reply_.size() - 12);
    }

    // Asks for the members of `box`, a global struct, after giving it a member `name` whose
    // getter is `getter`; the reply is read past the box's id, up to the count of its members.
    DebugPacketReader SendBoxWithAccessor(KWObjectBase* box, const char* name, CompiledFn getter)
    {
        RValue accessorValue = ObjectValue(CreatePropertyAccessor(nullptr, getter, nullptr));
        KWObjectBase::AddValueMember(box, name, &accessorValue, 0);
        RValue boxValue = ObjectValue(box);
        // Hanging the box under the global object keeps it reachable, so a collection before the
        // command runs cannot free it and make its address unknown.
        KWObjectBase::AddValueMember(globalObject, "box", &boxValue, 0);
        // Command 8 takes a count and then that many 64-bit addresses. The answer repeats the
        // count and the address and then says 1 for found, which is what the next three reads step
        // over.
        DebugPacketReader in = Send(8, PacketBody().U32(1).U64(reinterpret_cast<uint64_t>(box)));
        EXPECT_EQ(in.U32(), 1u);
        in.U64();
        EXPECT_EQ(in.U32(), 1u);
        return in;
    }

    // Text in a reply counts its closing zero in its length: "hp" arrives as length 3 and loses
    // the zero here. PacketBody::Text writes requests without that zero, so the two directions are
    // not interchangeable. A length of 0 has nothing to drop, and pop_back on an empty string is
    // undefined.
    static std::string ReadText(DebugPacketReader& in)
    {
        std::string text = in.Bytes(in.U32());
        if (!text.empty()) text.pop_back();
        return text;
    }

    std::vector<uint8_t> reply_;
    std::string printed_;
    bool savedNewRuntime_ = false;
};

// A call level that has not needed its locals object lists its slot cells as the object made from
// them lists its members.
TEST_F(DebuggerReads, LocalsStillInSlotCellsListAsTheirObjectWould)
{
    VMBuffer buffer;
    buffer.firstSlotLocal = 7;
    buffer.localSlotCount = 3;
    CCode code(0x7FFFFFF0, 0);
    code.localsCount = 3;
    // The middle cell is unset, so of the three slots only two count as locals, which is the 2
    // expected in the first word below.
    RValue cells[3] = {RValue_Real(1), VMUnsetCell, RValue_Real(3)};
    VMExec run;
    run.code = &code;
    run.buffer = &buffer;
    run.slotCells = cells;
    std::vector<uint8_t> fromCells, fromObject;
    DebugReply cellsReply(fromCells);
    // This must come before VM_LocalsOf: once that has made the locals object, the same call lists
    // the object and there would be nothing to compare it with.
    Debug_WriteLocals(cellsReply, &run);
    KWObjectBase* locals = VM_LocalsOf(&run);
    ASSERT_NE(locals, nullptr);
    DebugReply objectReply(fromObject);
    Debug_WriteLocals(objectReply, &run);
    EXPECT_EQ(fromCells, fromObject);
    ASSERT_GE(fromCells.size(), 4u);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(fromCells.data()), 2u);
    // No VM run ends here to clean up after itself, so the test frees the locals object it asked
    // for.
    VM_FreeLocals(locals);
}

TEST_F(DebuggerReads, DsContentsSendAtMostFiftyFromTheStart)
{
    const int32_t list = DsList_Create();
    for (int32_t i = 0; i < 60; ++i) {
        // Each element equals its own position, so the first value of a reply shows where the
        // sending really began: from 20, the first value must be 20.
        RValue value = RValue_Real(i);
        DsList_FromIndex(list)->Add(&value);
    }
    const int32_t small = DsGrid_Create(10, 10);
    const int32_t large = DsGrid_Create(30, 30);
    struct Case {
        const char* name;
        uint32_t type;
        int32_t index;
        int32_t start;
        uint32_t first;   // size, or the grid's width
        uint32_t second;  // count, or the grid's columns sent
        double firstValue;
    };
    // A start of -1 asks for the sizes first: the list of 60 then sends no element, the 10 x 10
    // grid sends all its columns and the 30 x 30 one none. From 20 the list sends 60 - 20 = 40,
    // from 55 it sends 5, and a start past the end sends nothing but still answers the size.
    const Case cases[] = {
        {"a list from -1", 0, list, -1, 60, 0, 0},
        {"a list from 20", 0, list, 20, 60, 40, 20},
        {"a list from 55", 0, list, 55, 60, 5, 55},
        {"a list from past its end", 0, list, 70, 60, 0, 0},
        {"a small grid from -1", 5, small, -1, 10, 10, 0},
        {"a large grid from -1", 5, large, -1, 30, 0, 0},
        {"a grid from column 3", 5, small, 3, 10, 1, 0},
        {"a grid from past its width", 5, small, 12, 10, 0, 0},
    };
    for (const Case& entry : cases) {
        DebugPacketReader in = Send(13, PacketBody().U32(1).U32(entry.type).U32(uint32_t(entry.index)).U32(uint32_t(entry.start)));
        EXPECT_EQ(in.U32(), 1u) << entry.name;
        EXPECT_EQ(in.U32(), entry.type) << entry.name;
        EXPECT_EQ(in.U32(), uint32_t(entry.index)) << entry.name;
        // The start is echoed as used, not as asked: -1 comes back as 0, while 70 comes back as 70
        // although it is past the end.
        EXPECT_EQ(in.U32(), uint32_t(std::max(entry.start, 0))) << entry.name;
        EXPECT_EQ(in.U32(), entry.first) << entry.name;
        // Only a grid sends a second size. Both grids are square, so the expected width serves as
        // the height too.
        if (entry.type == 5) {
            EXPECT_EQ(in.U32(), entry.first) << entry.name;  // the height
        }
        const uint32_t sent = in.U32();
        EXPECT_EQ(sent, entry.second) << entry.name;
        // A grid counts columns, and each column carries one value for each row: 10 columns of the
        // small grid are 100 values, and the single column from 3 is 10.
        const uint32_t values = entry.type == 5 ? sent * entry.first : sent;
        for (uint32_t i = 0; i < values; ++i) {
            EXPECT_EQ(in.U32(), uint32_t(ValueKind_Number)) << entry.name;
            const double value = in.F64();
            if (i == 0) {
                EXPECT_EQ(value, entry.firstValue) << entry.name;
            }
        }
        EXPECT_EQ(in.Left(), 0u) << entry.name;
    }
    DebugPacketReader missing = Send(13, PacketBody().U32(1).U32(0).U32(99).U32(0));
    // Steps over the four echoed words (count, type, index, start) to the size, where all ones
    // stand for a missing container.
    missing.Skip(16);
    EXPECT_EQ(missing.U32(), 0xFFFFFFFFu) << "a container that does not exist";
}

TEST_F(DebuggerReads, AGridWithASideBelowOneSendsItsSizesAndNoColumn)
{
    // A width of -1 goes out as 0xFFFFFFFF, the same word that marks a missing container, so the
    // height and the column count after it are checked as well. Neither start may turn a negative
    // side into a number of cells to send.
    const std::pair<int32_t, int32_t> sizes[] = {{-1, 2}, {2, -1}, {0, 0}};
    for (const auto& [width, height] : sizes) {
        const int32_t grid = DsGrid_Create(width, height);
        for (const int32_t start : {-1, 0}) {
            DebugPacketReader in = Send(13, PacketBody().U32(1).U32(5).U32(uint32_t(grid)).U32(uint32_t(start)));
            in.Skip(16);
            EXPECT_EQ(in.U32(), uint32_t(width)) << width << " x " << height << " from " << start;
            EXPECT_EQ(in.U32(), uint32_t(height)) << width << " x " << height << " from " << start;
            EXPECT_EQ(in.U32(), 0u) << width << " x " << height << " from " << start;
            EXPECT_EQ(in.Left(), 0u) << width << " x " << height << " from " << start;
        }
    }
}

TEST_F(DebuggerReads, BufferPagesAreClampedToTheBuffer)
{
    const int32_t id = Buffer_Create(3000, BufferKind_Fixed, 1);
    IBuffer* buffer = Buffer_Get(id);
    // Every byte holds its page's number plus one: 1 up to byte 1023, 2 up to 2047 and 3 from
    // there to 2999. The first byte of a reply therefore tells which page was really sent.
    for (int32_t i = 0; i < 3000; ++i) buffer->data[i] = uint8_t(i / 1024 + 1);
    struct Case {
        int32_t id;
        uint32_t page;
        uint32_t offset;
        uint32_t length;
    };
    // Page 2 starts at 2 * 1024 = 2048 and has only 3000 - 2048 = 952 bytes left. Page 5 lies past
    // the end and is answered with that same last page. The ids id + 1 and -1 name no buffer.
    const Case cases[] = {{id, 0, 0, 1024}, {id, 2, 2048, 952}, {id, 5, 2048, 952}, {id + 1, 0, 0, 0}, {-1, 0, 0, 0}};
    for (const Case& entry : cases) {
        DebugPacketReader in = Send(16, PacketBody().U32(1).U32(uint32_t(entry.id)).U32(entry.page));
        EXPECT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U32(), uint32_t(entry.id));
        // For a missing buffer all ones stand where the size would be, and the fields of a real
        // buffer are not looked for.
        if (entry.id != id) {
            EXPECT_EQ(in.U32(), 0xFFFFFFFFu) << "no buffer " << entry.id;
            continue;
        }
        EXPECT_EQ(in.U32(), 3000u);
        EXPECT_EQ(in.U32(), uint32_t(BufferKind_Fixed));
        EXPECT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U32(), 0u);
        EXPECT_EQ(in.U32(), entry.offset) << "page " << entry.page;
        EXPECT_EQ(in.U32(), entry.length) << "page " << entry.page;
        const std::string bytes = in.Bytes(entry.length);
        EXPECT_EQ(uint8_t(bytes.front()), entry.offset / 1024 + 1);
        EXPECT_EQ(in.Left(), 0u);
    }
}

TEST_F(DebuggerReads, InstancesAnswerTheirRecordOrZero)
{
    auto* instance = new CInstance(12.5f, -4, 100007, 3, false);
    InstanceIdMap_Add(instance);
    *instance->GetOrAddMember(VarName_FindOrAdd("score")) = RValue_Real(99);
    // The unknown id is asked for last on purpose: the live instance's record has no fixed length
    // here, and the last entry can still be read from the end of the reply.
    DebugPacketReader in = Send(7, PacketBody().U32(3).U32(uint32_t(-5)).U32(100007).U32(4242));
    EXPECT_EQ(in.U32(), 3u);
    EXPECT_EQ(in.S32(), -5);
    EXPECT_EQ(in.U32(), 0u) << "a negative id";
    EXPECT_EQ(in.U32(), 100007u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 100007u);
    EXPECT_EQ(in.U32(), 3u);
    float x;
    float y;
    // The position travels as 32-bit floats, so the word's bits are copied. Converting the word as
    // a number would turn 12.5 into 1095237632.
    uint32_t bits = in.U32();
    std::memcpy(&x, &bits, 4);
    bits = in.U32();
    std::memcpy(&y, &bits, 4);
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, -4.0f);
    // The last entries: the instance's own member by name (its id is past the variable limit).
    const std::string rest(reinterpret_cast<const char*>(reply_.data()), reply_.size());
    // The length 6 is given so that the closing zero is part of what is searched for; without it
    // the string would stop at "score" and also match a longer name.
    EXPECT_NE(rest.find(std::string("score\0", 6)), std::string::npos);
    ASSERT_GE(reply_.size(), 12u);
    // An id that is not found takes just two words, the id and a 0, so the last 8 bytes are the
    // whole answer for 4242.
    DebugPacketReader tail(reply_.data() + reply_.size() - 8, 8);
    EXPECT_EQ(tail.U32(), 4242u);
    EXPECT_EQ(tail.U32(), 0u) << "an unknown id";
}

TEST_F(DebuggerReads, AddressesCountOnlyForLiveObjectsOfTheirKind)
{
    KWObjectBase* kept = NewStruct();
    KWObjectBase::AddRealMember(kept, "hp", 7, 0);
    RValue keptValue = ObjectValue(kept);
    KWObjectBase::AddValueMember(globalObject, "kept", &keptValue, 0);
    RefDynamicArrayOfRValue* array = NewArray(3);
    RValue arrayValue = ArrayValue(array);
    KWObjectBase::AddValueMember(globalObject, "list", &arrayValue, 0);
    // Nothing refers to this struct, and an address held as an integer does not keep it alive, so
    // CollectFully frees it. The struct and the array hung under the global object survive the
    // same collection.
    const auto freedAddress = reinterpret_cast<uint64_t>(NewStruct());
    CollectFully();
    const auto keptAddress = reinterpret_cast<uint64_t>(kept);
    const auto arrayAddress = reinterpret_cast<uint64_t>(array);
    struct Case {
        const char* name;
        uint32_t command;
        uint64_t address;
        uint32_t answer;  // found (8) or the length (12)
    };
    // An address counts only if the collector knows it now and its object is of the kind the
    // command asks for, so the live array is refused by command 8 and the live struct by command
    // 12. For an array a 0 is the answer to a refusal, in the place of its length.
    const Case cases[] = {
        {"a struct handed out", 8, keptAddress, 1},
        {"a struct freed since", 8, freedAddress, 0},
        {"an address never handed out", 8, 0x10, 0},
        {"an array as a struct", 8, arrayAddress, 0},
        {"an array handed out", 12, arrayAddress, 3},
        {"a struct as an array", 12, keptAddress, 0},
        {"an array freed since", 12, freedAddress, 0},
    };
    for (const Case& entry : cases) {
        PacketBody body;
        body.U32(1).U64(entry.address);
        // A record of command 12 has one more word after the address than a record of command 8.
        if (entry.command == 12) body.U32(0);
        DebugPacketReader in = Send(entry.command, body);
        EXPECT_EQ(in.U32(), 1u) << entry.name;
        EXPECT_EQ(in.U64(), entry.address) << entry.name;
        EXPECT_EQ(in.U32(), entry.answer) << entry.name;
        if (entry.command == 8 && entry.answer == 1) {
            EXPECT_EQ(in.U32(), 1u) << "one member";
            EXPECT_EQ(ReadText(in), "hp");
            EXPECT_EQ(in.U32(), uint32_t(ValueKind_Number));
            EXPECT_EQ(in.F64(), 7.0);
        }
    }
}

TEST_F(DebuggerReads, SettingADsElementTakesOnlyPositionsInside)
{
    const int32_t list = DsList_Create();
    RValue zero = RValue_Real(0);
    DsList_FromIndex(list)->Add(&zero);
    DsList_FromIndex(list)->Add(&zero);
    struct Case {
        const char* name;
        uint32_t index;
        uint32_t key;
        uint32_t set;
    };
    // The list has two elements, so position 1 is the last one that can be set. Position 2 equals
    // the size and is refused; setting does not make the list longer.
    const Case cases[] = {
        {"the second element", uint32_t(list), 1, 1},
        {"past the end", uint32_t(list), 2, 0},
        {"a list that does not exist", 77, 0, 0},
    };
    for (const Case& entry : cases) {
        // The word before the value tells how to read it: 1 is followed by text, as here, and 0 by
        // a double, as in the last packet of this test.
        DebugPacketReader in = Send(17, PacketBody().U32(0).U32(entry.index).U32(entry.key).U32(0).U32(1).Text("new"));
        EXPECT_EQ(in.U32(), entry.set) << entry.name;
    }
    // The reply only claims success, so the element itself is read back, and its kind is checked
    // before its text is used.
    const RValue* second = DsList_FromIndex(list)->GetItem(1);
    ASSERT_EQ(RValueKind(second), ValueKind_String);
    EXPECT_STREQ(RValueStringText(second), "new");
    DebugPacketReader in = Send(17, PacketBody().U32(0).U32(uint32_t(list)).U32(0).U32(0).U32(0).F64(2.5));
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(DsList_FromIndex(list)->GetItem(0)->real, 2.5);
}

TEST_F(DebuggerReads, TheStatusSendsTheQueueAndClearsItsOverflow)
{
    // One message more than the 4096 the queue is expected to hold, so exactly the last one raises
    // the overflow flag.
    for (int32_t i = 0; i < 4097; ++i) DebugQueueMessage(1, "message %d", i);
    EXPECT_TRUE(DebugMessagesOverflowed);
    DebugPacketReader in = Send(1, PacketBody().U32(0x1234).U32(0));
    EXPECT_EQ(in.U32(), 0u) << "running";
    EXPECT_EQ(in.U32(), 0x1234u) << "the echo";
    const uint32_t samples = in.U32();
    // The number of samples is not fixed, so it is read and used to step over them, 4 bytes each,
    // and then over the 4 + 4 + 8 bytes of fields that stand before the queue.
    in.Skip(size_t(samples) * 4 + 4 + 4 + 8);
    // The number of messages is in the low 16 bits; the upper bits are masked off and not checked.
    EXPECT_EQ(in.U32() & 0xFFFF, 4096u);
    EXPECT_FALSE(DebugMessagesOverflowed);
    EXPECT_TRUE(DebugMessages.empty());
}

TEST_F(DebuggerReads, WatchesAnswerTheirValueOrUnableToEvaluate)
{
    // Watches in this test run against the fixture's global object, which is taken out again at
    // the end because it does not outlive the test.
    GlobalObject = globalObject;
    struct Case {
        const char* name;
        std::string text;
        const char* answer;  // null: the number 5
    };
    // An error while running and a function name that does not exist both end in the same text, so
    // a watch always has an answer in its place. A watch's own string shows that string fix-ups
    // reach the fragment's table.
    const Case cases[] = {
        {"a sum", "push.i 2\npush.i 3\nadd.i.i\nret.i", nullptr},
        {"a division by a string", "push.i 1\npush.s \"a\"\ndiv.s.i\nret.v", "Unable to evaluate"},
        {"a string of its own", "push.s \"seen\"\nret.s", "seen"},
        {"a function that does not exist", "call.i no_such_function 0\nret.v", "Unable to evaluate"},
    };
    for (const Case& entry : cases) {
        PacketBody body;
        body.U32(1);
        Watch(body, 9, entry.text);
        DebugPacketReader in = Send(10, body);
        EXPECT_EQ(in.U32(), 1u) << entry.name;
        EXPECT_EQ(in.U32(), 9u) << entry.name;
        const uint32_t kind = in.U32();
        // Adding two Int32 values gives an Int32, so the sum is read as 4 bytes. Reading it as a
        // double would run past the value.
        if (entry.answer == nullptr) {
            EXPECT_EQ(kind & ValueKindMask, uint32_t(ValueKind_Int32)) << entry.name;
            EXPECT_EQ(in.S32(), 5) << entry.name;
        } else {
            EXPECT_EQ(kind, uint32_t(ValueKind_String)) << entry.name;
            EXPECT_EQ(ReadText(in), entry.answer) << entry.name;
        }
        // An error left pending by a watch would show up in the game's own code, so it must be
        // gone once the reply is made.
        EXPECT_FALSE(ScriptErrors.pending) << entry.name;
    }
    GlobalObject = nullptr;
}

TEST_F(DebuggerReads, AWatchThatNeverEndsAnswersAndTheGameGoesOn)
{
    PacketBody body;
    body.U32(2);
    // The branch goes to itself and never reaches ret.v, so only the instruction budget can end
    // this watch. The second watch in the same packet shows that the spent budget is not carried
    // over and that the reply stays in step.
    Watch(body, 1, "loop:\nb loop\nret.v");
    Watch(body, 2, "push.i 2\npush.i 3\nadd.i.i\nret.i");
    DebugPacketReader in = Send(10, body);
    EXPECT_EQ(in.U32(), 2u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), uint32_t(ValueKind_String));
    EXPECT_EQ(ReadText(in), "Unable to evaluate");
    EXPECT_EQ(in.U32(), 2u) << "the next watch runs with a budget of its own";
    EXPECT_EQ(in.U32() & ValueKindMask, uint32_t(ValueKind_Int32));
    EXPECT_EQ(in.S32(), 5);
    EXPECT_EQ(VMInstructionsLeft, -1) << "runs outside a watch have no budget";
    EXPECT_FALSE(ScriptErrors.pending);
}

TEST_F(DebuggerReads, WithNoRunHeldAWatchRunsOnTheDebuggersOwnInstance)
{
    ASSERT_EQ(DebuggerInstance, nullptr);
    VarName_FindOrAdd("mark");
    // The second watch only reads. It can answer 7 only if the instance the first one wrote to is
    // still the one used for the next packet.
    const char* watches[] = {"push.i 7\npop.v.i self.mark\npush.v self.mark\nret.v", "push.v self.mark\nret.v"};
    CInstance* first = nullptr;
    for (const char* text : watches) {
        PacketBody body;
        body.U32(1);
        Watch(body, 4, text);
        DebugPacketReader in = Send(10, body);
        EXPECT_EQ(in.U32(), 1u) << text;
        EXPECT_EQ(in.U32(), 4u) << text;
        const uint32_t kind = in.U32() & ValueKindMask;
        ASSERT_TRUE(kind == ValueKind_Int32 || kind == ValueKind_Number) << text << ": kind " << kind;
        // The 7 may come back as an Int32 or as a Number, and the kind decides whether 4 or 8
        // bytes are read.
        EXPECT_EQ(kind == ValueKind_Int32 ? double(in.S32()) : in.F64(), 7.0) << text;
        ASSERT_NE(DebuggerInstance, nullptr) << "made on first use";
        if (first == nullptr) first = DebuggerInstance;
        EXPECT_EQ(DebuggerInstance, first) << "and kept";
    }
    const RValue* mark = DebuggerInstance->FindMemberByName("mark");
    ASSERT_NE(mark, nullptr) << "the write went to the debugger's instance";
    EXPECT_EQ(RValueToReal(mark), 7);
}

TEST_F(DebuggerReads, AStructsAccessorIsSentAsItsGetterAnswers)
{
    KWObjectBase* box = NewStruct();
    KWObjectBase::AddRealMember(box, "plain", 3, 0);
    DebugPacketReader in = SendBoxWithAccessor(box, "computed", [](KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) {
        *result = RValue_Real(42);
        return result;
    });
    ASSERT_EQ(in.U32(), 2u);
    std::vector<std::pair<std::string, double>> members;
    for (int i = 0; i < 2; ++i) {
        std::string name = ReadText(in);
        EXPECT_EQ(in.U32(), uint32_t(ValueKind_Number)) << name;
        members.emplace_back(name, in.F64());
    }
    // Sorted by name because the order in which a struct's members are sent is not part of what is
    // tested.
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::pair<std::string, double>>{{"computed", 42.0}, {"plain", 3.0}}));
}

// Native code that recurses without end, checking the native stack at every level as compiled
// code does; the pad keeps each level on the stack.
int32_t GetterDescent(int32_t level)
{
    volatile char pad[256];
    pad[0] = char(level);
    NativeStack_Check();
    // Bounds the descent so that level + 1 cannot overflow; the stack check is expected to stop it
    // long before.
    if (level == INT32_MAX) return 0;
    // The addition after the call leaves work to do at each level, so the recursion cannot become
    // a loop that uses no stack.
    return GetterDescent(level + 1) + pad[0];
}

TEST_F(DebuggerReads, AGetterThatRecursesWithoutEndIsSentUndefinedAndTheGameGoesOn)
{
    // The limit found here is put back at the end, since NativeStack_InitBudget changes it for
    // every later test in the process. The limit kept after the call is the one the debugger must
    // restore once the getter has failed.
    const uintptr_t unmeasured = NativeStackLimit;
    NativeStack_InitBudget();
    const uintptr_t limit = NativeStackLimit;
    const StackTraceFrame* const head = StackTraceHead;
    KWObjectBase* box = NewStruct();
    DebugPacketReader in = SendBoxWithAccessor(box, "endless", [](KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) {
        *result = RValue_Real(GetterDescent(0));
        return result;
    });
    ASSERT_EQ(in.U32(), 1u);
    EXPECT_EQ(ReadText(in), "endless");
    EXPECT_EQ(in.U32(), uint32_t(ValueKind_Undefined));
    EXPECT_EQ(NativeStackLimit, limit) << "the game's limit is back";
    EXPECT_EQ(StackTraceHead, head);
    EXPECT_FALSE(ScriptErrors.pending);
    NativeStackLimit = unmeasured;
}

// The bytecode the getter below runs.
CCode* getterCode = nullptr;

// A getter is the debugger's code: bytecode it runs that never ends goes past its budget, and the
// member is sent undefined beside the others, with the game's state as before.
TEST_F(DebuggerReads, AGetterWhoseBytecodeNeverEndsIsSentUndefinedAndTheGameGoesOn)
{
    std::vector<uint8_t> bytes = datafile::AssembleBytecode("top:\nb top\nret.v").bytes;
    CCode code(0x7FFFFFF0, 0);
    code.code = new VMBuffer();
    // The VMBuffer only points at the assembled bytes, so the vector must stay alive, and must not
    // grow, for as long as the code can run.
    code.code->bytes = bytes.data();
    code.code->size = int32_t(bytes.size());
    // The getter captures nothing, so it reaches this local code through the global, which is
    // cleared at the end before the code goes out of scope.
    getterCode = &code;
    KWObjectBase* box = NewStruct();
    KWObjectBase::AddRealMember(box, "plain", 3, 0);
    DebugPacketReader in = SendBoxWithAccessor(box, "endless", [](KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**) {
        VM_Exec(getterCode, self, other, result, nullptr, 0, nullptr);
        return result;
    });
    ASSERT_EQ(in.U32(), 2u);
    std::vector<std::pair<std::string, uint32_t>> members;
    for (int i = 0; i < 2; ++i) {
        std::string name = ReadText(in);
        const uint32_t kind = in.U32();
        // An undefined member is sent as its kind alone, with no value behind it. Reading one
        // anyway would eat into the next member, and the check below that nothing is left would
        // fail.
        if (kind == ValueKind_Number) {
            EXPECT_EQ(in.F64(), 3.0);
        }
        members.emplace_back(name, kind);
    }
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::pair<std::string, uint32_t>>{{"endless", ValueKind_Undefined}, {"plain", ValueKind_Number}}));
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_EQ(VMInstructionsLeft, -1);
    EXPECT_FALSE(VMUseDebugLoop);
    EXPECT_FALSE(ScriptErrors.pending);
    // The dispatch table made for this code is given up while the bytes still exist, because it is
    // forgotten by their address and size, and a later allocation could get the same address.
    code.code->ReleaseDispatchTable();
    DispatchTable_Forget(bytes.data(), int32_t(bytes.size()));
    getterCode = nullptr;
}

TEST_F(DebuggerReads, FixUpsMustLieInsideTheFragment)
{
    VarName_FindOrAdd("seen");
    // Sixteen bytes are four words, at offsets 0, 4, 8 and 12.
    const std::string code(16, '\0');
    enum Kind { Variable, Function, String };
    struct Case {
        const char* name;
        Kind kind;
        uint32_t offset;
        bool taken;
    };
    // A variable needs its word and the one after it, so 8 is the last offset taken (8 + 8 = 16).
    // A function needs one word, so 12 is. A string's offset names the index word and its push is
    // the word before, so it must be from 4 to 12. Adding 4 to 0xFFFFFFFC in 32 bits gives 0,
    // which would look as if it lay inside.
    const Case cases[] = {
        {"a variable whose word is the first", Variable, 0, true},
        {"a variable whose word is the last", Variable, 8, true},
        {"a variable whose word is past the end", Variable, 12, false},
        {"a function at the last word", Function, 12, true},
        {"a function past the end", Function, 16, false},
        {"a string whose push is the first word", String, 4, true},
        {"a string whose index is the last word", String, 12, true},
        {"a string whose index is past the end", String, 16, false},
        {"a string with no word before it", String, 0, false},
        {"a string offset that wraps", String, 0xFFFFFFFC, false},
    };
    for (const Case& entry : cases) {
        PacketBody body;
        body.Text(code);
        if (entry.kind == Variable) body.U32(1).Text("seen").U32(1).U32(0).U32(entry.offset);
        else body.U32(0);
        if (entry.kind == Function) body.U32(1).Text("debug_answer").U32(1).U32(entry.offset);
        else body.U32(0);
        // The string table has its one entry in every case; only the list of places that use it,
        // which follows, changes.
        body.U32(1).Text("text");
        if (entry.kind == String) body.U32(1).U32(entry.offset);
        else body.U32(0);
        DebugPacketReader in(body.Bytes().data(), body.Bytes().size());
        DebugFragment fragment;
        EXPECT_EQ(DebugFragment_Read(in, false, &fragment), entry.taken) << entry.name;
        // A refused fragment is still read to its end, so that the next record in the same packet
        // is found where it starts.
        EXPECT_EQ(in.Left(), 0u) << entry.name << ": the reader stands after the fragment";
    }
}

TEST_F(DebuggerReads, FragmentsAndTheirStringsAreBounded)
{
    struct Case {
        const char* name;
        uint32_t codeBytes;
        uint32_t strings;
        bool taken;
    };
    // Both limits are themselves allowed. The case over the code limit adds 4 bytes, a whole word,
    // so it is refused for its size and not for a broken last word. An empty fragment is refused
    // too, as it has nothing to run.
    const Case cases[] = {
        {"64 KiB with 4096 strings", kDebugFragmentLimit, kDebugFragmentStringLimit, true},
        {"one byte more", kDebugFragmentLimit + 4, 1, false},
        {"one string more", 16, kDebugFragmentStringLimit + 1, false},
        {"no code", 0, 0, false},
    };
    for (const Case& entry : cases) {
        PacketBody body;
        body.Text(std::string(entry.codeBytes, '\0')).U32(0).U32(0).U32(entry.strings);
        for (uint32_t i = 0; i < entry.strings; ++i) body.Text("s");
        // No place uses the strings, so their number alone decides these cases.
        body.U32(0);
        DebugPacketReader in(body.Bytes().data(), body.Bytes().size());
        DebugFragment fragment;
        EXPECT_EQ(DebugFragment_Read(in, false, &fragment), entry.taken) << entry.name;
    }
}

}  // namespace
