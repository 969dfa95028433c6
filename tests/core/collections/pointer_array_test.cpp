/*
 * Checks which elements the pointer arrays and the linked list delete, and in what order.
 * Destructors of the sample types append their id to the shared vector deleted, so a test can
 * compare both the number and the order of deletions. Fill sizes an array through SetLength and
 * stores the pointers; the test then releases, resizes, clears or destroys the array and reads the
 * record. The record outlives a single test, so it must be emptied before a test relies on it.
 */
#include "core/collections/counted_array.h"
#include "core/collections/linked_list.h"
#include "core/collections/pointer_array.h"
#include "core/memory/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace {

std::vector<int> deleted;

// A table element without a virtual destructor, deleted as the exact type held.
struct Room {
    int id;
    ~Room() { deleted.push_back(id); }
};

struct Payload {
    virtual ~Payload() = default;
};

// Deleted through the base's virtual destructor.
struct Emitter : Payload {
    explicit Emitter(int i) : id(i) {}
    ~Emitter() override { deleted.push_back(id); }
    int id;
};

// The element type comes from the array's data member: for cArray<Room*>, data is a Room** and the
// vector holds Room*. That type is not deduced, so callers can pass a braced list. Elements are
// stored over the slots without releasing what was there, so an owning array must be empty
// beforehand. A failed ASSERT_TRUE leaves only Fill, not the calling test.
template <typename Array>
void Fill(Array* array, std::vector<typename std::remove_pointer_t<decltype(array->data)>> elements)
{
    ASSERT_TRUE(array->SetLength(static_cast<int64_t>(elements.size())));
    for (size_t i = 0; i < elements.size(); ++i) array->data[i] = elements[i];
}

class PointerArray : public ::testing::Test {
protected:
    void SetUp() override { deleted.clear(); }
};

}  // namespace

TEST_F(PointerArray, ReleaseOutsideTheArrayChangesNothing)
{
    Room a{1};
    cArray<Room*> plain;
    cOwningArrayDelete<Room*> owning;
    Fill(&plain, {&a, &a});
    Fill(&owning, {nullptr, nullptr});
    // Index 2 equals the length and is the first one out of range; the 64-bit extremes catch a
    // check that does arithmetic on the index first.
    for (int64_t i : {int64_t{2}, int64_t{-1}, INT64_MIN, INT64_MAX}) {
        EXPECT_FALSE(plain.ReleaseElement(i)) << i;
        EXPECT_FALSE(owning.ReleaseElement(i)) << i;
    }
    EXPECT_EQ(plain.data[0], &a);
    EXPECT_EQ(plain.data[1], &a);
    EXPECT_TRUE(deleted.empty());

    cArray<Room*> noStorage;
    // A length without storage has to be refused because data is null. The length returns to 0
    // before the destructor runs, so it does not find three elements behind a null pointer.
    noStorage.length = 3;
    EXPECT_FALSE(noStorage.ReleaseElement(0));
    noStorage.length = 0;
}

TEST_F(PointerArray, ThePlainArrayOnlyForgetsItsElements)
{
    Room a{1};
    Room b{2};
    {
        cArray<Room*> plain;
        Fill(&plain, {&a, &b});
        EXPECT_TRUE(plain.ReleaseElement(0));
        EXPECT_EQ(plain.data[0], nullptr);
        EXPECT_EQ(plain.data[1], &b);
    }
    // Read while a and b are still alive, since their own destructors append 2 and 1 when the test
    // ends.
    EXPECT_TRUE(deleted.empty());
}

TEST_F(PointerArray, OwningArrayDeletesEachElementExactlyOnce)
{
    {
        cOwningArrayDelete<Room*> rooms;
        Fill(&rooms, {new Room{1}, nullptr, new Room{3}, new Room{4}});
        // A null slot inside the range still reports success. Slot 2 is null after its deletion,
        // so releasing it again deletes nothing, and the destructor is left with 1 and 4, in index
        // order.
        EXPECT_TRUE(rooms.ReleaseElement(1));
        EXPECT_TRUE(deleted.empty());
        EXPECT_TRUE(rooms.ReleaseElement(2));
        EXPECT_EQ(deleted, std::vector<int>{3});
        EXPECT_TRUE(rooms.ReleaseElement(2));
        EXPECT_EQ(deleted, std::vector<int>{3});
    }
    EXPECT_EQ(deleted, (std::vector<int>{3, 1, 4}));
}

TEST_F(PointerArray, OwningArrayDeletesThroughTheVirtualDestructor)
{
    {
        cOwningArrayDelete<Payload*> emitters;
        Fill(&emitters, {new Emitter(7), new Emitter(8)});
        emitters.Clear();
        EXPECT_EQ(emitters.length, 0);
        EXPECT_EQ(emitters.data, nullptr);
        EXPECT_EQ(deleted, (std::vector<int>{7, 8}));
    }
    EXPECT_EQ(deleted.size(), 2u);
}

TEST_F(PointerArray, DestroyingThroughTheBaseUsesTheOwningRelease)
{
    // While a base destructor runs, virtual calls no longer reach the derived class, so the
    // elements must be released before the owning part is gone.
    cArray<Room*>* rooms = new cOwningArrayDelete<Room*>;
    Fill(rooms, {new Room{5}, new Room{6}});
    delete rooms;
    EXPECT_EQ(deleted, (std::vector<int>{5, 6}));
}

TEST_F(PointerArray, FreeingArrayHandsTextsBackToTheMemoryManager)
{
    cOwningArrayFree<char*> texts;
    Fill(&texts, {MemoryManager_StrDup("one"), nullptr, MemoryManager_StrDup("three")});
    EXPECT_TRUE(texts.ReleaseElement(0));
    EXPECT_EQ(texts.data[0], nullptr);
    EXPECT_STREQ(texts.data[2], "three");
}

