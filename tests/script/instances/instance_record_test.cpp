// An instance written into a buffer and read back into another: every field, the path and
// timeline record, members, the live list bits, and every record cut short.
#include "script/instances/instance.h"

#include "core/streams/buffer.h"
#include "core/values/value_copy.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The fixture fills one instance, serialises it into a growing buffer and returns the bytes, and a
// second instance made without an object reads them from a fixed buffer of exactly that length.
// The tests compare the two, or first alter or shorten the bytes and check what the reader
// accepts. The object table must be set up before an instance of the object is made.
constexpr int32_t kObject = 3;
constexpr int32_t kMember = 7;

class InstanceRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        ObjectTable_Init();
        Object_InsertNamed(kObject);
    }
    void TearDown() override
    {
        // Instances are freed while the object they belong to still exists; the table goes last.
        for (CInstance* instance : made) instance->Free(false);
        Object_FreeAll();
    }

    // Ids follow the number made so far, 100001 and then 100002, so no two instances in a test
    // share one. A negative object gives an instance with no object and passes false as the last
    // argument.
    CInstance* Make(int32_t object = kObject)
    {
        auto* instance = new CInstance(0, 0, 100001 + int32_t(made.size()), object, object >= 0);
        made.push_back(instance);
        return instance;
    }

    // A record of an instance with a path position of 1.5 asked for, alarms and a member.
    std::vector<uint8_t> Written(bool withPath, bool withMember)
    {
        CInstance* source = Make();
        source->x = 12.5f;
        source->imageAngle = 30.0f;
        source->alarms[11] = 4;
        source->layer = 9;
        source->flags |= InstanceFlag_Persistent;
        if (withPath) {
            // This comes before the next line because that one dereferences pathAndTimeline, which
            // stays null on an instance given no path or timeline.
            source->SetPathIndex(2);
            // Assigned to the field directly, so the record holds 1.5 and the limit to 1.0 shows
            // up only on reading.
            source->pathAndTimeline->pathPosition = 1.5f;
            source->SetTimelineSpeed(3.0f);
        }
        if (withMember) {
            source->CreateMemberMap();
            *source->GetOrAddMember(kMember) = RValue_Real(42);
        }
        Buffer_Standard buffer(0, BufferKind_Grow, 1);
        source->Serialise(&buffer);
        // The bytes are copied out up to usedSize because the buffer ends with this function.
        return std::vector<uint8_t>(buffer.data, buffer.data + buffer.usedSize);
    }

    static bool Read(CInstance* target, const std::vector<uint8_t>& bytes, bool relink)
    {
        // The buffer takes a writable pointer, so it works on a copy, which is declared first and
        // so outlives it.
        std::vector<uint8_t> copy = bytes;
        Buffer_Standard buffer(copy.data(), int32_t(copy.size()), BufferKind_Fixed, 1, false);
        return target->Deserialise(&buffer, relink);
    }

    std::vector<CInstance*> made;
};

TEST_F(InstanceRecord, ARecordReadsBackIntoAnotherInstance)
{
    for (bool withPath : {false, true}) {
        for (bool withMember : {false, true}) {
            const std::vector<uint8_t> bytes = Written(withPath, withMember);
            // Made without an object, so the object index checked below can only have come from
            // the record.
            CInstance* target = Make(-1);
            ASSERT_TRUE(Read(target, bytes, true)) << withPath << withMember;
            // Written made the source just before this target, so it is second from the end. In
            // the first round that is id 100001, replacing the 100002 the target was made with.
            EXPECT_EQ(target->id, made[made.size() - 2]->id);
            EXPECT_EQ(target->objectIndex, kObject);
            EXPECT_EQ(target->x, 12.5f);
            EXPECT_EQ(target->imageAngle, 30.0f);
            EXPECT_EQ(target->alarms[11], 4);
            EXPECT_EQ(target->layer, 9);
            EXPECT_TRUE(target->flags & InstanceFlag_Persistent);
            EXPECT_EQ(target->pathAndTimeline != nullptr, withPath);
            if (withPath) {
                EXPECT_EQ(target->pathAndTimeline->pathIndex, 2);
                EXPECT_EQ(target->pathAndTimeline->pathPosition, 1.0f) << "clamped by its setter";
                EXPECT_EQ(target->pathAndTimeline->timelineSpeed, 3.0f);
            }
            const RValue* member = target->FindMember(kMember);
            EXPECT_EQ(member != nullptr, withMember);
            if (member != nullptr) {
                EXPECT_EQ(member->real, 42);
            }
        }
    }
}

TEST_F(InstanceRecord, TheLiveListBitsStayTheInstancesOwn)
{
    std::vector<uint8_t> bytes = Written(false, false);
    // The stored flags word claims every list bit.
    const uint32_t claimed = InstanceFlag_OnLayer | InstanceFlag_InCollisionTree | InstanceFlag_ObjectChanged |
                             InstanceFlag_InInactiveList | InstanceFlag_Deactivated;
    // The flags word sits in bytes 4 to 7, low byte first: b = 1 puts bits 8 to 15 into byte 5.
    // Using OR keeps the flags already stored.
    for (int b = 0; b < 4; ++b) bytes[size_t(4 + b)] |= uint8_t(claimed >> (8 * b));
    CInstance* target = Make(-1);
    ASSERT_TRUE(Read(target, bytes, true));
    // Of the claimed bits only the deactivated one may come from the record; the others describe
    // lists this target was never put in.
    EXPECT_EQ(target->flags & (claimed & ~InstanceFlag_Deactivated), 0u);
    EXPECT_TRUE(target->flags & InstanceFlag_Deactivated);
    const CObjectDef* definition = ObjectHash_Find(kObject);
    for (auto* node = definition->instances.head; node != nullptr; node = node->next)
        EXPECT_NE(node->payload, target) << "a deactivated instance is not relinked";
}

TEST_F(InstanceRecord, EveryRecordCutShortIsRefused)
{
    // Path and member are both included, so the cuts also fall inside those optional parts.
    const std::vector<uint8_t> bytes = Written(true, true);
    // Runs from an empty record to one lacking only its last byte; the whole record is left out
    // because it would be accepted.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CInstance* target = Make(-1);
        EXPECT_FALSE(Read(target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), false)) << cut;
    }
}

TEST_F(InstanceRecord, AMemberCountPastTheBytesIsRefused)
{
    std::vector<uint8_t> bytes = Written(false, false);
    // The count is the last word: 1,000,000 members in no bytes.
    const uint32_t count = 1000000;
    // Written low byte first, 1,000,000 becomes 40 42 0F 00 in hexadecimal.
    for (int b = 0; b < 4; ++b) bytes[bytes.size() - 4 + size_t(b)] = uint8_t(count >> (8 * b));
    EXPECT_FALSE(Read(Make(-1), bytes, false));
}

}  // namespace
