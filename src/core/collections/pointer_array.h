// Engine tables of object pointers (rooms, events, sounds, emitters, ...) that grow by
// reallocation. The table's type decides what dropping an element means: cArray only forgets
// it, cOwningArrayDelete deletes it, cOwningArrayFree hands it back to the memory manager.
// Invariant: data is null or a memory-manager block of length slots; a slot may hold null.
#pragma once

#include "core/memory/memory_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

template <typename T>
class cArray {
    static_assert(std::is_pointer_v<T>, "a cArray holds pointers");

public:
    cArray() = default;
    cArray(const cArray&) = delete;
    cArray& operator=(const cArray&) = delete;
    virtual ~cArray() { Clear(); }

    // Drops element i and stores null in its slot; false when i is outside the array or there is no storage.
    virtual bool ReleaseElement(int64_t i)
    {
        if (!Holds(i)) return false;
        data[i] = nullptr;
        return true;
    }

    // A length of 0 returns at once, even when a block is still allocated.
    void Clear()
    {
        if (length == 0) return;
        if (data) {
            for (int64_t i = 0; i < length; ++i) ReleaseElement(i);
            MemoryManager_Free(data);
        }
        data = nullptr;
        length = 0;
    }

    // Releases the elements past the new length and zero-fills new slots; length 0 (or less)
    // frees the storage. False, with the array unchanged, when the storage cannot grow.
    bool SetLength(int64_t newLength)
    {
        newLength = std::max<int64_t>(newLength, 0);
        if (newLength > std::numeric_limits<int64_t>::max() / static_cast<int64_t>(sizeof(T))) return false;
        for (int64_t i = newLength; i < length; ++i) ReleaseElement(i);
        if (newLength == 0) {
            MemoryManager_Free(data);
            data = nullptr;
            length = 0;
            return true;
        }
        int64_t kept = data ? std::min(length, newLength) : 0;
        T* block = static_cast<T*>(MM_Realloc(data, static_cast<uint64_t>(newLength) * sizeof(T)));
        if (!block) {
            // A shrink can keep the larger block it already has.
            if (newLength > length) return false;
            length = newLength;
            return true;
        }
        std::memset(static_cast<void*>(block + kept), 0, static_cast<size_t>(newLength - kept) * sizeof(T));
        data = block;
        length = newLength;
        return true;
    }

    int64_t length = 0;
    T* data = nullptr;

protected:
    bool Holds(int64_t i) const { return data && i >= 0 && i < length; }
};

// Deletes dropped elements: through their virtual destructor when they have one, else as the
// exact type held.
template <typename T>
class cOwningArrayDelete : public cArray<T> {
public:
    // Clears with this class's release before the base destructor finds the array empty.
    ~cOwningArrayDelete() override { this->Clear(); }

    bool ReleaseElement(int64_t i) override
    {
        if (!this->Holds(i)) return false;
        // The slot is emptied first, so an element's destructor never finds itself in the table.
        delete std::exchange(this->data[i], nullptr);
        return true;
    }
};

// Frees dropped elements (texts) with the memory manager.
template <typename T>
class cOwningArrayFree : public cArray<T> {
public:
    ~cOwningArrayFree() override { this->Clear(); }

    bool ReleaseElement(int64_t i) override
    {
        if (!this->Holds(i)) return false;
        MemoryManager_Free(std::exchange(this->data[i], nullptr));
        return true;
    }
};