TEST_F(PointerArray, ClearingAnEmptyArrayLeavesItsBlock)
{
    cArray<Room*> plain;
    void* block = MM_Alloc(64, true);
    plain.data = static_cast<Room**>(block);
    // The length is still 0, so Clear finds nothing to do and does not free data. The test frees
    // the block itself and resets data, leaving the destructor nothing to free twice.
    plain.Clear();
    EXPECT_EQ(plain.data, block);
    MemoryManager_Free(block);
    plain.data = nullptr;
}

TEST_F(PointerArray, SetLengthGrowsWithNullSlotsAndReleasesWhatItDrops)
{
    cOwningArrayDelete<Room*> rooms;
    Fill(&rooms, {new Room{1}, new Room{2}});
    ASSERT_TRUE(rooms.SetLength(6));
    EXPECT_EQ(rooms.length, 6);
    EXPECT_EQ(rooms.data[0]->id, 1);
    EXPECT_EQ(rooms.data[1]->id, 2);
    for (int i = 2; i < 6; ++i) EXPECT_EQ(rooms.data[i], nullptr) << i;

    rooms.data[4] = new Room{5};
    // Shrinking from 6 to 1 releases slots 1 to 5 in index order: ids 2 and 5 are recorded and the
    // null slots add nothing.
    ASSERT_TRUE(rooms.SetLength(1));
    EXPECT_EQ(deleted, (std::vector<int>{2, 5}));
    EXPECT_EQ(rooms.length, 1);
    EXPECT_EQ(rooms.data[0]->id, 1);

    ASSERT_TRUE(rooms.SetLength(0));
    EXPECT_EQ(deleted, (std::vector<int>{2, 5, 1}));
    EXPECT_EQ(rooms.data, nullptr);
    EXPECT_EQ(rooms.length, 0);
}

TEST_F(PointerArray, SetLengthBelowZeroEmptiesAndHugeLengthsAreRefused)
{
    cOwningArrayDelete<Room*> rooms;
    Fill(&rooms, {new Room{1}});
    // The byte size for INT64_MAX pointers does not fit in 64 bits. The refusal must come before
    // any element is released, so Room 1 survives until the negative length empties the array.
    EXPECT_FALSE(rooms.SetLength(INT64_MAX));
    EXPECT_EQ(rooms.length, 1);
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(rooms.SetLength(-4));
    EXPECT_EQ(rooms.length, 0);
    EXPECT_EQ(rooms.data, nullptr);
    EXPECT_EQ(deleted, std::vector<int>{1});
}

TEST_F(PointerArray, SetLengthZeroFillsEvenOverUsedMemory)
{
    cArray<Room*> plain;
    ASSERT_TRUE(plain.SetLength(64));
    // The pattern leaves invalid pointers, which only a plain array can hold because it never
    // deletes them. Slot 0 keeps its pattern through both resizes, so the check starts at slot 1.
    std::memset(static_cast<void*>(plain.data), 0xAB, 64 * sizeof(Room*));
    ASSERT_TRUE(plain.SetLength(1));
    ASSERT_TRUE(plain.SetLength(64));
    for (int i = 1; i < 64; ++i) ASSERT_EQ(plain.data[i], nullptr) << i;
}

TEST(CountedArray, FreeGivesTheBlockBackAndZeroesTheCount)
{
    CountedArray<int> array;
    array.count = 3;
    array.data = static_cast<int*>(MM_Alloc(3 * sizeof(int), true));
    CountedArray_Free(&array);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.data, nullptr);
    CountedArray_Free(&array);
}

TEST(SLinkedList, DeleteAllDeletesEveryPayloadAndNode)
{
    deleted.clear();
    SLinkedList<Payload> list;
    for (int id : {1, 2, 3}) {
        // The node is linked by hand as next, previous, payload. Nodes and payloads come from new
        // because DeleteAll deletes both.
        auto* node = new SLinkedListNode<Payload>{nullptr, list.tail, new Emitter(id)};
        (list.tail ? list.tail->next : list.head) = node;
        list.tail = node;
        ++list.count;
    }
    list.DeleteAll();
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0);
    list.DeleteAll();
    EXPECT_EQ(deleted.size(), 3u);
}

// Every change of the list leaves first naming the head's payload, so its readers never see a
// removed or stale payload.
TEST(SLinkedList, FirstIsTheHeadsPayloadAfterEveryChange)
{
    Emitter a(1), b(2), c(3);
    SLinkedList<Payload> list;
    const auto firstMatchesHead = [&list] { return list.first == (list.head != nullptr ? list.head->payload : nullptr); };
    // The list runs through a, ab, abc, ac, c, ca, a, a again (c is no longer listed), empty, b,
    // empty. That covers removing the middle, the head, a missing payload and the last node, and
    // appending after the list ran empty.
    const std::function<void()> changes[] = {
        [&] { list.Append(&a); },  [&] { list.Append(&b); },  [&] { list.Append(&c); },
        [&] { list.Remove(&b); },  [&] { list.Remove(&a); },  [&] { list.Append(&a); },
        [&] { list.Remove(&c); },  [&] { list.Remove(&c); },  [&] { list.Remove(&a); },
        [&] { list.Append(&b); },  [&] { list.Clear(); },
    };
    EXPECT_TRUE(firstMatchesHead());
    for (size_t at = 0; at < std::size(changes); ++at) {
        changes[at]();
        EXPECT_TRUE(firstMatchesHead()) << "after change " << at;
    }
    EXPECT_EQ(list.first, nullptr);
}
