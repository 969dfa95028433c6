/*
 * Checks that C++ allocation, through new and delete in their plain, array, aligned and nothrow
 * forms, runs on the memory manager. Objects with members their constructors leave unset show
 * whether new clears the memory, and blocks from the standard library are checked for being the
 * manager's. The failure tests follow an impossible request through the failure handler to the
 * exception or null that the caller sees.
 */
#include "core/memory/memory_manager.h"
#include "core/memory/memory_test_support.h"
#include "platform/system/thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Constructors that leave members unset: the runtime relies on those reading as zero.
template <size_t TailBytes>
struct PartlyInitialised {
    // Sets one member, which shows that the constructor ran; the others keep what operator new
    // left there.
    PartlyInitialised() : set(7) {}
    int set;
    int unset;
    unsigned char tail[TailBytes];
};

// An alignment of 64 is beyond what plain new guarantees on common platforms, so the compiler
// calls the aligned forms of new and delete.
struct alignas(64) OverAligned {
    OverAligned() : set(7) {}
    int set;
    int unset;
};

template <typename T>
bool UnsetMembersReadZero(const T& object)
{
    if (object.set != 7 || object.unset != 0) return false;
    // OverAligned has no tail, so the check is compiled only for types that do.
    if constexpr (requires { object.tail; }) {
        for (unsigned char byte : object.tail) {
            if (byte != 0) return false;
        }
    }
    return true;
}

// Makes and dirties objects again and again, so that each new one lands on memory just dirtied.
template <typename T>
void ExpectEveryNewObjectZeroFilled()
{
    for (int round = 0; round < 50; ++round) {
        T* object = new T;
        ASSERT_TRUE(UnsetMembersReadZero(*object)) << "round " << round;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % alignof(T), 0u);
        object->unset = 0x5A5A5A5A;
        if constexpr (requires { object->tail; }) std::memset(object->tail, 0xA5, sizeof object->tail);
        delete object;

        // The array form has its own operator, so it is checked separately for each element.
        T* array = new T[3];
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(UnsetMembersReadZero(array[i])) << "round " << round;
        array[1].unset = 0x5A5A5A5A;
        delete[] array;
    }
}

}  // namespace

// With 40 tail bytes the object has 48 bytes and fits a pool; with 2000 it has 2008 and becomes a
// large block.
TEST_F(MemoryManagerTest, NewZeroFillsPooledObjects) { ExpectEveryNewObjectZeroFilled<PartlyInitialised<40>>(); }
TEST_F(MemoryManagerTest, NewZeroFillsLargeObjects) { ExpectEveryNewObjectZeroFilled<PartlyInitialised<2000>>(); }
TEST_F(MemoryManagerTest, NewZeroFillsOverAlignedObjects) { ExpectEveryNewObjectZeroFilled<OverAligned>(); }

TEST_F(MemoryManagerTest, NewOfZeroBytesGivesDistinctBlocks)
{
    // C++ requires a non-null pointer even for zero bytes, while MM_Alloc(0) gives null, so the
    // operators can't just pass the size on.
    void* first = ::operator new(0);
    void* second = ::operator new[](0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ::operator delete(first, std::size_t{0});
    ::operator delete[](second);
}

TEST_F(MemoryManagerTest, AlignedNewFormsAlignAndClear)
{
    void* block = ::operator new(300, std::align_val_t{4096});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
    EXPECT_EQ(std::memcmp(block, std::string(300, '\0').data(), 300), 0);
    ::operator delete(block, 300, std::align_val_t{4096});
    void* array = ::operator new[](50, std::align_val_t{128}, std::nothrow);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % 128, 0u);
    ::operator delete[](array, std::align_val_t{128}, std::nothrow);
}

TEST_F(MemoryManagerTest, TheCppLibrarysOwnCodeAllocatesThroughTheManager)
{
    SKIP_IN_SANITIZER_PRESET();
    // The string and stream members run from libstdc++'s shared library; their blocks must be ours.
    std::ostringstream stream;
    // 5000 characters exceed the string's internal buffer and the small pools. The text lands in a
    // large block, the kind that MemoryManager_IsValidBlock accepts.
    stream << std::string(5000, 'y');
    std::string text = stream.str();
    EXPECT_TRUE(MemoryManager_IsValidBlock(text.data()));
}

TEST_F(MemoryManagerTest, FailedNewThrowsBadAllocAndNothrowFormsYieldNull)
{
    EXPECT_THROW(static_cast<void>(::operator new(ImpossibleSize())), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(::operator new[](ImpossibleSize())), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(::operator new(ImpossibleSize(), std::align_val_t{64})), std::bad_alloc);
    EXPECT_EQ(::operator new(ImpossibleSize(), std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](ImpossibleSize(), std::nothrow), nullptr);
    EXPECT_EQ(::operator new(ImpossibleSize(), std::align_val_t{64}, std::nothrow), nullptr);
}

namespace {

int operatorHandlerCalls = 0;

// Returns normally, so operator new still has to throw by itself.
void ReturningHandler(const char*) { ++operatorHandlerCalls; }

// Throws out of the handler, and the error must pass through operator new unchanged instead of
// becoming bad_alloc.
void ThrowingHandler(const char* message) { throw std::runtime_error(message); }

uint32_t AllocateAndFree(ThreadRecord* record)
{
    void* block = MM_Alloc(64, true);
    // The argument field doubles as the result: 1 if the allocation succeeded, 0 if not.
    record->argument = block != nullptr;
    MemoryManager_Free(block);
    return 0;
}

}  // namespace

TEST_F(MemoryManagerTest, NewThrowsBadAllocWhenTheHandlerReturnsAndNothrowSkipsTheHandler)
{
    operatorHandlerCalls = 0;
    MemoryManager_SetFailureHandler(ReturningHandler);
    EXPECT_THROW(static_cast<void>(::operator new(ImpossibleSize())), std::bad_alloc);
    EXPECT_EQ(operatorHandlerCalls, 1);
    testing::internal::CaptureStdout();
    // The nothrow form can't let a handler's exception out, so the message is printed instead and
    // the call count stays at 1.
    EXPECT_EQ(::operator new(ImpossibleSize(), std::nothrow), nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(operatorHandlerCalls, 1);
    EXPECT_NE(printed.find("Memory allocation failed: Attempting to allocate"), std::string::npos) << printed;
}

TEST_F(MemoryManagerTest, AHandlersErrorLeavesNewWithTheManagerUnlocked)
{
    MemoryManager_SetFailureHandler(ThrowingHandler);
    EXPECT_THROW(static_cast<void>(::operator new(ImpossibleSize())), std::runtime_error);
    // Another thread can only allocate if the lock was released before the handler ran.
    ThreadRecord record;
    ASSERT_TRUE(ThreadStart(&record, AllocateAndFree, 0, "Allocator", ThreadPriority_Normal));
    ThreadJoin(&record);
    // The argument was 0 at the start, so 1 shows that the thread got its block.
    EXPECT_EQ(record.argument, 1u);
}
