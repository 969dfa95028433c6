// The global operators new and delete, replaced once for the whole process: every shared library,
// the C++ library's own compiled code included, allocates and frees through the memory manager,
// so allocation and release always pair. They must keep default visibility for that reason.
// Every object starts zero-filled. Unlike the manager's own entries they follow C++'s rules: at
// least one byte, std::bad_alloc on failure, null only from the nothrow forms. Those forms never
// run the failure handler, whose script error must not leave a noexcept function.
#include "core/memory/memory_manager_internal.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace {

uint64_t AtLeastOneByte(std::size_t size)
{
    return std::max<std::size_t>(size, 1);
}

void* NewBlock(std::size_t size)
{
    void* block = MemoryManager_Take(AtLeastOneByte(size), true, FailureReport::Handler);
    if (!block) throw std::bad_alloc();
    return block;
}

void* NewBlockNoThrow(std::size_t size) noexcept
{
    return MemoryManager_Take(AtLeastOneByte(size), true, FailureReport::ConsoleOnly);
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment)
{
    void* block = MemoryManager_TakeAligned(AtLeastOneByte(size), static_cast<uint64_t>(alignment), true, FailureReport::Handler);
    if (!block) throw std::bad_alloc();
    return block;
}

void* NewAlignedBlockNoThrow(std::size_t size, std::align_val_t alignment) noexcept
{
    return MemoryManager_TakeAligned(AtLeastOneByte(size), static_cast<uint64_t>(alignment), true, FailureReport::ConsoleOnly);
}

}  // namespace

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewAlignedBlockNoThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewAlignedBlockNoThrow(size, alignment); }

void operator delete(void* pointer) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer) noexcept { MemoryManager_Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { MemoryManager_Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { MemoryManager_Free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { MemoryManager_Free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { MemoryManager_Free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager_Free(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager_Free(pointer); }
