/*
 * Reads an open file into a memory-manager block with a zero byte after the data, all or nothing,
 * and closes the handle on success and failure alike; the path form only opens first.
 */
#include "io/files/whole_file.h"

#include "core/memory/memory_manager.h"
#include "platform/system/c_heap.h"

uint8_t* File_ReadOpened(FileHandle file, uint64_t maxBytes, uint64_t* size)
{
    *size = 0;
    if (file == kNoFile) return nullptr;
    const int64_t measured = FileSystem_Size(file);
    uint8_t* bytes = nullptr;
    if (measured >= 0 && uint64_t(measured) <= maxBytes)
        bytes = static_cast<uint8_t*>(MM_Alloc(uint64_t(measured) + 1, false));
    if (bytes != nullptr) CHeap_MapForWriting(bytes, uint64_t(measured));
    if (bytes != nullptr && FileSystem_Read(file, bytes, measured) != measured) {
        MemoryManager_Free(bytes);
        bytes = nullptr;
    }
    FileSystem_Close(file);
    if (bytes == nullptr) return nullptr;
    // The block was allocated one byte longer than the file, so this index is in range even for an
    // empty file.
    bytes[measured] = 0;
    *size = uint64_t(measured);
    return bytes;
}

uint8_t* File_ReadWhole(const char* path, uint64_t maxBytes, uint64_t* size)
{
    return File_ReadOpened(FileSystem_OpenRead(kNoFile, path), maxBytes, size);
}
