/*
 * Moves raw bytes between a buffer and the file sandbox. A save asks the buffer for its used range
 * and writes just those bytes; a load reads the whole file into a memory-manager block, then lets
 * the buffer copy the wanted part in under its own growth and wrap rules.
 */
#include "io/buffers/buffer_files.h"

#include "core/memory/memory_manager.h"
#include "io/sandbox/sandbox_files.h"

#include <cstring>
#include <memory>

namespace {

struct BlockFree {
    void operator()(uint8_t* block) const { MemoryManager_Free(block); }
};

bool IsWebName(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

}  // namespace

bool Buffer_SaveToFile(const IBuffer* buffer, const char* name, int32_t offset, int32_t size)
{
    int64_t start = 0;
    int64_t length = 0;
    if (!buffer->UsedRange(offset, size, &start, &length)) return File_WriteSaveFile(name, "", 0);
    return File_WriteSaveFile(name, buffer->data + start, length);
}

bool Buffer_LoadFromFile(IBuffer* buffer, const char* name, int32_t sourceOffset, int32_t size,
                         int32_t destinationOffset)
{
    if (name == nullptr || IsWebName(name)) return false;
    uint64_t length = 0;
    uint8_t* read = File_ExistsInSaveArea(name) ? File_ReadSaveFile(name, &length)
                    : File_ExistsInBundle(name) ? File_ReadBundleFile(name, &length)
                                                : nullptr;
    // Owns the block from here on, so each return below frees it.
    const std::unique_ptr<uint8_t, BlockFree> bytes(read);
    if (bytes == nullptr) return false;
    // An empty file counts as loaded and leaves the buffer as it was.
    if (length == 0) return true;
    const bool grows = buffer->kind == BufferKind_Grow;
    // A buffer of size 0 that cannot grow has no room for a byte, so the copy is skipped and the
    // load still succeeds.
    if (!grows && buffer->size == 0) return true;
    Buffer_CopyMemoryIn(buffer, bytes.get(), static_cast<int32_t>(length), sourceOffset, size, destinationOffset, grows,
                        buffer->kind == BufferKind_Wrap, false);
    return true;
}
